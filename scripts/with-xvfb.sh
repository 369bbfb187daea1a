#!/usr/bin/env bash
# scripts/with-xvfb.sh COMMAND...: runs COMMAND with DISPLAY set to a private X server (Xvfb) on
# a display number the server picks itself; the server ends with the command. Servers started
# at the same time elsewhere on the machine can end up on the number it tells: its screen has a
# width of its own, and the server on that display must show it (xdotool). Waits are a minute
# long, for a busy machine.
set -euo pipefail
displayfile=$(mktemp)
xvfb_pid=""
trap '[ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true; rm -f "$displayfile"' EXIT
width=$((1280 + RANDOM % 64))
ours() { [ "$(DISPLAY=$1 xdotool getdisplaygeometry 2>/dev/null | cut -d' ' -f1)" = "$width" ]; }
display=""
for _ in 1 2 3 4 5; do
  : >"$displayfile"
  # -noreset: a server that reset when a client left (the look above, a test) would turn the
  # next one away meanwhile.
  Xvfb -displayfd 1 -screen 0 "${width}x1024x24" -nolisten tcp -noreset >"$displayfile" 2>/dev/null &
  xvfb_pid=$!
  start=$SECONDS
  while [ ! -s "$displayfile" ] && kill -0 "$xvfb_pid" 2>/dev/null && ((SECONDS - start < 60)); do
    sleep 0.1
  done
  if [ -s "$displayfile" ]; then
    candidate=":$(head -n1 "$displayfile")"
    while kill -0 "$xvfb_pid" 2>/dev/null && ((SECONDS - start < 60)); do
      if ours "$candidate"; then
        display=$candidate
        break 2
      fi
      sleep 0.1
    done
  fi
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
done
[ -n "$display" ] || { echo "Xvfb did not start: no X server of our own answered on its display" >&2; exit 1; }
DISPLAY="$display" "$@"
