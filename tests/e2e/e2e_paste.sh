#!/usr/bin/env bash
# A right click and the paste item of its menu insert text that another program put on the
# clipboard: its LF line breaks arrive as CR LF, and the saved page holds the pasted text.
# The other program is xclip.
set -euo pipefail
program="$1"
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run through ./test"; exit 1; }
command -v xclip >/dev/null || { echo "xclip is not installed"; exit 1; }

dir=$(mktemp -d)
pid=""
clip=""
trap 'kill $pid $clip 2>/dev/null || true; rm -rf "$dir"' EXIT
cp "$program" "$dir/marlune"
printf 'first\r\n' >"$dir/page.html"
unset MARLUNE_HOME QT_QPA_PLATFORM
(cd "$dir" && exec ./marlune "$dir/page.html") >"$dir/out.log" 2>&1 &
pid=$!

wid=""
for _ in $(seq 1 100); do
  wid=$(xdotool search --onlyvisible --pid "$pid" --name '^ Marlune' 2>/dev/null | head -n1 || true)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || { echo "no window appeared"; cat "$dir/out.log"; exit 1; }

# The program empties the clipboard as it starts; the text is put there afterwards.
printf 'pasted\nline' | xclip -quiet -selection clipboard >/dev/null 2>&1 &
clip=$!
sleep 0.5

xdotool windowfocus --sync "$wid"
xdotool key --clearmodifiers ctrl+End
xdotool mousemove --window "$wid" 40 60 click 3
sleep 0.5
xdotool key p # the paste item "張り付け(&P)"
sleep 0.3
xdotool key --clearmodifiers ctrl+s

expected=$(printf 'first\r\npasted\r\nline\r\n' | od -c)
for _ in $(seq 1 50); do
  [ "$(od -c <"$dir/page.html")" = "$expected" ] && break
  sleep 0.1
done
if [ "$(od -c <"$dir/page.html")" != "$expected" ]; then
  echo "page.html holds:"; od -c "$dir/page.html"; cat "$dir/out.log"; exit 1
fi

xdotool key --clearmodifiers ctrl+q
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then echo "Ctrl+Q did not end the program"; exit 1; fi
echo "e2e paste: ok"
