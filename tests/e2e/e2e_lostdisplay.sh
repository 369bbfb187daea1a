#!/usr/bin/env bash
# When the X server goes away under the program nothing can be asked: the modified text is
# rescued to a file in $XDG_STATE_HOME/marlune/, never over the page, the settings are
# written, and the next start names the rescued file in a message box.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"

export XDG_STATE_HOME="$E2E_DIR/state"
page="$E2E_DIR/page.html"
printf 'old\r\n' >"$page"

e2e_own_display
e2e_start "$page"
e2e_wait_title " Marlune     page.html"
e2e_focus
xdotool type --delay 20 'rescued'
e2e_wait_title " Marlune  *  page.html"

kill "$E2E_XVFB_PID"
e2e_poll "$E2E_DEADLINE" e2e_gone "$E2E_PID" || e2e_fail "the program went on without its display"
e2e_file_is "$page" $'old\r\n' || e2e_fail "the page was written over"
[ -f "$E2E_DIR/Data.ini" ] || e2e_fail "the settings were not written"
rescued=("$XDG_STATE_HOME"/marlune/unsaved-*.txt)
[ -f "${rescued[0]}" ] || { find "$E2E_DIR"; e2e_fail "no rescued text in $XDG_STATE_HOME/marlune"; }
e2e_file_is "${rescued[0]}" $'rescuedold\r\n' || e2e_fail "the rescued file does not hold the text"

# The next start tells where the text went.
e2e_own_display
e2e_start
e2e_wait_dialog '^Marlune$'
xdotool key --clearmodifiers Return
e2e_poll "$E2E_DEADLINE" e2e_hidden '^Marlune$' || e2e_fail "Enter did not close the message"
e2e_focus
e2e_quit
e2e_start
# A message shown at start-up would hold the keyboard: Ctrl+Q would not reach the main window.
e2e_focus
xdotool key --clearmodifiers ctrl+q
if ! e2e_poll "$E2E_DEADLINE" e2e_gone "$E2E_PID"; then
  e2e_shown '^Marlune$' && e2e_fail "the rescued file was named a second time"
  e2e_fail "Ctrl+Q did not end the program"
fi
wait "$E2E_PID" || e2e_fail "the program exited with an error"
echo "e2e lost display: ok"
