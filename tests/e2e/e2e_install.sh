#!/usr/bin/env bash
# `cmake --install` into a temporary prefix lays out the program, its desktop entry, icons,
# AppStream metadata, shared files and manual pages; both validators pass; the installed
# program, started with a private HOME, keeps its settings and tag list in
# $XDG_CONFIG_HOME/marlune/ and writes nothing beside itself; pointed at an empty folder by
# MARLUNE_HOME, it places its tag list and help there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"
e2e_require cmake desktop-file-validate appstreamcli xprop

build=$(cd "$(dirname "$1")" && pwd)
prefix="$E2E_DIR/prefix"
cmake --install "$build" --prefix "$prefix" >"$E2E_DIR/install.log" 2>&1 ||
  { cat "$E2E_DIR/install.log"; e2e_fail "cmake --install failed"; }

app_id=org.marlune.Marlune
expected=(
  bin/marlune
  "share/applications/$app_id.desktop"
  "share/metainfo/$app_id.metainfo.xml"
  share/icons/hicolor/scalable/apps/marlune.svg
  share/marlune/HTML_Tag.txt
  share/marlune/Readme.txt
  share/man/man1/marlune.1
  share/man/ja/man1/marlune.1
)
for size in 16 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/marlune.png")
done
for f in "${expected[@]}"; do
  [ -f "$prefix/$f" ] || { find "$prefix"; e2e_fail "not installed: $f"; }
done
[ -x "$prefix/bin/marlune" ] || e2e_fail "the installed program is not executable"

desktop="$prefix/share/applications/$app_id.desktop"
desktop-file-validate "$desktop" || e2e_fail "desktop-file-validate found faults"
grep -qx 'Exec=marlune %f' "$desktop" || e2e_fail "the desktop entry's Exec line is not 'marlune %f'"
grep -qx 'MimeType=text/html;application/xhtml+xml;' "$desktop" || e2e_fail "MimeType line"
grep -q '^Name\[ja\]=' "$desktop" || e2e_fail "no Japanese name"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" ||
  e2e_fail "appstreamcli validate found faults"
# The desktop finds the program for HTML pages in the folder's list of file types.
grep -qx "text/html=$app_id.desktop;" "$prefix/share/applications/mimeinfo.cache" ||
  e2e_fail "the applications folder's mimeinfo.cache does not offer the program for text/html"

# The installed program, as a new user starts it: the files go to ~/.config/marlune/. The
# private HOME (e2e_setup) holds every XDG folder at its usual place; without the variables
# the program and GIO must find the same folders.
home="$E2E_HOME"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME
# Text files open with a recording program: the help and tag list commands name their files.
mkdir -p "$home/.local/share/applications" "$home/.config" "$home/bin"
cat >"$home/bin/recorder" <<EOS
#!/bin/sh
printf '%s\n' "\$@" >>"$home/opened"
EOS
chmod +x "$home/bin/recorder"
printf '[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%f\nMimeType=text/plain;\n' \
  "$home/bin/recorder" >"$home/.local/share/applications/recorder.desktop"
printf '[Default Applications]\ntext/plain=recorder.desktop\n' >"$home/.config/mimeapps.list"
opened_lines() { [ -f "$home/opened" ] && [ "$(wc -l <"$home/opened")" -ge "$1" ]; }

e2e_start_program "$prefix/bin/marlune"
e2e_check_title " Marlune     New File"
# A dock ties the window to its launcher by the window's class, which the entry names.
wm_class=$(xprop -id "$E2E_WID" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')
startup_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ -n "$wm_class" ] && [ "$wm_class" = "$startup_class" ] ||
  e2e_fail "the window's class [$wm_class] is not the entry's StartupWMClass [$startup_class]"
