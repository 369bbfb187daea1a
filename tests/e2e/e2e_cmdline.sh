#!/usr/bin/env bash
# The command line of the real program: --help and --version print and end without a window
# (no display needed), "--" lets a page named "--help" open, and Qt's own options are names.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"

for option in --help --version; do
  out=$(cd "$E2E_DIR" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb ./marlune "$option") ||
    e2e_fail "marlune $option did not exit with 0"
  case "$option" in
  --help) [[ $out == Usage:* ]] || e2e_fail "--help printed [$out]" ;;
  --version) [[ $out =~ ^Marlune\ [0-9]+\.[0-9]+ ]] || e2e_fail "--version printed [$out]" ;;
  esac
done

printf 'help page\n' >"$E2E_DIR/--help"
e2e_start -- --help
e2e_check_title " Marlune     --help"
e2e_focus
xdotool type x
xdotool key --clearmodifiers ctrl+s
e2e_wait_file "$E2E_DIR/--help" $'xhelp page\n' # an LF page stays one

e2e_quit

# Once taken by Qt: -display aborted the program, -reverse vanished and left "New File".
printf '<p>\n' >"$E2E_DIR/-reverse"
e2e_start -reverse
e2e_check_title " Marlune     -reverse"
e2e_focus
e2e_quit

e2e_start -display x.html
e2e_check_title " Marlune     -display x.html"
e2e_focus
e2e_quit
echo "e2e cmdline: ok"
