#!/usr/bin/env bash
# scripts/with-xvfb.sh COMMAND...: runs COMMAND with DISPLAY set to a private X server (Xvfb) on
# a display number the server picks itself; the server ends with the command.
set -euo pipefail
displayfile=$(mktemp)
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$displayfile" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$displayfile"' EXIT
for _ in $(seq 1 100); do
  [ -s "$displayfile" ] && break
  sleep 0.1
done
[ -s "$displayfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(head -n1 "$displayfile")" "$@"
