#!/usr/bin/env bash
# When the X server goes away under the program nothing can be asked: the modified text is
# kept in the page's journal in $XDG_STATE_HOME/marlune/, never over the page, the settings
# are written, and the next start on the page offers the text back.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"
e2e_require xclip

page="$E2E_DIR/page.html"
printf 'old\r\n' >"$page"

e2e_own_display
e2e_start "$page"
e2e_wait_title " Marlune     page.html"
e2e_focus
xdotool type --delay 20 'rescued'
e2e_wait_title " Marlune  *  page.html"
# Every key is in once the selection made after them offers the typed word.
xdotool key --clearmodifiers shift+Home
typed_in() { [ "$(xclip -o -selection primary 2>/dev/null)" = rescued ]; }
e2e_poll "$E2E_DEADLINE" typed_in || e2e_fail "the typed keys did not all arrive"

kill "$E2E_XVFB_PID"
e2e_poll "$E2E_DEADLINE" e2e_gone "$E2E_PID" || e2e_fail "the program went on without its display"
e2e_file_is "$page" $'old\r\n' || e2e_fail "the page was written over"
[ -f "$E2E_DIR/Data.ini" ] || e2e_fail "the settings were not written"
journals=("$XDG_STATE_HOME"/marlune/page.html-*.journal)
[ -f "${journals[0]}" ] || { find "$E2E_DIR"; e2e_fail "no journal in $XDG_STATE_HOME/marlune"; }
grep -q 'rescued' "${journals[0]}" || e2e_fail "the journal does not hold the text"
[ "$(stat -c %a "${journals[0]}")" = 600 ] || e2e_fail "the journal is not private"
[ "$(stat -c %a "$XDG_STATE_HOME/marlune")" = 700 ] || e2e_fail "the state folder is not private"

# The next start on the page offers the text back; はい puts it in the editor, modified.
e2e_own_display
e2e_start "$page"
e2e_wait_dialog '^確認$'
xdotool key --clearmodifiers Return
e2e_wait_title " Marlune  *  page.html"
e2e_focus
xdotool key --clearmodifiers ctrl+s
e2e_wait_file "$page" $'rescuedold\r\n'
e2e_quit
[ -z "$(ls -A "$XDG_STATE_HOME/marlune")" ] || e2e_fail "a journal is left after the save: $(ls "$XDG_STATE_HOME/marlune")"
echo "e2e lost display: ok"
