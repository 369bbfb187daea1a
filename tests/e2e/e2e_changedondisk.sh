#!/usr/bin/env bash
# Another program changes the page while the window is in the background: coming back to the
# window, the program asks to read it again, and はい shows the other program's text. A page
# removed meanwhile is only marked modified.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"

page="$E2E_DIR/page.html"
other="$E2E_DIR/other.html"
printf 'old\r\n' >"$page"
printf 'other\r\n' >"$other"

e2e_start "$page"
e2e_wait_title " Marlune     page.html"
first_pid=$E2E_PID
first_wid=$E2E_WID
e2e_focus
# The other program: a second copy, in front with a page of its own.
e2e_start "$other"
e2e_wait_title " Marlune     other.html"
second_pid=$E2E_PID
second_wid=$E2E_WID
e2e_focus
back_to_first() {
  E2E_PID=$first_pid E2E_WID=$first_wid
  e2e_focus
}
to_second() {
  E2E_PID=$second_pid E2E_WID=$second_wid
  e2e_focus
}
# A window is taken for inactive only once the focus has stayed away a moment (Qt counts a quick
# return as none): the second copy keeps the focus for a few rounds of the wait, then the first
# gets it back and is looked at, until $1 holds.
away=0
after_a_visit() {
  if ((away < 5)); then
    away=$((away + 1))
    to_second
    return 1
  fi
  away=0
  back_to_first
  "$@"
}

printf 'theirs\r\n' >"$page"
e2e_poll "$E2E_DEADLINE" after_a_visit e2e_shown '^確認$' ||
  e2e_fail "coming back to the window did not ask to read the changed page again"
e2e_wait_dialog '^確認$'
xdotool key --clearmodifiers Return
e2e_poll "$E2E_DEADLINE" e2e_hidden '^確認$' || e2e_fail "はい did not close the question"
e2e_wait_title " Marlune     page.html"
e2e_focus
xdotool type --delay 20 'X'
e2e_wait_title " Marlune  *  page.html"
xdotool key --clearmodifiers ctrl+s
e2e_wait_title " Marlune     page.html"
e2e_wait_file "$page" $'Xtheirs\r\n'

rm "$page"
e2e_poll "$E2E_DEADLINE" after_a_visit e2e_title_is " Marlune  *  page.html" ||
  e2e_fail "a page removed from disk was not marked modified"
e2e_shown_count_is 1 || e2e_fail "a removed page was asked about"
xdotool key --clearmodifiers ctrl+s
e2e_wait_dialog '^確認$' # it is gone: saving it again asks first
xdotool key --clearmodifiers Return
e2e_wait_file "$page" $'Xtheirs\r\n'
back_to_first
e2e_quit
to_second
e2e_quit
echo "e2e changed on disk: ok"
