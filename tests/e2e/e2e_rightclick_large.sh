#!/usr/bin/env bash
# In a folder of 1,000 pages the right-click menu is one window inside the screen (the X
# server's 1280 x 1024), and its last page is reached with End and opened with Return; the
# wheel and the keys scroll it on the real server too.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"

mkdir "$E2E_DIR/site"
for i in $(seq -f %05g 0 999); do
  printf 'p%s\r\n' "$i" >"$E2E_DIR/site/page$i.htm"
done
e2e_start "$E2E_DIR/site/page00000.htm"
e2e_wait_title " Marlune     page00000.htm"

menu_title='^右クリック1$'
e2e_focus
xdotool mousemove --window "$E2E_WID" 40 60 click 3
e2e_poll 50 e2e_shown "$menu_title" || e2e_fail "the menu did not show"
menu=$(e2e_window "$menu_title")
eval "$(xdotool getwindowgeometry --shell "$menu")"
if [ "$X" -lt 0 ] || [ "$Y" -lt 0 ] || [ $((X + WIDTH)) -gt 1280 ] || [ $((Y + HEIGHT)) -gt 1024 ]; then
  e2e_fail "the menu at $X,$Y, ${WIDTH}x$HEIGHT leaves the screen"
fi
[ "$WIDTH" -lt 640 ] || e2e_fail "the menu is ${WIDTH} wide: more than one column"

# Wheel steps over the menu, then the last page by the keys.
xdotool mousemove --window "$menu" $((WIDTH / 2)) $((HEIGHT / 2)) click 5 click 5 click 4
xdotool key End Return
e2e_wait_title " Marlune     page00999.htm"
e2e_hidden "$menu_title" || e2e_fail "the menu stayed open"

e2e_focus
e2e_quit
echo "e2e rightclick large: ok"
