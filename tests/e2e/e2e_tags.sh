#!/usr/bin/env bash
# Tag completion in the real program: "<" opens the tag list, letters pick a tag, Enter writes
# it into the page, Ctrl+S saves it. Every key typed at machine speed right after "<", the menu
# shortcuts among them, belongs to the tag list, and once the list has closed the main window
# has the keyboard, its shortcuts included. Runs on the shared X server without a window
# manager, then on a server of its own under openbox, where focus goes through the window
# manager.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"

tags_session() {
  local where=$1 i
  printf '<div>\r\n<body>\r\n<br>\r\n<b>\r\n</body>\r\n' >"$E2E_DIR/HTML_Tag.txt"
  printf 'x\r\n' >"$E2E_DIR/page.htm"
  e2e_start "$E2E_DIR/page.htm"
  e2e_wait_title " Marlune     page.htm"
  e2e_focus

  # Typed in one go: the keys right after "<" must reach the popup, not the editor.
  xdotool type --delay 30 '<bo'
  e2e_poll "$E2E_DEADLINE" e2e_shown '^Tag List$' || e2e_fail "$where: no Tag List window after \"<\""
  xdotool key --clearmodifiers Return
  e2e_poll "$E2E_DEADLINE" e2e_hidden '^Tag List$' || e2e_fail "$where: Enter did not close the Tag List"

  # The main window's shortcuts right after "<" are control codes for the list: Ctrl+U would
  # take the "<" back, Ctrl+B save and preview, Ctrl+N, O, S and Q start their commands.
  xdotool key --delay 0 less ctrl+u b Return
  xdotool key --delay 0 less ctrl+b ctrl+n ctrl+o ctrl+s ctrl+q \
    BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
  e2e_poll "$E2E_DEADLINE" e2e_hidden '^Tag List$' || e2e_fail "$where: Backspace did not close the Tag List"
  e2e_check_title " Marlune  *  page.htm"
  xdotool key --clearmodifiers ctrl+s
  e2e_wait_file "$E2E_DIR/page.htm" $'<body></body>x\r\n'
  e2e_poll "$E2E_DEADLINE" e2e_title_is " Marlune     page.htm" || e2e_fail "$where: Ctrl+S did not save"

  # With the popup open, a click back into the editor, then "<" and Enter at once: the main
  # window has the keyboard afterwards, its shortcuts included.
  for i in 1 2 3 4 5 6 7 8; do
    xdotool key --clearmodifiers less
    e2e_poll "$E2E_DEADLINE" e2e_shown '^Tag List$' || e2e_fail "$where: no Tag List after \"<\" ($i)"
    xdotool mousemove --window "$E2E_WID" 400 150 click 1
    xdotool key --delay 0 less Return
    e2e_poll "$E2E_DEADLINE" e2e_hidden '^Tag List$' || e2e_fail "$where: the Tag List stayed open ($i)"
    e2e_poll "$E2E_DEADLINE" e2e_title_is " Marlune  *  page.htm" ||
      e2e_fail "$where: no tag was written ($i)"
    xdotool key --clearmodifiers ctrl+s
    e2e_poll "$E2E_DEADLINE" e2e_title_is " Marlune     page.htm" ||
      e2e_fail "$where: Ctrl+S did nothing after the popup closed ($i)"
  done
  xdotool key --clearmodifiers ctrl+q
  e2e_wait_exit "$where: Ctrl+Q did not end the program"
}

tags_session "no window manager"

# A server of our own with openbox: focus and keys here must not meet those of other tests.
e2e_require openbox xprop
e2e_own_display
openbox --sm-disable >/dev/null 2>&1 &
e2e_track $!
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
e2e_poll "$E2E_DEADLINE" wm_running || e2e_fail "openbox did not start"
tags_session "openbox"
echo "e2e tags: ok"
