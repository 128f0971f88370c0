#!/usr/bin/env bash
# CommandLine.sh HOST MISSING_BUNDLE: a bundle that does not load ends the host with status 1 and is
# named on standard error; a wrong command line ends it with status 2 before anything is loaded.
set -u
host=$1
missing=$2

error=$("$host" "$missing" 2>&1 >/dev/null)
status=$?
[[ $status -eq 1 ]] || { echo "a missing bundle gave status $status, not 1"; exit 1; }
[[ $error == *"$missing"* ]] || { echo "the error does not name the bundle: $error"; exit 1; }

for arguments in "" "--seconds" "--set X=2@0 $missing" "--set X=0.5 $missing" "--frobnicate $missing"; do
    # shellcheck disable=SC2086 # the arguments are meant to split
    "$host" $arguments >/dev/null 2>&1
    status=$?
    [[ $status -eq 2 ]] || { echo "'$arguments' gave status $status, not 2"; exit 1; }
done

# Steps that cannot be taken: a picture name that would leave the pictures folder, a click without
# both coordinates, a wait beyond a minute, an unknown verb.
for step in "picture ../outside" "picture" "click 10" "click 10 -3" "wait 61" "wait soon" "type" "jump 1 2"; do
    "$host" --step "$step" "$missing" >/dev/null 2>&1
    status=$?
    [[ $status -eq 2 ]] || { echo "the step '$step' gave status $status, not 2"; exit 1; }
done
"$host" --steps "$missing.steps" "$missing" >/dev/null 2>&1
status=$?
[[ $status -eq 2 ]] || { echo "a missing steps file gave status $status, not 2"; exit 1; }
echo "ok"
