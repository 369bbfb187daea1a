#!/usr/bin/env bash
# The tag popup under a window manager (openbox): it belongs to the main window (transient for
# it, out of the task bar and the pager, not a normal window); a click on its title bar gives
# it the keys and one on the main window's title bar takes them back; Alt+F4 once the popup has
# the focus closes the popup and leaves the main window open, and the main window's close box
# right after "<" closes the main window.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"
e2e_require openbox xprop xwininfo

e2e_own_display
# Alt+F4 is the window manager's key, as on a desktop; focus follows clicks; the close box
# closes.
cat >"$E2E_DIR/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>
  <mouse><context name="Titlebar"><mousebind button="Left" action="Press">
    <action name="Focus"/><action name="Raise"/></mousebind></context>
  <context name="Client"><mousebind button="Left" action="Press">
    <action name="Focus"/><action name="Raise"/></mousebind></context>
  <context name="Close"><mousebind button="Left" action="Click">
    <action name="Close"/></mousebind></context></mouse>
</openbox_config>
XML
openbox --config-file "$E2E_DIR/rc.xml" --sm-disable >"$E2E_DIR/openbox.log" 2>&1 &
e2e_track $!
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
e2e_poll 100 wm_running || { cat "$E2E_DIR/openbox.log"; e2e_fail "openbox did not start"; }

printf '<div>\r\n<body>\r\n' >"$E2E_DIR/HTML_Tag.txt"
printf 'x\r\n' >"$E2E_DIR/page.htm"
e2e_start "$E2E_DIR/page.htm"
e2e_wait_title " Marlune     page.htm"
sleep 0.5 # framed and placed by the window manager
e2e_focus

active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
popup_window() { e2e_window '^Tag List$'; }
open_popup() {
  xdotool key --clearmodifiers less
  e2e_poll 50 e2e_shown '^Tag List$' || e2e_fail "no Tag List after \"<\""
  POPUP=$(popup_window)
}
# Presses the left button on the middle of the title bar of window $1, or with "close" on its
# close box, at the title bar's right end.
click_title() {
  local x y w top right
  # Where the window's own area is on the screen (xdotool's position counts the frame twice).
  x=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left X: *\(-\?[0-9]*\).*/\1/p')
  y=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left Y: *\(-\?[0-9]*\).*/\1/p')
  w=$(xwininfo -id "$1" | sed -n 's/.*Width: *\([0-9]*\).*/\1/p')
  top=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *[0-9]*, *[0-9]*, *\([0-9]*\),.*/\1/p')
  right=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *[0-9]*, *\([0-9]*\),.*/\1/p')
  [ -n "$top" ] && [ "$top" -gt 0 ] || e2e_fail "window $1 has no title bar"
  if [ "${2:-}" = close ]; then
    xdotool mousemove $((x + w + right - top / 2 - 1)) $((y - top / 2)) click 1
  else
    xdotool mousemove $((x + w / 2)) $((y - top / 2)) click 1
  fi
}

open_popup
xprop -id "$POPUP" WM_TRANSIENT_FOR | grep -q "window id # $(printf '0x%x' "$E2E_WID")" ||
  e2e_fail "the popup is not transient for the main window: $(xprop -id "$POPUP" WM_TRANSIENT_FOR)"
xprop -id "$POPUP" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR ||
  e2e_fail "the popup is in the task bar: $(xprop -id "$POPUP" _NET_WM_STATE)"
xprop -id "$POPUP" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_PAGER ||
  e2e_fail "the popup is in the pager: $(xprop -id "$POPUP" _NET_WM_STATE)"
# The first type is the one meant (the ones after it are for window managers that lack it).
xprop -id "$POPUP" _NET_WM_WINDOW_TYPE | grep -q '= _NET_WM_WINDOW_TYPE_UTILITY' ||
  e2e_fail "the popup is not a utility window: $(xprop -id "$POPUP" _NET_WM_WINDOW_TYPE)"


# The title bars: the popup's takes the keys, the main window's gives them back.
click_title "$POPUP"
e2e_poll 50 active_is "$POPUP" || e2e_fail "a click on the popup's title bar did not focus it"
click_title "$E2E_WID"
e2e_poll 50 active_is "$E2E_WID" || e2e_fail "a click on the main title bar did not focus it"
xdotool key --clearmodifiers a # the editor's: "<a" before the x
e2e_shown '^Tag List$' || e2e_fail "the popup closed when the main window took the keys"
click_title "$POPUP"
e2e_poll 50 active_is "$POPUP" || e2e_fail "a second click on the popup's title bar did not focus it"
xdotool key --clearmodifiers Escape # the popup's: it closes, the text stays
e2e_poll 50 e2e_hidden '^Tag List$' || e2e_fail "Escape after a click on its title bar left the popup open"

# Alt+F4 once the popup has the focus: again only the popup closes.
open_popup
click_title "$POPUP"
e2e_poll 50 active_is "$POPUP" || e2e_fail "a click on the popup's title bar did not focus it"
xdotool key --clearmodifiers alt+F4
e2e_poll 50 e2e_hidden '^Tag List$' || e2e_fail "Alt+F4 in the focused popup left it open"
sleep 0.3
e2e_shown "$E2E_MAIN_TITLE" || e2e_fail "Alt+F4 in the focused popup closed the main window"

# The keys are the main window's again, its shortcuts included.
e2e_poll 50 active_is "$E2E_WID" || e2e_fail "the main window did not get the focus back"
xdotool key --clearmodifiers ctrl+s
e2e_wait_file "$E2E_DIR/page.htm" $'<a<x\r\n'

# The main window's close box right after "<", with the popup taking the keys: the first
# click asks the save question, and the program ends.
open_popup
click_title "$E2E_WID" close
e2e_wait_dialog '^確認$'
xdotool key --clearmodifiers Tab Return # No
e2e_wait_exit "the program did not end after the close box and the save question"
e2e_wait_file "$E2E_DIR/page.htm" $'<a<x\r\n' # not saved
echo "e2e popup owner: ok"
