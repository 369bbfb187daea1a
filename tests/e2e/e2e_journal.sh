#!/usr/bin/env bash
# Unsaved text survives a kill: the journal written a moment after the edit is offered back
# when the page is opened again; いいえ gives it up for good.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"

page="$E2E_DIR/page.html"
printf 'old\r\n' >"$page"
journal_of_page() { compgen -G "$XDG_STATE_HOME/marlune/page.html-*.journal" >/dev/null; }

e2e_start "$page"
e2e_wait_title " Marlune     page.html"
e2e_focus
xdotool type --delay 20 'kept'
e2e_wait_title " Marlune  *  page.html"
e2e_poll "$E2E_DEADLINE" journal_of_page || e2e_fail "no journal was written after the edit"
e2e_poll "$E2E_DEADLINE" grep -q 'kept' "$XDG_STATE_HOME"/marlune/page.html-*.journal ||
  e2e_fail "the journal does not hold the edit"
kill -KILL "$E2E_PID"
e2e_poll "$E2E_DEADLINE" e2e_gone "$E2E_PID" || e2e_fail "the program outlived SIGKILL"

# Yes: the text comes back as a modified page; the quit question then gives it up.
e2e_start "$page"
e2e_wait_dialog '^確認$'
xdotool key --clearmodifiers Return
e2e_wait_title " Marlune  *  page.html"
e2e_focus
xdotool key --clearmodifiers ctrl+End
xdotool type --delay 20 'X'
kill -KILL "$E2E_PID"
e2e_poll "$E2E_DEADLINE" e2e_gone "$E2E_PID" || e2e_fail "the program outlived SIGKILL"

# Still there after a second kill; No removes it and leaves the page as it is on disk.
e2e_start "$page"
e2e_wait_dialog '^確認$'
xdotool key --clearmodifiers Tab Return
# The title is the unmodified page's while the question is still open: wait for its answer.
e2e_poll "$E2E_DEADLINE" e2e_hidden '^確認$' || e2e_fail "いいえ did not close the question"
e2e_wait_title " Marlune     page.html"
journal_of_page && e2e_fail "いいえ left the journal: $(ls "$XDG_STATE_HOME/marlune")"
e2e_focus
e2e_quit
e2e_file_is "$page" $'old\r\n' || e2e_fail "the page was changed"
echo "e2e journal: ok"
