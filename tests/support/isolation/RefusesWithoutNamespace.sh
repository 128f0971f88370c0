#!/usr/bin/env bash
# run-isolated must fail, and say why, when unshare cannot make a namespace; the program must not run.
set -euo pipefail
run_isolated=$1
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT

printf '#!/bin/sh\necho "unshare: unshare failed: Operation not permitted" >&2\nexit 1\n' >"$stubs/unshare"
chmod +x "$stubs/unshare"

set +e
message=$(PATH="$stubs:$PATH" "$run_isolated" touch "$stubs/ran" 2>&1)
status=$?
set -e

[[ $status -ne 0 ]] || { echo "run-isolated succeeded without a namespace"; exit 1; }
[[ ! -e "$stubs/ran" ]] || { echo "the program ran on the machine's own network"; exit 1; }
[[ "$message" == *"cannot create a private network namespace"* ]] || { echo "unclear message: $message"; exit 1; }
echo "refused: $message"
