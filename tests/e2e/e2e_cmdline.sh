#!/usr/bin/env bash
# The command line of the real program: -h, --help, -v and --version print and end without a
# window (no display needed), a failed write of that says so and fails; an unknown option (Qt's
# own among them) is refused with status 2; "--" lets pages named "--help" and "-reverse" open;
# without a display the program says so and ends with status 1.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"

for option in --help -h --version -v; do
  out=$(cd "$E2E_DIR" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb ./marlune "$option") ||
    e2e_fail "marlune $option did not exit with 0"
  case "$option" in
  --help | -h) [[ $out == Usage:* ]] || e2e_fail "$option printed [$out]" ;;
  --version | -v) [[ $out =~ ^Marlune\ [0-9]+\.[0-9]+ ]] || e2e_fail "$option printed [$out]" ;;
  esac
  # Output that cannot be written is a failure, and said.
  rc=0
  (cd "$E2E_DIR" && ./marlune "$option" >/dev/full 2>"$E2E_DIR/err") || rc=$?
  [ "$rc" = 1 ] || e2e_fail "marlune $option >/dev/full exited with $rc, not 1"
  grep -q 'marlune: write error' "$E2E_DIR/err" || e2e_fail "$option >/dev/full said [$(cat "$E2E_DIR/err")]"
done

# Unknown options: a message on the error output, status 2, no window.
for option in --foo -display -reverse -x; do
  rc=0
  (cd "$E2E_DIR" && ./marlune "$option" page.html >"$E2E_DIR/out" 2>"$E2E_DIR/err") || rc=$?
  [ "$rc" = 2 ] || e2e_fail "marlune $option exited with $rc, not 2"
  grep -q "^marlune: Unknown option '${option#"${option%%[!-]*}"}'" "$E2E_DIR/err" ||
    e2e_fail "marlune $option said [$(cat "$E2E_DIR/err")]"
  grep -q -- "--help" "$E2E_DIR/err" || e2e_fail "marlune $option did not point to --help"
  [ ! -s "$E2E_DIR/out" ] || e2e_fail "marlune $option printed [$(cat "$E2E_DIR/out")]"
done

# No display: a message and status 1, not Qt's abort.
mkdir -p "$E2E_DIR/runtime"
rc=0
(cd "$E2E_DIR" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  XDG_RUNTIME_DIR="$E2E_DIR/runtime" ./marlune page.html 2>"$E2E_DIR/err") || rc=$?
[ "$rc" = 1 ] || e2e_fail "without a display the program exited with $rc, not 1"
grep -q '^marlune: no display' "$E2E_DIR/err" || e2e_fail "without a display it said [$(cat "$E2E_DIR/err")]"
rc=0
(cd "$E2E_DIR" && env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4093 \
  XDG_RUNTIME_DIR="$E2E_DIR/runtime" ./marlune page.html 2>"$E2E_DIR/err") || rc=$?
[ "$rc" = 1 ] || e2e_fail "with a display that is not there the program exited with $rc, not 1"
grep -q '^marlune: cannot open display :4093' "$E2E_DIR/err" ||
  e2e_fail "with a display that is not there it said [$(cat "$E2E_DIR/err")]"

printf 'help page\n' >"$E2E_DIR/--help"
e2e_start -- --help
e2e_check_title " Marlune     --help"
e2e_focus
xdotool type x
xdotool key --clearmodifiers ctrl+s
e2e_wait_file "$E2E_DIR/--help" $'xhelp page\n' # an LF page stays one

e2e_quit

# A page whose name begins with "-" opens after "--".
printf '<p>\n' >"$E2E_DIR/-reverse"
e2e_start -- -reverse
e2e_check_title " Marlune     -reverse"
e2e_focus
e2e_quit
echo "e2e cmdline: ok"
