#!/usr/bin/env bash
# A terminate signal (how a logout without a session manager ends programs) runs the close
# sequence: the settings are written, the save question appears, and Yes saves the page.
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
echo "e2e signal: ok"
