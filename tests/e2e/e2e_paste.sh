#!/usr/bin/env bash
# A right click and the paste item of its menu insert text that another program put on the
# clipboard: its LF line breaks arrive as CR LF, and the saved page holds the pasted text.
# The other program is xclip.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"
e2e_require xclip

printf 'first\r\n' >"$E2E_DIR/page.html"
e2e_start "$E2E_DIR/page.html"

# The program empties the clipboard as it starts; the text is put there afterwards.
printf 'pasted\nline' | xclip -quiet -selection clipboard >/dev/null 2>&1 &
e2e_track $!
clipboard_holds() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = $'pasted\nline' ]; }
e2e_poll "$E2E_DEADLINE" clipboard_holds || e2e_fail "xclip did not take the clipboard"

e2e_focus
xdotool key --clearmodifiers ctrl+End
xdotool mousemove --window "$E2E_WID" 40 60 click 3
e2e_wait_menu "the right-click menu"
xdotool key p # the paste item "張り付け(&P)"
e2e_wait_title " Marlune  *  page.html"
xdotool key --clearmodifiers ctrl+s
e2e_wait_file "$E2E_DIR/page.html" $'first\r\npasted\r\nline\r\n'

e2e_quit
echo "e2e paste: ok"
