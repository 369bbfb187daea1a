#!/usr/bin/env bash
# The settings dialog of the real program: "OK!" with nothing changed keeps the editor's font,
# also when it is a Windows face name that an installed face stands in for (the default
# "ＭＳ ゴシック", and "FixedSys"), in whatever language fontconfig names the installed faces.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"
e2e_require iconv

# The fontname line of Data.ini as text, whichever of UTF-8 and Shift_JIS the file is in.
stored_font() {
  local line
  line=$(grep -a -m1 '^fontname=' "$E2E_DIR/Data.ini" | tr -d '\r' || true)
  if ! printf '%s' "$line" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1; then
    line=$(printf '%s' "$line" | iconv -f CP932 -t UTF-8)
  fi
  printf '%s' "${line#fontname=}"
}

for font in "ＭＳ ゴシック" "FixedSys"; do
  printf '[Data]\r\nfontname=%s\r\nwindowstate=0\r\n' "$font" >"$E2E_DIR/Data.ini"
  e2e_start
  e2e_focus
  xdotool key --clearmodifiers alt+k
  e2e_wait_menu "the menu 機能(&K)"
  xdotool key s # "設定一般(&S)"
  e2e_wait_dialog '^設定$'
  xdotool key space # "OK!" has the focus
  e2e_poll "$E2E_DEADLINE" e2e_hidden '^設定$' || e2e_fail "OK! did not close the settings"
  e2e_focus
  e2e_quit
  [ "$(stored_font)" = "$font" ] || {
    cat "$E2E_DIR/Data.ini"
    e2e_fail "$font: OK! with nothing changed stored the font [$(stored_font)] (LANG=${LANG:-})"
  }
done
echo "e2e settings: ok"
