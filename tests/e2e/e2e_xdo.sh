#!/usr/bin/env bash
# Browser preview in the real program: Ctrl+B on a modified page writes it, brings the window
# titled "Netscape" forward and sends it Alt+V, R, then opens the page with the browser that the
# desktop associates with HTML (here a recording script whose name contains "net"). The title
# keeps its "*".
set -euo pipefail
program="$1"
for tool in Xvfb xev xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 1; }
done

dir=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT

# A server of our own: focus and keys here must not meet those of tests running beside us.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$dir/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  [ -s "$dir/display" ] && break
  sleep 0.1
done
[ -s "$dir/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$dir/display")"

# The desktop's associations: HTML pages open with bin/netbrowser, which records its argument.
mkdir -p "$dir/app" "$dir/bin" "$dir/pages" "$dir/data/applications" "$dir/config" "$dir/sys"
ln -s /usr/share/mime "$dir/sys/mime"
cat >"$dir/bin/netbrowser" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$dir/record.part" && mv "$dir/record.part" "$dir/record"
EOF
chmod +x "$dir/bin/netbrowser"
cat >"$dir/data/applications/netbrowser.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Net browser
Exec=$dir/bin/netbrowser %f
MimeType=text/html;
EOF
printf '[Default Applications]\ntext/html=netbrowser.desktop\n' >"$dir/config/mimeapps.list"
export XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" XDG_DATA_DIRS="$dir/sys"
export XDG_CONFIG_DIRS="$dir/config"

# The running browser's window, recording the keys it receives.
xev -name Netscape -geometry 300x200+900+0 -event keyboard -event structure >"$dir/xev.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  grep -q MapNotify "$dir/xev.log" && break
  sleep 0.1
done
grep -q MapNotify "$dir/xev.log" || { echo "no Netscape window"; exit 1; }

page="$dir/pages/index.html"
printf 'old\r\n' >"$page"
cp "$program" "$dir/app/marlune"
unset MARLUNE_HOME QT_QPA_PLATFORM
(cd "$dir/app" && exec ./marlune "$page") >"$dir/out.log" 2>&1 &
pid=$!
pids+=($pid)

wid=""
for _ in $(seq 1 100); do
  wid=$(xdotool search --onlyvisible --pid "$pid" --name '^ Marlune' 2>/dev/null | head -n1 || true)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || { echo "no window appeared"; cat "$dir/out.log"; exit 1; }

xdotool windowfocus --sync "$wid"
xdotool type --delay 20 "new"
xdotool key --clearmodifiers ctrl+b

for _ in $(seq 1 100); do
  [ -f "$dir/record" ] && break
  sleep 0.1
done
[ -f "$dir/record" ] || { echo "the browser was not started"; cat "$dir/out.log"; exit 1; }
[ "$(cat "$dir/record")" = "$page" ] || { echo "the browser got [$(cat "$dir/record")]"; exit 1; }
grep -q new "$page" || { echo "the page was not written"; cat "$page"; exit 1; }

# Alt+V, then R without Shift, in the Netscape window.
pressed() {
  grep -A2 '^KeyPress' "$dir/xev.log" | sed -n 's/.*state \(0x[0-9a-f]*\),.*keysym 0x[0-9a-f]*, \([A-Za-z_]*\)).*/\1 \2/p' |
    grep -v -E ' (Alt|Shift|Control|Meta)_' | tr '\n' ';' || true
}
for _ in $(seq 1 100); do
  [ "$(pressed)" = "0x8 v;0x0 r;" ] && break
  sleep 0.1
done
[ "$(pressed)" = "0x8 v;0x0 r;" ] || { echo "Netscape received [$(pressed)]"; exit 1; }

title=$(xdotool getwindowname "$wid")
case "$title" in
  " Marlune  *  index.html") ;;
  *) echo "title was [$title]"; exit 1 ;;
esac
echo "e2e xdo: ok"
