#!/usr/bin/env bash
# Ctrl+B shows the page in the desktop's web browser through the program's preview server, even
# with the program itself registered for HTML pages. The browser is handed a redirect file that
# only the user can read (nothing another user could use is on its command line), which leads to
# the page's address and is gone once the browser came. Then every save reloads the one tab,
# Ctrl+B reloads it and opens nothing, a change to its style sheet by another program has it
# swap the sheet in, 名前をつけて保存 takes the tab to the new name, and with the tab gone Ctrl+B
# opens the page again. The browser is a stand-in that loads like one (it runs no script, so it
# does not follow the typing: each save reloads it) and records what it was given.
# With E2E_SESSION=wayland the program runs on Qt's Wayland platform in a weston of its own,
# where no program can send another keys: the reload needs none.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"
standin=${2:-}
[ -x "$standin" ] || e2e_fail "usage: $0 PROGRAM STANDIN_BROWSER"

# A private desktop: the stand-in for http addresses, this program for HTML pages.
home="$E2E_DIR/home"
mkdir -p "$home/site" "$home/css" "$E2E_DIR/data/applications" "$E2E_DIR/config" \
  "$E2E_DIR/sys" "$E2E_DIR/runtime" "$E2E_DIR/cache"
chmod 700 "$E2E_DIR/runtime"
ln -s /usr/share/mime "$E2E_DIR/sys/mime"
log="$E2E_DIR/browser.log"
printf '[Desktop Entry]\nType=Application\nName=Stand-in\nExec=%s %s %%u\nMimeType=x-scheme-handler/http;text/html;\n' \
  "$standin" "$log" >"$E2E_DIR/data/applications/standin.desktop"
printf '[Desktop Entry]\nType=Application\nName=Marlune\nExec=%s %%f\nMimeType=text/html;\n' \
  "$E2E_DIR/marlune" >"$E2E_DIR/data/applications/org.marlune.Marlune.desktop"
printf '[Default Applications]\ntext/html=org.marlune.Marlune.desktop\nx-scheme-handler/http=standin.desktop\n' \
  >"$E2E_DIR/config/mimeapps.list"
export HOME="$home" XDG_DATA_HOME="$E2E_DIR/data" XDG_CONFIG_HOME="$E2E_DIR/config"
export XDG_DATA_DIRS="$E2E_DIR/sys" XDG_CONFIG_DIRS="$E2E_DIR/config"
export XDG_RUNTIME_DIR="$E2E_DIR/runtime" XDG_CACHE_HOME="$E2E_DIR/cache"
unset DBUS_SESSION_BUS_ADDRESS

page="$home/site/index.html"
printf '<html><head><link rel="stylesheet" href="../css/style.css"></head>\r\n<body><p>a</p></body></html>\r\n' >"$page"
printf 'p { color: red }\n' >"$home/css/style.css"

count() { if [ -f "$log" ]; then grep -c "^$1" "$log" || true; else echo 0; fi; }
has() { [ "$(count "$1")" -ge "$2" ]; }
wait_count() {
  e2e_poll 300 has "$1" "$2" || { cat "$log" 2>/dev/null; e2e_fail "no $2 [$1] in the browser's log"; }
}
track_browsers() {
  local p
  for p in $(sed -n 's/^open .* pid //p' "$log"); do e2e_track "$p"; done
}

if [ "${E2E_SESSION:-x11}" = wayland ]; then
  e2e_require weston
  e2e_own_display
  XDG_RUNTIME_DIR="$E2E_DIR/runtime" weston --backend=x11-backend.so --use-pixman \
    --shell=kiosk-shell.so --socket=marlune-e2e --width=800 --height=600 --no-config \
    --log="$E2E_DIR/weston.log" >/dev/null 2>&1 &
  e2e_track $!
  e2e_poll 100 test -S "$E2E_DIR/runtime/marlune-e2e" || e2e_fail "weston did not start"
  weston_window() { xdotool search --classname '^weston' 2>/dev/null | head -n1 || true; }
  weston_shown() { [ -n "$(weston_window)" ]; }
  e2e_poll 100 weston_shown || e2e_fail "no weston window"
  focus() { xdotool windowfocus --sync "$(weston_window)" || e2e_fail "could not focus weston"; }
  wlog="$E2E_DIR/wayland.log"
  (cd "$E2E_DIR" && unset MARLUNE_HOME DISPLAY && WAYLAND_DISPLAY=marlune-e2e \
    QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 exec ./marlune "$page") >"$E2E_LOG" 2>"$wlog" &
  E2E_PID=$!
  E2E_PIDS=("$E2E_PID" "${E2E_PIDS[@]}")
  has_keyboard() { grep -q 'wl_keyboard@[0-9]*\.enter(' "$wlog"; }
  focus
  e2e_poll 100 has_keyboard || e2e_fail "the main window did not get the keyboard"
  # Titles are not to be read here: the files and the browser's log tell what happened.
  wait_title() { :; }
  check_title() { :; }
else
  e2e_start "$page"
  focus() { e2e_focus; }
  wait_title() { e2e_wait_title "$1"; }
  check_title() { e2e_check_title "$1"; }
  wait_title " Marlune     index.html"
  focus
