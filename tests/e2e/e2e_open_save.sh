#!/usr/bin/env bash
# The real program started with a page opens it, typing marks the title, Ctrl+S writes it.
set -euo pipefail
program="$1"
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run through ./test"; exit 1; }

dir=$(mktemp -d)
pid=""
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$dir"' EXIT
cp "$program" "$dir/marlune"
mkdir "$dir/My Pages"
printf '<p>\r\n' > "$dir/My Pages/index.html"
unset MARLUNE_HOME QT_QPA_PLATFORM
(cd "$dir" && exec ./marlune "$dir/My Pages/index.html") >"$dir/out.log" 2>&1 &
pid=$!

wait_title() { # wait until the window's title is exactly $1
  for _ in $(seq 1 100); do
    [ "$(xdotool getwindowname "$wid" 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  echo "title was [$(xdotool getwindowname "$wid")], expected [$1]"; return 1
}

wid=""
for _ in $(seq 1 100); do
  wid=$(xdotool search --onlyvisible --pid "$pid" --name '^ Marlune' 2>/dev/null | head -n1 || true)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || { echo "no window appeared"; cat "$dir/out.log"; exit 1; }
wait_title " Marlune     index.html"

xdotool windowfocus --sync "$wid"
xdotool type --delay 20 'hi'
wait_title " Marlune  *  index.html"
xdotool key --clearmodifiers ctrl+s
wait_title " Marlune     index.html"

content=$(od -An -c "$dir/My Pages/index.html" | tr -s ' ')
expected=$(printf 'hi<p>\r\n' | od -An -c | tr -s ' ')
[ "$content" = "$expected" ] || { echo "saved file was: $content"; exit 1; }
xdotool key --clearmodifiers ctrl+q
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
echo "e2e open and save: ok"
