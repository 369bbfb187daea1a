#!/usr/bin/env bash
# Japanese typed with a real input method (fcitx5 with anthy, over a session bus of the test's
# own) goes into the page once when its composition is cut short: by a click into the text, by a
# click on the menu bar, and by another window taking the focus. Each time the page is saved
# and read back.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"
e2e_require fcitx5 fcitx5-remote dbus-daemon dbus-monitor dbus-send xmessage
e2e_own_display

# The private environment has no session bus: this test brings one, for the input method alone.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$E2E_DIR/bus" 2>/dev/null &
e2e_track $!
e2e_poll "$E2E_DEADLINE" test -s "$E2E_DIR/bus" || e2e_fail "the session bus did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$E2E_DIR/bus")
export DBUS_SESSION_BUS_ADDRESS

# What the input method shows as it composes, seen on the bus: the program has the composition
# once the input method has sent it.
dbus-monitor --session "type='signal',interface='org.fcitx.Fcitx.InputContext1'" \
  >"$E2E_DIR/bus.log" 2>&1 &
e2e_track $!

# anthy, switched on from the start.
mkdir -p "$XDG_CONFIG_HOME/fcitx5"
cat >"$XDG_CONFIG_HOME/fcitx5/profile" <<'INI'
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=anthy

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=anthy
Layout=

[GroupOrder]
0=Default
INI
cat >"$XDG_CONFIG_HOME/fcitx5/config" <<'INI'
[Behavior]
ActiveByDefault=True
ShareInputState=All
INI
fcitx5 --disable=all --enable=dbus,dbusfrontend,xcb,keyboard,anthy >"$E2E_DIR/fcitx5.log" 2>&1 &
e2e_track $!
im_running() {
  dbus-send --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.fcitx.Fcitx5 2>/dev/null | grep -q 'boolean true'
}
e2e_poll "$E2E_DEADLINE" im_running || { cat "$E2E_DIR/fcitx5.log"; e2e_fail "fcitx5 did not start"; }

printf 'x\r\n' >"$E2E_DIR/page.htm"
export QT_IM_MODULE=fcitx XMODIFIERS=@im=fcitx
e2e_start "$E2E_DIR/page.htm"
e2e_wait_title " Marlune     page.htm"
e2e_focus
# The program's input context is made and has the focus once the input method names itself.
im_focused() { grep -q 'member=CurrentIM' "$E2E_DIR/bus.log"; }
e2e_poll "$E2E_DEADLINE" im_focused || e2e_fail "the program did not reach the input method"

# Types "kana" and waits until the input method has sent its composition かな.
im_active() { [ "$(fcitx5-remote 2>/dev/null)" = 2 ]; }
composed() { [ "$(grep -c 'string "かな"' "$E2E_DIR/bus.log")" -gt "$1" ]; }
compose_kana() {
  local before
  before=$(grep -c 'string "かな"' "$E2E_DIR/bus.log" || true)
  # anthy on, for the window that has the focus (a menu's switches it off).
  fcitx5-remote -o
  e2e_poll "$E2E_DEADLINE" im_active || e2e_fail "$1: anthy is not on"
  xdotool type --delay 50 kana
  e2e_poll "$E2E_DEADLINE" composed "$before" ||
    { cat "$E2E_DIR/fcitx5.log"; e2e_fail "$1: anthy composed nothing for \"kana\""; }
}
save_and_check() {
  e2e_wait_title " Marlune  *  page.htm"
  xdotool key --clearmodifiers ctrl+s
  e2e_wait_file "$E2E_DIR/page.htm" "$2" || e2e_fail "$1"
  e2e_wait_title " Marlune     page.htm"
}

# A click into the text, past the end of the first line: かな goes in where it was typed,
# then the caret goes where the click was.
compose_kana "click into the text"
xdotool mousemove --window "$E2E_WID" 300 32 click 1
save_and_check "click into the text" $'かなx\r\n'

# A click on the menu bar, and one more to close the menu (Escape would leave the menu bar
# taking letters as its items' keys).
compose_kana "menu bar"
xdotool mousemove --window "$E2E_WID" 20 8 click 1
e2e_wait_menu "the File menu"
xdotool click 1
e2e_wait_menu_closed "the File menu"
save_and_check "a click on the menu bar" $'かなxかな\r\n'

# Another window takes the focus, then the main window gets it back.
xmessage -name other 'another window' >/dev/null 2>&1 &
e2e_track $!
other_window() { xdotool search --onlyvisible --classname '^other$' 2>/dev/null | head -n1; }
other_shown() { [ -n "$(other_window)" ]; }
e2e_poll "$E2E_DEADLINE" other_shown || e2e_fail "the other window did not show"
e2e_focus
compose_kana "focus change"
xdotool windowfocus --sync "$(other_window)"
e2e_wait_title " Marlune  *  page.htm" # the program has seen its window lose the focus
e2e_focus
save_and_check "another window taking the focus" $'かなxかなかな\r\n'
e2e_quit
echo "e2e input method: ok"
