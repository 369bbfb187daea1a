#!/usr/bin/env bash
# A terminate signal (how a logout without a session manager ends programs) runs the close
# sequence: the settings are written, the save question appears, and Yes saves the page. It
# ends the program too while start-up shows a message, and while the version window is open; a
# settings file that cannot be written is told on the error output, not in a message.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"

page="$E2E_DIR/page.html"
printf '<p>\r\n' >"$page"
e2e_start "$page"
e2e_wait_title " Marlune     page.html"
e2e_focus
xdotool type --delay 20 'hi'
e2e_wait_title " Marlune  *  page.html"

kill -TERM "$E2E_PID"
e2e_wait_dialog '^確認$'
[ -f "$E2E_DIR/Data.ini" ] || e2e_fail "the settings were not written before the question"
xdotool key --clearmodifiers Return # Yes, the default answer
e2e_wait_exit "the program did not end after the save question"
e2e_wait_file "$page" $'hi<p>\r\n'

# An unmodified document ends at once on SIGHUP, and SIGINT likewise, settings kept.
for sig in HUP INT; do
  rm -f "$E2E_DIR/Data.ini"
  e2e_start "$page"
  e2e_wait_title " Marlune     page.html"
  kill -"$sig" "$E2E_PID"
  e2e_wait_exit "SIG$sig did not end the program"
  grep -q '^windowstate=0' "$E2E_DIR/Data.ini" || e2e_fail "SIG$sig: no settings written"
done
# With a settings file that cannot be written (a folder in its place), SIGTERM on an
# unmodified page shows nothing and ends the program; the error output says why.
rm -f "$E2E_DIR/Data.ini"
mkdir "$E2E_DIR/Data.ini"
e2e_start "$page"
e2e_wait_title " Marlune     page.html"
kill -TERM "$E2E_PID"
e2e_wait_exit "SIGTERM with an unwritable settings file did not end the program"
grep -q 'ファイルを保存できませんでした: .*Data.ini' "$E2E_LOG" ||
  e2e_fail "the error output did not say that the settings could not be written"
rmdir "$E2E_DIR/Data.ini"

# While start-up says that the page cannot be read: the message goes and the program ends.
printf '\x80\x80\xff' >"$E2E_DIR/bad.html"
rm -f "$E2E_DIR/Data.ini"
(cd "$E2E_DIR" && unset MARLUNE_HOME QT_QPA_PLATFORM && exec ./marlune bad.html) >"$E2E_LOG" 2>&1 &
E2E_PID=$!
e2e_track "$E2E_PID"
e2e_poll 100 e2e_shown '^Marlune$' || e2e_fail "no read-failure message at start-up"
kill -TERM "$E2E_PID"
e2e_wait_exit "SIGTERM during the start-up message did not end the program"
grep -q '^windowstate=0' "$E2E_DIR/Data.ini" || e2e_fail "SIGTERM during start-up: no settings written"
[ "$(od -c <"$E2E_DIR/bad.html")" = "$(printf '\x80\x80\xff' | od -c)" ] ||
  e2e_fail "the unreadable page was changed"

# With the version window open on a modified page: the question, No, and the program ends.
e2e_start "$page"
e2e_wait_title " Marlune     page.html"
e2e_focus
xdotool type --delay 20 'x'
e2e_wait_title " Marlune  *  page.html"
xdotool key --clearmodifiers alt+v
sleep 0.3
xdotool key v # "バージョン(&V)"
e2e_poll 100 e2e_shown '^Version$' || e2e_fail "no version window"
kill -TERM "$E2E_PID"
e2e_wait_dialog '^確認$'
xdotool key --clearmodifiers Tab Return # No
e2e_wait_exit "SIGTERM with the version window open did not end the program"
e2e_wait_file "$page" $'hi<p>\r\n' # not saved
echo "e2e signal: ok"
