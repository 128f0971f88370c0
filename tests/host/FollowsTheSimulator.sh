#!/usr/bin/env bash
# FollowsTheSimulator.sh BUNDLE HOST [ARGUMENT...]
#
# The host (HOST with its ARGUMENTs, which may start it under an emulator) loads BUNDLE, restores a
# plug-in state that names the simulated system by address and selects channel 3, and plays
# automation. The simulator must receive the automation on channel 3, and once it has, a value that
# the simulator pushes must reach the host's parameter. Runs under tests/support/with-simulator.
set -euo pipefail

fail()
{
    echo "FollowsTheSimulator: $*" >&2
    [[ -s "${work:-}/host" ]] && { echo "the host's output:" >&2; grep -v '^20[0-9][0-9]-' "$work/host" >&2 || true; }
    exit 1
}

[[ $# -ge 2 ]] || fail "usage: FollowsTheSimulator.sh BUNDLE HOST [ARGUMENT...]"
[[ -n "${AMBIT_SIMULATOR_INPUT:-}" && -n "${AMBIT_SIMULATOR_OUTPUT:-}" ]] || fail "runs under with-simulator"
bundle=$1
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/follows.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The plug-in's saved form, byte by byte: a tree of two children, the parameters' (one property, the
# selected channel, an int of 5 bytes) and the client's (one property, the system's address, a text
# of 11 bytes with its type and its zero).
{
    printf 'TessaronControllerState\0\x00\x01\x02'
    printf 'TGO_PluginParameters\0\x01\x01'
    printf 'TGO_SelectedChannelIndex\0\x01\x05\x01\x03\x00\x00\x00'
    printf '\x00'
    printf 'TessaronClient_TessaronClient\0\x01\x01'
    printf 'TessaronClient_ConnectedSystemIpAddress\0\x01\x0b\x05127.0.0.1\0'
    printf '\x00'
} >"$work/state"

# X swings between 500 and -500, and the crossfade between 50 and 0, twice a second, so that both
# are sent whenever the link comes up.
automation=()
for ((tenth = 5; tenth <= 100; tenth += 5)); do
    at="$((tenth / 10)).$((tenth % 10))"
    if ((tenth % 10 == 0)); then
        automation+=(--set "X=0.25@$at" --set "Crossfade=0.5@$at")
    else
        automation+=(--set "X=0.75@$at" --set "Crossfade=0.75@$at")
    fi
done

"$@" --report --restore "$work/state" --seconds 12 "${automation[@]}" "$bundle" >"$work/host" 2>&1 &
host=$!

# Whether FILE has a line matching PATTERN; a Windows program ends its lines in CR LF. grep reads
# to the end: one that stopped at the first match would end tr with SIGPIPE, which pipefail reports
# as no match.
has_line()
{
    tr -d '\r' <"$2" | grep -E "$1" >/dev/null
}

# Waits up to 60 s, or until the host ends, for a line matching PATTERN in FILE.
wait_for()
{
    for _ in $(seq 600); do
        has_line "$1" "$2" && return 0
        kill -0 "$host" 2>/dev/null || { has_line "$1" "$2"; return; }
        sleep 0.1
    done
    return 1
}

received_x='^MatrixRow Trajectory TimeBase 3 = .*pt=\(500\.000000,0\.000000\)'
wait_for "$received_x" "$AMBIT_SIMULATOR_OUTPUT" || fail "the simulator received no X of 500 with Y = 0 on channel 3"
echo "set MatrixRow Trajectory Rate 3 = 5.0" >"$AMBIT_SIMULATOR_INPUT"
wait_for '^Rate = 5\.0$' "$work/host" || fail "the host's Rate did not follow the simulator's 5.0"

set +e
wait "$host"
status=$?
set -e
[[ $status -eq 0 ]] || fail "the host ended with status $status"
has_line '^TimeBase MatrixRow Trajectory Crossfade 3 = value\(f\)=0\.500000$' "$AMBIT_SIMULATOR_OUTPUT" ||
    fail "the simulator received no crossfade of 0.5 on channel 3"
if grep -E '^(TimeBase )?MatrixRow [A-Za-z ]* 0 = ' "$AMBIT_SIMULATOR_OUTPUT"; then
    fail "the automation reached channel 0, not the restored channel 3"
fi
echo "ok"
