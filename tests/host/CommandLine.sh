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
echo "ok"
