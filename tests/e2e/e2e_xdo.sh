#!/usr/bin/env bash
# Browser preview in the real program: Ctrl+B on a modified page writes it, brings the window
# titled "Netscape" forward and sends it Alt+V, R, then shows the page with the browser that the
# desktop associates with HTML (here a recording script whose name contains "net", which takes
# files only): it is given the private redirect file that leads to the page's address on the
# preview's server. The title keeps its "*".
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"
e2e_require Xvfb xev
dir="$E2E_DIR"

# A server of our own: focus and keys here must not meet those of tests running beside us.
e2e_own_display

# The desktop's associations: HTML pages open with bin/netbrowser, which records its argument.
mkdir -p "$dir/bin" "$dir/pages" "$dir/data/applications" "$dir/config" "$dir/sys"
ln -s /usr/share/mime "$dir/sys/mime"
cat >"$dir/bin/netbrowser" <<EOS
#!/bin/sh
printf '%s\n' "\$@" >"$dir/record.part" && mv "$dir/record.part" "$dir/record"
EOS
chmod +x "$dir/bin/netbrowser"
cat >"$dir/data/applications/netbrowser.desktop" <<EOS
[Desktop Entry]
Type=Application
Name=Net browser
Exec=$dir/bin/netbrowser %f
MimeType=text/html;
EOS
printf '[Default Applications]\ntext/html=netbrowser.desktop\n' >"$dir/config/mimeapps.list"
export XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" XDG_DATA_DIRS="$dir/sys"
export XDG_CONFIG_DIRS="$dir/config"

# The running browser's window, recording the keys it receives.
xev -name Netscape -geometry 300x200+900+0 -event keyboard -event structure >"$dir/xev.log" 2>&1 &
e2e_track $!
e2e_poll "$E2E_DEADLINE" grep -q MapNotify "$dir/xev.log" || e2e_fail "no Netscape window"

page="$dir/pages/index.html"
printf 'old\r\n' >"$page"
e2e_start "$page"

e2e_focus
xdotool type --delay 20 "new"
xdotool key --clearmodifiers ctrl+b

e2e_poll "$E2E_DEADLINE" test -f "$dir/record" || e2e_fail "the browser was not started"
given=$(cat "$dir/record")
[ "$(dirname "$given")" = "$XDG_RUNTIME_DIR/marlune" ] || e2e_fail "the browser got [$given]"
grep -q 'content="0;url=http://127.0.0.1:[0-9]*/[0-9a-f]\{32\}/index.html"' "$given" ||
  { cat "$given"; e2e_fail "the redirect file does not lead to the page"; }
grep -q new "$page" || { cat "$page"; e2e_fail "the page was not written"; }

# Alt+V, then R without Shift, in the Netscape window.
pressed() {
  grep -A2 '^KeyPress' "$dir/xev.log" | sed -n 's/.*state \(0x[0-9a-f]*\),.*keysym 0x[0-9a-f]*, \([A-Za-z_]*\)).*/\1 \2/p' |
    grep -v -E ' (Alt|Shift|Control|Meta)_' | tr '\n' ';' || true
}
pressed_is() { [ "$(pressed)" = "$1" ]; }
e2e_poll "$E2E_DEADLINE" pressed_is "0x8 v;0x0 r;" || e2e_fail "Netscape received [$(pressed)]"

e2e_check_title " Marlune  *  index.html"
echo "e2e xdo: ok"
