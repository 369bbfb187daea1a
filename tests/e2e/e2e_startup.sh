#!/usr/bin/env bash
# The real program under X: it starts titled " Marlune     New File", Ctrl+Q ends it, and it
# leaves Data.ini beside itself.
set -euo pipefail
program="$1"
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run through ./test"; exit 1; }

dir=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT
cp "$program" "$dir/marlune"
unset MARLUNE_HOME QT_QPA_PLATFORM
(cd "$dir" && exec ./marlune) >"$dir/out.log" 2>&1 &
pid=$!

wid=""
for _ in $(seq 1 100); do
  wid=$(xdotool search --onlyvisible --pid "$pid" --name '^ Marlune' 2>/dev/null | head -n1 || true)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || { echo "no window appeared"; cat "$dir/out.log"; exit 1; }

title=$(xdotool getwindowname "$wid")
if [ "$title" != " Marlune     New File" ]; then
  echo "title was [$title]"; exit 1
fi

xdotool windowfocus --sync "$wid"
xdotool key --clearmodifiers ctrl+q
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then echo "Ctrl+Q did not end the program"; exit 1; fi
wait "$pid" || { echo "the program exited with an error"; cat "$dir/out.log"; exit 1; }

[ -f "$dir/Data.ini" ] || { echo "no Data.ini beside the program"; ls -la "$dir"; exit 1; }
grep -q '^windowstate=0' "$dir/Data.ini" || { echo "Data.ini lacks windowstate"; cat "$dir/Data.ini"; exit 1; }
echo "e2e startup: ok"
