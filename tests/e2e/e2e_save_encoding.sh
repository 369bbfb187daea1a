#!/usr/bin/env bash
# The save dialog driven by its keys: a Shift_JIS page saved under a typed name with
# Alt+E, Home (UTF-8) and Enter is written in UTF-8.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"

page="$E2E_DIR/page.html"
printf '<p>\x93\xfa\x96\x7b</p>\r\n' >"$page" # <p>日本</p> in Shift_JIS
e2e_start "$page"
e2e_wait_title " Marlune     page.html"

e2e_focus
xdotool key --clearmodifiers alt+f
e2e_wait_menu "the File menu"
xdotool key Down Down Down Return # 名前をつけて保存
e2e_wait_dialog "^名前を付けて保存$"
xdotool type --delay 20 'utf8.html'
xdotool key --clearmodifiers alt+e
xdotool key Home Return
e2e_wait_title " Marlune     utf8.html"
e2e_wait_file "$E2E_DIR/utf8.html" $'<p>\xe6\x97\xa5\xe6\x9c\xac</p>\r\n'
e2e_wait_file "$page" $'<p>\x93\xfa\x96\x7b</p>\r\n'

e2e_focus
e2e_quit
echo "e2e save in another encoding: ok"
