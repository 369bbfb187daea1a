#!/usr/bin/env bash
# Finding as a user does: Ctrl+F, the text typed, Enter for the next match, Escape back to the
# page with the match selected, typed over, saved. Then every match replaced from the bar, and
# Ctrl+U there takes it all back.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"

page="$E2E_DIR/index.html"
printf '<p class="a">one</p>\r\n<p class="a">two</p>\r\n' >"$page"
e2e_start "$page"
e2e_wait_title " Marlune     index.html"

e2e_focus
xdotool key --clearmodifiers ctrl+f
xdotool type --delay 20 'CLASS="a"'
xdotool key --clearmodifiers Return Escape
xdotool type --delay 20 'id="b"'
e2e_wait_title " Marlune  *  index.html"
xdotool key --clearmodifiers ctrl+s
e2e_wait_title " Marlune     index.html"
e2e_wait_file "$page" $'<p class="a">one</p>\r\n<p id="b">two</p>\r\n'

# Replace all (Alt+A), then Ctrl+U with the focus in the bar's field.
xdotool key --clearmodifiers ctrl+r
xdotool type --delay 20 '<p'
xdotool key --clearmodifiers Tab
xdotool type --delay 20 '<div'
xdotool key --clearmodifiers alt+a
e2e_wait_title " Marlune  *  index.html"
xdotool key --clearmodifiers ctrl+r ctrl+u ctrl+s
e2e_wait_title " Marlune     index.html"
e2e_wait_file "$page" $'<p class="a">one</p>\r\n<p id="b">two</p>\r\n'

e2e_quit
echo "e2e find: ok"
