#!/usr/bin/env bash
# The tag popup on a native Wayland session. weston runs in an X server of the test's own, its
# screen a window there that xdotool types and clicks into; the program runs on Qt's wayland
# platform. "<" opens the popup at the caret as a popup surface of the main window; the keys
# typed next reach it; a click into the editor leaves it open and gives the keys back to the
# editor; "<" again moves it to the new caret, and Enter writes the chosen tag.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"
e2e_require weston

e2e_own_display
runtime="$XDG_RUNTIME_DIR" # private (e2e_setup)
# The kiosk shell shows the main window full screen at the screen's top-left corner.
XDG_RUNTIME_DIR="$runtime" weston --backend=x11-backend.so --use-pixman --shell=kiosk-shell.so \
  --socket=marlune-e2e --width=800 --height=600 --no-config --log="$E2E_DIR/weston.log" \
  >/dev/null 2>&1 &
e2e_track $!
e2e_poll "$E2E_DEADLINE" test -S "$runtime/marlune-e2e" || e2e_fail "weston did not start"
weston_window() { xdotool search --classname '^weston' 2>/dev/null | head -n1 || true; }
weston_shown() { [ -n "$(weston_window)" ]; }
e2e_poll "$E2E_DEADLINE" weston_shown || e2e_fail "no weston window"
screen=$(weston_window)
xdotool windowfocus --sync "$screen" || e2e_fail "could not focus weston's window"

printf '<div>\r\n<body>\r\n<br>\r\n<b>\r\n</body>\r\n' >"$E2E_DIR/HTML_Tag.txt"
printf 'one\r\ntwo\r\n' >"$E2E_DIR/page.htm"
# The protocol log shows what the program asks the compositor for.
wlog="$E2E_DIR/wayland.log"
(cd "$E2E_DIR" && unset MARLUNE_HOME DISPLAY && XDG_RUNTIME_DIR="$runtime" \
  WAYLAND_DISPLAY=marlune-e2e QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 \
  exec ./marlune page.htm) >"$E2E_LOG" 2>"$wlog" &
E2E_PID=$!
E2E_PIDS=("$E2E_PID" "${E2E_PIDS[@]}")
has_keyboard() { grep -q 'wl_keyboard@[0-9]*\.enter(' "$wlog"; }
e2e_poll "$E2E_DEADLINE" has_keyboard || e2e_fail "the main window did not get the keyboard"

popups() { grep -c 'xdg_surface@[0-9]*\.get_popup(' "$wlog" || true; }
anchor() { grep -o 'set_anchor_rect([0-9-]*, [0-9-]*' "$wlog" | sed -n "$1p" | tr -dc '0-9, -'; }

# The caret is at the start of the page.
xdotool type --delay 50 '<b'
popups_are() { [ "$(popups)" -eq "$1" ]; }
e2e_poll "$E2E_DEADLINE" popups_are 1 || e2e_fail "\"<\" opened no popup surface"

# A click below the text puts the caret at the end of the text; the popup stays open.
keys() { grep -c 'wl_keyboard@[0-9]*\.key(' "$wlog" || true; }
before=$(keys)
xdotool mousemove 400 500 click 1
xdotool type --delay 50 'xy'
# The two keys, pressed and released, arrive after what the compositor sends at the click.
keys_arrived() { [ "$(keys)" -ge $((before + 4)) ]; }
e2e_poll "$E2E_DEADLINE" keys_arrived || e2e_fail "the keys typed after the click did not arrive"
! grep -q 'popup_done' "$wlog" || e2e_fail "the compositor closed the popup at the click"

xdotool type --delay 50 '<d'
e2e_poll "$E2E_DEADLINE" popups_are 2 || e2e_fail "the second \"<\" did not move the popup"
xdotool key --clearmodifiers Return
xdotool key --clearmodifiers ctrl+s
e2e_wait_file "$E2E_DIR/page.htm" $'<bone\r\ntwo\r\nxy<div>\r\n'

# Both places are relative to the main window: the second caret is lower and to the right of
# the first.
IFS=', ' read -r x1 y1 <<<"$(anchor 1)"
IFS=', ' read -r x2 y2 <<<"$(anchor 2)"
[ "$x2" -gt "$x1" ] && [ "$y2" -gt "$y1" ] ||
  e2e_fail "popup placed at ($x1, $y1), then at ($x2, $y2)"
! grep -q 'popup_done' "$wlog" || e2e_fail "the compositor closed the popup"

e2e_quit
echo "e2e wayland popup: ok"
