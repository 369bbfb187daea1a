#!/usr/bin/env bash
# The real program started with a page opens it, typing marks the title, Ctrl+S writes it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"

mkdir "$E2E_DIR/My Pages"
page="$E2E_DIR/My Pages/index.html"
printf '<p>\r\n' >"$page"
e2e_start "$page"
e2e_wait_title " Marlune     index.html"

e2e_focus
xdotool type --delay 20 'hi'
e2e_wait_title " Marlune  *  index.html"
xdotool key --clearmodifiers ctrl+s
e2e_wait_title " Marlune     index.html"
e2e_wait_file "$page" $'hi<p>\r\n'

e2e_quit
echo "e2e open and save: ok"
