#!/usr/bin/env bash
# Tag completion in the real program: "<" opens the tag list, letters pick a tag, Enter writes
# it into the page, Ctrl+S saves it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"

printf '<div>\r\n<body>\r\n<br>\r\n<b>\r\n</body>\r\n' >"$E2E_DIR/HTML_Tag.txt"
printf 'x\r\n' >"$E2E_DIR/page.htm"
e2e_start "$E2E_DIR/page.htm"
e2e_focus

# Typed in one go: the keys right after "<" must reach the popup, not the editor.
xdotool type --delay 30 '<bo'
e2e_shown '^Tag List$' || e2e_fail "no Tag List window after \"<\""
xdotool key --clearmodifiers Return
e2e_poll 50 e2e_hidden '^Tag List$' || e2e_fail "Enter did not close the Tag List"

xdotool key --clearmodifiers ctrl+s
e2e_wait_file "$E2E_DIR/page.htm" $'<body>x\r\n'
echo "e2e tags: ok"