e2e_focus
xdotool key --clearmodifiers alt+v
e2e_wait_menu "the menu 表示(&V)"
xdotool key h # "ヘルプ(&H)"
e2e_poll "$E2E_DEADLINE" opened_lines 1 || e2e_fail "the help command opened nothing"
e2e_focus
xdotool key --clearmodifiers alt+k
e2e_wait_menu "the menu 機能(&K)"
xdotool key t # "タグの設定(&T)"
e2e_poll "$E2E_DEADLINE" opened_lines 2 || e2e_fail "the tag list command opened nothing"
e2e_focus
e2e_quit
config="$home/.config/marlune"
expected_opened="$prefix/share/marlune/Readme.txt
$config/HTML_Tag.txt"
[ "$(cat "$home/opened")" = "$expected_opened" ] ||
  e2e_fail "opened [$(cat "$home/opened")], expected [$expected_opened]"
[ -f "$config/Data.ini" ] || { find "$home"; e2e_fail "no Data.ini in $config"; }
grep -q '^windowstate=0' "$config/Data.ini" || e2e_fail "Data.ini lacks windowstate"
cmp -s "$config/HTML_Tag.txt" "$prefix/share/marlune/HTML_Tag.txt" ||
  e2e_fail "the starter tag list was not copied to $config"
for f in Data.ini HTML_Tag.txt; do
  [ ! -e "$prefix/bin/$f" ] || e2e_fail "$f was written beside the installed program"
done

# XDG_CONFIG_HOME moves them; the user's own tag list is never overwritten.
export XDG_CONFIG_HOME="$E2E_DIR/config"
mkdir -p "$XDG_CONFIG_HOME/marlune"
printf '<mine>\r\n' >"$XDG_CONFIG_HOME/marlune/HTML_Tag.txt"
e2e_start_program "$prefix/bin/marlune"
e2e_focus
e2e_quit
[ -f "$XDG_CONFIG_HOME/marlune/Data.ini" ] || e2e_fail "XDG_CONFIG_HOME was not used"
e2e_file_is "$XDG_CONFIG_HOME/marlune/HTML_Tag.txt" $'<mine>\r\n' ||
  e2e_fail "the user's tag list was overwritten"

# MARLUNE_HOME names an empty folder: the first start places the tag list and the help there,
# and both serve at once (the text files open with the recorder again: the config folder of HOME).
unset XDG_CONFIG_HOME
mine="$E2E_DIR/mine"
mkdir "$mine"
printf 'x\r\n' >"$E2E_DIR/page.htm"
e2e_start_program env MARLUNE_HOME="$mine" "$prefix/bin/marlune" "$E2E_DIR/page.htm"
e2e_wait_title " Marlune     page.htm"
e2e_focus
xdotool type --delay 30 '<bod'
e2e_poll "$E2E_DEADLINE" e2e_shown '^Tag List$' || e2e_fail "MARLUNE_HOME: no Tag List after \"<\""
xdotool key --clearmodifiers Return
e2e_poll "$E2E_DEADLINE" e2e_hidden '^Tag List$' || e2e_fail "MARLUNE_HOME: Enter did not close the Tag List"
xdotool key --clearmodifiers ctrl+s
e2e_wait_file "$E2E_DIR/page.htm" $'<body>x\r\n'
e2e_focus
xdotool key --clearmodifiers alt+v
e2e_wait_menu "the menu 表示(&V)"
xdotool key h # "ヘルプ(&H)"
e2e_poll "$E2E_DEADLINE" opened_lines 3 || e2e_fail "MARLUNE_HOME: the help command opened nothing"
[ "$(tail -n1 "$home/opened")" = "$mine/Readme.txt" ] ||
  e2e_fail "MARLUNE_HOME: help opened [$(tail -n1 "$home/opened")], not $mine/Readme.txt"
e2e_focus
e2e_quit
for f in HTML_Tag.txt Readme.txt; do
  cmp -s "$mine/$f" "$prefix/share/marlune/$f" || e2e_fail "MARLUNE_HOME did not get the starter $f"
done
[ -f "$mine/Data.ini" ] || e2e_fail "MARLUNE_HOME: no Data.ini at close"
echo "e2e install: ok"
