# Shared steps of the end-to-end scripts; source it after `set -euo pipefail`:
#   source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
#   e2e_setup "$1"       # copy the program into a fresh folder, $E2E_DIR
#   e2e_start [ARGS...]  # run it there and find its main window: $E2E_PID, $E2E_WID
#   e2e_focus; xdotool ...; e2e_wait_title TEXT; e2e_wait_file FILE BYTES
#   e2e_quit             # Ctrl+Q, then the program must end cleanly
# Every check fails the script through e2e_fail, which calls exit: the functions do not rely
# on errexit, which bash turns off inside functions called from `if`, `||` or `&&`.

# Title of the main window: " Marlune", the modified mark and the file name.
E2E_MAIN_TITLE='^ Marlune'

E2E_DIR=""
E2E_LOG=""
E2E_PID=""
E2E_WID=""
E2E_PIDS=()

# Prints the message (and what the program wrote, once it runs) and ends the script.
e2e_fail() {
  echo "$*"
  if [ -n "$E2E_LOG" ] && [ -s "$E2E_LOG" ]; then
    echo "--- program output:"
    cat "$E2E_LOG"
  fi
  exit 1
}

# Fails unless every named command is installed.
e2e_require() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is not installed"
  done
}

# Runs "$@" every tenth of a second until it succeeds; returns 1 after TENTHS tries.
e2e_poll() {
  local tenths=$1 i
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Ends the tracked processes and removes $E2E_DIR; keeps the script's exit status whatever
# fails here (under errexit a failing command in the EXIT trap would otherwise turn it to 1).
e2e_cleanup() {
  local rc=$? p
  set +e
  for p in "${E2E_PIDS[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${E2E_PIDS[@]}"; do
    e2e_poll 20 e2e_gone "$p" || kill -KILL "$p" 2>/dev/null
  done
  [ -n "$E2E_DIR" ] && rm -rf "$E2E_DIR"
  exit "$rc"
}

# Succeeds once process $1 has ended.
e2e_gone() { ! kill -0 "$1" 2>/dev/null; }

# Has the EXIT trap end process $1 (a helper started in the background).
e2e_track() { E2E_PIDS+=("$1"); }

# A fresh temporary folder in $E2E_DIR holding PROGRAM as ./marlune, removed on exit.
e2e_setup() {
  local program=${1:-}
  if [ -z "$program" ] || [ ! -x "$program" ]; then
    e2e_fail "usage: $0 PROGRAM (got [$program])"
  fi
  e2e_require xdotool
  E2E_DIR=$(mktemp -d)
  trap e2e_cleanup EXIT
  cp "$program" "$E2E_DIR/marlune"
  E2E_LOG="$E2E_DIR/out.log"
  # Text rescued when a test's X server goes first lands here, not in the user's state folder.
  export XDG_STATE_HOME="$E2E_DIR/state"
}

# The first visible window of the program whose title matches the regular expression $1, or
# nothing. --all makes xdotool require both the pid and the name (by default it takes either,
# and would also return the program's "Qt Selection Owner" window).
e2e_window() {
  xdotool search --all --onlyvisible --pid "$E2E_PID" --name "$1" 2>/dev/null | head -n1 || true
}

# Succeeds while the program shows a window whose title matches $1.
e2e_shown() { [ -n "$(e2e_window "$1")" ]; }
e2e_hidden() { ! e2e_shown "$1"; }

# Starts ./marlune ARGS... in $E2E_DIR, without MARLUNE_HOME and QT_QPA_PLATFORM, and waits
# for its main window: sets $E2E_PID and $E2E_WID.
e2e_start() { e2e_start_program ./marlune "$@"; }

e2e_title() { xdotool getwindowname "$E2E_WID" 2>/dev/null || true; }

# Fails unless the main window's title is exactly $1 now.
e2e_check_title() {
  local title
  title=$(e2e_title)
  [ "$title" = "$1" ] || e2e_fail "title was [$title], expected [$1]"
}

# Waits until the main window's title is exactly $1.
e2e_wait_title() {
  e2e_poll 100 e2e_title_is "$1" || e2e_check_title "$1"
}
e2e_title_is() { [ "$(e2e_title)" = "$1" ]; }

# Gives the main window the keyboard focus.
e2e_focus() {
  xdotool windowfocus --sync "$E2E_WID" || e2e_fail "could not focus window $E2E_WID"
}

# Waits until FILE holds exactly the bytes $2 (pass them as $'...\r\n').
e2e_wait_file() {
  e2e_poll 50 e2e_file_is "$1" "$2" && return 0
  echo "$1 holds:"
  od -c "$1" || true
  echo "expected:"
  printf '%s' "$2" | od -c
  e2e_fail "the file does not hold the expected text"
}
e2e_file_is() { [ -f "$1" ] && [ "$(od -c <"$1")" = "$(printf '%s' "$2" | od -c)" ]; }

# Waits for the program to end, which must be with status 0.
e2e_wait_exit() {
  e2e_poll 100 e2e_gone "$E2E_PID" || e2e_fail "${1:-the program did not end}"
  wait "$E2E_PID" || e2e_fail "the program exited with an error"
}

# Ctrl+Q in the focused main window ends the program.
e2e_quit() {
  xdotool key --clearmodifiers ctrl+q
  e2e_wait_exit "Ctrl+Q did not end the program"
}

# Waits until the program shows a window whose title matches $1 and gives it the keyboard focus.
e2e_wait_dialog() {
  e2e_poll 100 e2e_shown "$1" || e2e_fail "no window titled [$1] appeared"
  xdotool windowfocus --sync "$(e2e_window "$1")" || e2e_fail "could not focus [$1]"
}

# Starts PROGRAM ARGS... as it stands (an installed copy, say), in $E2E_DIR, with the caller's
# environment but MARLUNE_HOME and QT_QPA_PLATFORM, and waits for its main window as e2e_start.
e2e_start_program() {
  [ -n "${DISPLAY:-}" ] || e2e_fail "no DISPLAY: run through ./test"
  local program=$1
  shift
  (cd "$E2E_DIR" && unset MARLUNE_HOME QT_QPA_PLATFORM && exec "$program" "$@") >"$E2E_LOG" 2>&1 &
  E2E_PID=$!
  E2E_PIDS=("$E2E_PID" "${E2E_PIDS[@]}")
  local i
  for ((i = 0; i < 100; i++)); do
    E2E_WID=$(e2e_window "$E2E_MAIN_TITLE")
    [ -n "$E2E_WID" ] && return 0
    e2e_gone "$E2E_PID" && e2e_fail "the program ended before showing its window"
    sleep 0.1
  done
  e2e_fail "no window appeared"
}

# Starts an X server of the script's own and points DISPLAY at it: for a test that brings a
# window manager or ends the server. Its pid is in $E2E_XVFB_PID; the EXIT trap ends it.
E2E_XVFB_PID=""
e2e_own_display() {
  e2e_require Xvfb
  local displayfile="$E2E_DIR/display.$RANDOM"
  Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$displayfile" 2>/dev/null &
  E2E_XVFB_PID=$!
  e2e_track "$E2E_XVFB_PID"
  e2e_poll 100 test -s "$displayfile" || e2e_fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$displayfile")"
}
