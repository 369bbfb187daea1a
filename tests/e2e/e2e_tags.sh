#!/usr/bin/env bash
# Tag completion in the real program: "<" opens the tag list, letters pick a tag, Enter writes
# it into the page, Ctrl+S saves it.
set -euo pipefail
program="$1"
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run through ./test"; exit 1; }

dir=$(mktemp -d)
pid=""
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT
cp "$program" "$dir/marlune"
printf '<div>\r\n<body>\r\n<br>\r\n<b>\r\n</body>\r\n' >"$dir/HTML_Tag.txt"
printf 'x\r\n' >"$dir/page.htm"
unset MARLUNE_HOME QT_QPA_PLATFORM
(cd "$dir" && exec ./marlune "$dir/page.htm") >"$dir/out.log" 2>&1 &
pid=$!

wid=""
for _ in $(seq 1 100); do
  wid=$(xdotool search --onlyvisible --pid "$pid" --name '^ Marlune' 2>/dev/null | head -n1 || true)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || { echo "no window appeared"; cat "$dir/out.log"; exit 1; }
xdotool windowfocus --sync "$wid"

# Typed in one go: the keys right after "<" must reach the popup, not the editor.
xdotool type --delay 30 '<bo'
popup=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Tag List$' 2>/dev/null | head -n1 || true)
[ -n "$popup" ] || { echo "no Tag List window after \"<\""; exit 1; }
xdotool key --clearmodifiers Return
for _ in $(seq 1 50); do
  xdotool search --all --onlyvisible --pid "$pid" --name '^Tag List$' >/dev/null 2>&1 || break
  sleep 0.1
done
if xdotool search --all --onlyvisible --pid "$pid" --name '^Tag List$' >/dev/null 2>&1; then
  echo "Enter did not close the Tag List"; exit 1
fi

xdotool key --clearmodifiers ctrl+s
expected=$(printf '<body>x\r\n')
for _ in $(seq 1 50); do
  [ "$(cat "$dir/page.htm")" = "$expected" ] && break
  sleep 0.1
done
if [ "$(cat "$dir/page.htm")" != "$expected" ]; then
  echo "saved page was:"; od -c "$dir/page.htm"; exit 1
fi
echo "e2e tags: ok"
