#!/usr/bin/env bash
# ToursTheEditor.sh BUNDLE PICTURES HOST [ARGUMENT...]
#
# The host opens the plug-in's window on the display and clicks its way from the discovery page to
# channel 3 (DiscoveryToChannel3.steps, as scripts/demo does), saving a picture of each page into
# PICTURES; then it plays automation, which must reach the simulator on channel 3 and no other.
# Runs under tests/support/with-simulator, on a display.
set -euo pipefail

fail()
{
    echo "ToursTheEditor: $*" >&2
    [[ -s "${work:-}/host" ]] && { echo "the host's output:" >&2; grep -v '^20[0-9][0-9]-\|^ ' "$work/host" >&2 || true; }
    exit 1
}

[[ $# -ge 3 ]] || fail "usage: ToursTheEditor.sh BUNDLE PICTURES HOST [ARGUMENT...]"
[[ -n "${AMBIT_SIMULATOR_OUTPUT:-}" ]] || fail "runs under with-simulator"
bundle=$1
pictures=$2
shift 2

work=$(mktemp -d "${TMPDIR:-/tmp}/tours.XXXXXX")
trap 'rm -rf "$work"' EXIT
rm -rf "$pictures"

set +e
"$@" --steps "$(dirname "${BASH_SOURCE[0]}")/DiscoveryToChannel3.steps" --pictures "$pictures" --seconds 2 \
    --set X=0.75@0.5 --set Crossfade=0.75@1 "$bundle" >"$work/host" 2>&1
status=$?
set -e
[[ $status -eq 0 ]] || fail "the host ended with status $status"

for picture in 1-discovery 2-address 3-channel 4-channel-menu 5-channel-3 6-channel-3-moved; do
    [[ -s "$pictures/$picture.png" ]] || fail "no picture $picture.png"
done
grep -qE '^MatrixRow Trajectory TimeBase 2 = .*pt=\(500\.000000,0\.000000\)' "$AMBIT_SIMULATOR_OUTPUT" ||
    fail "the simulator received no X of 500 on channel 3 (index 2)"
grep -qE '^TimeBase MatrixRow Trajectory Crossfade 2 = value\(f\)=0\.500000$' "$AMBIT_SIMULATOR_OUTPUT" ||
    fail "the simulator received no crossfade of 0.5 on channel 3 (index 2)"
if grep -E '^(TimeBase )?MatrixRow ' "$AMBIT_SIMULATOR_OUTPUT" | grep -vE '^[A-Za-z ]* 2 = '; then
    fail "the automation reached a channel other than the one picked"
fi
echo "ok"
