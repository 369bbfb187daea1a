#!/usr/bin/env bash
# Two copies of the program share one Data.ini: each adds its page to the favourites from the
# right-click menu, and both favourites survive both closes, whichever closes first. A setting
# that one copy did not change is not overwritten by it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"

printf 'a\r\n' >"$E2E_DIR/a.html"
printf 'b\r\n' >"$E2E_DIR/b.html"
printf '[Data]\r\nusefile=/kept.htm,\r\n[check]\r\nblack=0\r\n' >"$E2E_DIR/Data.ini"

# Adds the current page to the favourites: the first item of the right-click menu.
add_favourite() {
  xdotool windowraise "$E2E_WID" # the two windows lie on one another
  e2e_focus
  xdotool mousemove --window "$E2E_WID" 40 60 click 3
  e2e_wait_menu "the right-click menu"
  xdotool key Down Return
  e2e_wait_menu_closed "the right-click menu"
}

e2e_start "$E2E_DIR/a.html"
e2e_wait_title " Marlune     a.html"
first_pid=$E2E_PID first_wid=$E2E_WID
e2e_start "$E2E_DIR/b.html"
e2e_wait_title " Marlune     b.html"
second_pid=$E2E_PID second_wid=$E2E_WID

E2E_PID=$first_pid E2E_WID=$first_wid
add_favourite
E2E_PID=$second_pid E2E_WID=$second_wid
add_favourite

# The second copy closes first, the first copy last.
e2e_focus
e2e_quit
# Meanwhile the colours are changed by someone else; the first copy did not change them.
sed -i 's/^black=0/black=1/' "$E2E_DIR/Data.ini"
E2E_PID=$first_pid E2E_WID=$first_wid
e2e_focus
e2e_quit

usefile=$(grep -m1 '^usefile=' "$E2E_DIR/Data.ini" | tr -d '\r')
[ "$usefile" = "usefile=/kept.htm,$E2E_DIR/b.html,$E2E_DIR/a.html," ] || {
  cat "$E2E_DIR/Data.ini"
  e2e_fail "the favourites are [$usefile]"
}
grep -q '^black=1' "$E2E_DIR/Data.ini" || e2e_fail "a setting the copy did not change was written"
echo "e2e two copies: ok"