fi
if [ "${E2E_SESSION:-x11}" = wayland ]; then
  # No title to wait on: the first key is saved and read back, and typed again if it was lost
  # while the window was still being set up.
  for _ in 1 2 3 4 5; do
    xdotool type --delay 20 'x'
    xdotool key --clearmodifiers ctrl+s
    e2e_poll 30 grep -q '^x' "$page" && break
  done
  grep -q '^x' "$page" || e2e_fail "the keys did not reach the program"
  xdotool type --delay 20 'x'
else
  xdotool type --delay 20 'x'
  wait_title " Marlune  *  index.html"
fi

xdotool key --clearmodifiers ctrl+b
wait_count open 1
track_browsers
wait_count connected 1
# What the browser was handed: a file of the user's own in the private runtime folder, no address.
handed=$(sed -n 's/^open \(.*\) pid [0-9]*$/\1/p' "$log" | head -n1)
handed=${handed#file://}
[ "$(dirname "$handed")" = "$XDG_RUNTIME_DIR/marlune" ] || e2e_fail "the browser was handed $handed"
case "$handed" in *http*|*127.0.0.1*) e2e_fail "an address on the browser's command line: $handed" ;; esac
grep -qx "file 600 700" "$log" || { cat "$log"; e2e_fail "others could read the redirect file"; }
grep -q "^load 200 http://127.0.0.1:[0-9]*/[0-9a-f]\{32\}/site/index.html$" "$log" ||
  { cat "$log"; e2e_fail "the redirect file did not lead to the page"; }
grep -qx "redirect file gone" "$log" || e2e_fail "the redirect file stayed after the first request"
[ ! -e "$handed" ] || e2e_fail "the redirect file is still there"
grep -q 'x<html>' "$log.page" || e2e_fail "the browser did not get the editor's text"
grep -q '/.marlune/channel' "$log.page" || e2e_fail "the page has no script"
check_title " Marlune  *  index.html"

xdotool type --delay 20 'y'
xdotool key --clearmodifiers ctrl+s
wait_title " Marlune     index.html"
wait_count reload 1
wait_count connected 2
grep -q 'xy<html>' "$log.page" || e2e_fail "the reload did not get the saved text"

xdotool key --clearmodifiers ctrl+b
wait_count reload 2
wait_count connected 3

# Another program writes the style sheet, as editors do: a new file renamed over it. The tab
# swaps it in without a reload.
printf 'p { color: blue }\n' >"$home/css/style.css.new"
mv "$home/css/style.css.new" "$home/css/style.css"
wait_count "swap css /css/style.css" 1
[ "$(count reload)" = 2 ] || { cat "$log"; e2e_fail "the style sheet reloaded the tab"; }
[ "$(count open)" = 1 ] || { cat "$log"; e2e_fail "a second tab was opened"; }

if [ "${E2E_SESSION:-x11}" = x11 ]; then
  # 名前をつけて保存 into another folder: the tab follows the page to its new address, and Ctrl+B
  # reloads it there.
  mkdir -p "$home/moved"
  focus
  xdotool key --clearmodifiers alt+f
  e2e_wait_menu "the menu ファイル(&F)"
  xdotool key --clearmodifiers Down Down Down Return
  # The dialog: a window of the program with a title of its own (the menu has none).
  dialog_window() {
    local w name
    for w in $(xdotool search --onlyvisible --classname marlune 2>/dev/null); do
      name=$(xdotool getwindowname "$w" 2>/dev/null || true)
      if [ -n "$name" ] && [ "$name" != "$(e2e_title)" ]; then echo "$w"; return 0; fi
    done
    return 1
  }
  e2e_poll 300 dialog_window >/dev/null || e2e_fail "no save dialog"
  xdotool windowfocus --sync "$(dialog_window)" || e2e_fail "could not focus the save dialog"
  xdotool type --delay 20 "$home/moved/moved.html"
  xdotool key --clearmodifiers Return
  wait_title " Marlune     moved.html"
  wait_count go 1
  wait_count connected 4
  grep -q "^load 200 http://127.0.0.1:[0-9]*/[0-9a-f]\{32\}/moved/moved.html$" "$log" ||
    { cat "$log"; e2e_fail "the tab did not follow the page"; }
  grep -q 'xy<html>' "$log.page" || e2e_fail "the moved tab shows another text"
  focus
  xdotool key --clearmodifiers ctrl+b
  wait_count reload 3
  wait_count connected 5
  [ "$(count open)" = 1 ] || { cat "$log"; e2e_fail "a second tab was opened for the new name"; }
fi

# The tab goes: the next Ctrl+B opens the page again. The program hears of the closed channel
# on its own time, so Ctrl+B is pressed again while no second tab has opened.
before=$(count connected)
for p in $(sed -n 's/^open .* pid //p' "$log"); do kill "$p" 2>/dev/null || true; done
for p in $(sed -n 's/^open .* pid //p' "$log"); do e2e_poll 100 e2e_gone "$p" || true; done
focus
for _ in $(seq 1 20); do
  xdotool key --clearmodifiers ctrl+b
  e2e_poll 30 has open 2 && break
done
wait_count open 2
track_browsers
wait_count connected $((before + 1))

focus
e2e_quit
# The program's end closes the tab's channel: the stand-in ends.
wait_count closed 1
echo "e2e preview: ok"
