#!/usr/bin/env bash
# Under a real window manager (openbox), which frames the window after it is shown, the stored
# placement is the outer one: three open and close cycles without a change store the same
# numbers, within a pixel, and the window keeps the size it was given.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"
e2e_require openbox xprop

# A display of its own, so that the window manager touches no other test's windows.
e2e_own_display
openbox --config-file /dev/null >"$E2E_DIR/openbox.log" 2>&1 &
e2e_track $!
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
e2e_poll "$E2E_DEADLINE" wm_running || { cat "$E2E_DIR/openbox.log"; e2e_fail "openbox did not start"; }

framed() { xprop -id "$E2E_WID" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; }

placement() {
  local key out=""
  for key in top left width height; do
    out+="$(grep -m1 "^$key=" "$E2E_DIR/Data.ini" | cut -d= -f2 | tr -d '\r') "
  done
  echo "$out"
}

printf '[Data]\r\ntop=1500\r\nleft=3000\r\nwidth=9000\r\nheight=7500\r\nwindowstate=0\r\n' \
  >"$E2E_DIR/Data.ini"
runs=()
for run in 1 2 3; do
  e2e_start
  # The window manager has framed the window once it tells the frame's size.
  e2e_poll "$E2E_DEADLINE" framed ||
    e2e_fail "openbox did not frame the window within $E2E_DEADLINE s"
  e2e_focus
  e2e_quit
  runs+=("$(placement)")
  echo "run $run: ${runs[-1]}"
done

# Within one pixel (15 twips at 96 DPI) of the first run's numbers, and of what was stored.
near() {
  local a=($1) b=($2) i d
  for i in 0 1 2 3; do
    d=$(((${a[i]%.*} - ${b[i]%.*})))
    ((d >= -15 && d <= 15)) || return 1
  done
}
near "1500 3000 9000 7500" "${runs[0]}" || e2e_fail "the first run stored ${runs[0]}, not what it was given"
near "${runs[0]}" "${runs[1]}" || e2e_fail "the placement moved: ${runs[0]} then ${runs[1]}"
near "${runs[0]}" "${runs[2]}" || e2e_fail "the placement moved: ${runs[0]} then ${runs[2]}"
echo "e2e window manager: ok"
