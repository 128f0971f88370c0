#!/usr/bin/env bash
# OutlivesTheDisplay.sh BUNDLE HOST [ARGUMENT...]
#
# With no DISPLAY set, an X client falls back to ":0.0". The host (HOST with its ARGUMENTs) plays BUNDLE without its
# window beside an X server on :0, the only one it can reach, and the server stops while the host plays. Once the
# instance is loaded, no connection to the server may be left open, and the host must play to its end. Runs in the
# sandbox (tests/support/run-isolated), whose network namespace keeps the server's abstract socket to itself; this
# script gives itself a private socket folder, and the server takes no lock file, so that no other server on :0 is
# reachable or stands in the way while the rest of /tmp, where the checkout may lie, stays as it is.
set -euo pipefail

fail()
{
    echo "OutlivesTheDisplay: $*" >&2
    exit 1
}

[[ $# -ge 2 ]] || fail "usage: OutlivesTheDisplay.sh BUNDLE HOST [ARGUMENT...]"
[[ "${AMBIT_SANDBOX:-}" == 1 ]] || fail "runs in the sandbox (tests/support/run-isolated)"
command -v Xvfb >/dev/null || fail "Xvfb is missing; install xvfb"
if [[ "${AMBIT_OUTLIVES_STAGE:-}" != private ]]; then
    export AMBIT_OUTLIVES_STAGE=private
    exec unshare --user --map-root-user --mount --propagation private -- bash "$0" "$@"
fi
unset AMBIT_OUTLIVES_STAGE DISPLAY XAUTHORITY WAYLAND_DISPLAY
bundle=$1
shift

# Clients look for the server's socket in this folder. A server of another namespace on :0 keeps its lock file in
# /tmp itself, so this one takes none (-nolock, which the mapped root may use).
mkdir -p -m 1777 /tmp/.X11-unix || fail "cannot create /tmp/.X11-unix"
mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix || fail "cannot mount a private socket folder"
# The server compiles its keymap into the machine's shared keymap folder under its display number, as other tests'
# servers on display 0 do at the same time.
[[ ! -d /var/lib/xkb ]] || mount -t tmpfs tmpfs /var/lib/xkb || fail "cannot mount a private keymap folder"
work=$(mktemp -d)

server=
host=
stop()
{
    local process
    for process in $host $server; do
        kill "$process" 2>/dev/null || true
        wait "$process" 2>/dev/null || true
    done
}
trap stop EXIT

explain()
{
    echo "OutlivesTheDisplay: $*" >&2
    echo "the host's output:" >&2
    grep -v '^20[0-9][0-9]-\|^ ' "$work/host" >&2 || true
    echo "the X server's connections:" >&2
    grep -E 'connected|disconnected' "$work/server" >&2 || true
    exit 1
}

# The server logs each client that connects and disconnects; it writes its display number once it accepts them.
Xvfb :0 -displayfd 3 -screen 0 640x480x24 -nolisten tcp -nolock -audit 4 3>"$work/display" 2>"$work/server" &
server=$!
for ((tries = 0; tries < 200; ++tries)); do
    [[ -s "$work/display" ]] && break
    kill -0 "$server" 2>/dev/null || fail "Xvfb stopped: $(cat "$work/server")"
    sleep 0.05
done
[[ -s "$work/display" ]] || fail "Xvfb did not start within 10 seconds"

timeout 60 "$@" --seconds 8 "$bundle" >"$work/host" 2>&1 &
host=$!

count()
{
    grep -c -E "$1" "$work/server" || true
}

# The host plays for 8 s from the moment it has loaded the instance. Within 3 s of that the instance must have let
# go of every connection, and the server stops while the host still plays.
for ((tries = 0; tries < 300; ++tries)); do
    grep -q '^Loaded ' "$work/host" && break
    kill -0 "$host" 2>/dev/null || explain "the host ended before it loaded the plug-in"
    sleep 0.1
done
grep -q '^Loaded ' "$work/host" || explain "the host did not load the plug-in within 30 seconds"
released=false
for ((tries = 0; tries < 30; ++tries)); do
    if [[ $(count ' connected from ') -eq $(count ' disconnected$') ]]; then
        released=true
        break
    fi
    sleep 0.1
done
kill -0 "$host" 2>/dev/null || explain "the host ended before the X server stopped"

kill "$server"
wait "$server" 2>/dev/null || true
server=

set +e
wait "$host"
status=$?
set -e
host=
[[ $status -eq 0 ]] || explain "the host ended with status $status after the X server stopped"
grep -q '^Played ' "$work/host" || explain "the host did not play to its end"
$released || explain "the loaded plug-in held a connection to the X server without a window"
echo "ok"
