# Shared steps of the end-to-end scripts; source it after `set -euo pipefail`:
#   source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
#   e2e_setup "$1"       # copy the program into a fresh folder, $E2E_DIR, with a private
#                        # HOME, XDG folders and no session bus (e2e_private_env)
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

# How long a wait for a condition may take, in seconds: long enough for a machine busy with
# other work (a condition that holds ends the wait at once; one that never holds is a fault).
E2E_DEADLINE=${E2E_DEADLINE:-60}

# Runs "$@" every tenth of a second until it succeeds; returns 1 once SECONDS have passed.
e2e_poll() {
  local seconds=$1 start=$SECONDS
  shift
  while :; do
    "$@" && return 0
    ((SECONDS - start < seconds)) || return 1
    sleep 0.1
  done
}

# Ends the tracked processes and removes $E2E_DIR; keeps the script's exit status whatever
# fails here (under errexit a failing command in the EXIT trap would otherwise turn it to 1).
e2e_cleanup() {
  local rc=$? p
  set +e
  for p in "${E2E_PIDS[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${E2E_PIDS[@]}"; do
    e2e_poll 10 e2e_gone "$p" || kill -KILL "$p" 2>/dev/null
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
  e2e_private_env
}

# Gives the program, GIO and every helper the script starts an environment of their own, so
# that nothing of the caller's desktop reaches them and nothing they write reaches the
# caller's: HOME is $E2E_HOME, each XDG base folder at its usual place under it (so a script may
# unset one and get the same folder), the runtime folder open to its owner alone, the system's
# data and config folders, no desktop named, and no session bus (its address points nowhere,
# so no library starts one either). A script that needs a bus starts one and exports its address.
# It is private_env of scripts/private-env.sh, which the benchmarks run in too.
E2E_HOME=""
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/private-env.sh"
e2e_private_env() {
  private_env "$E2E_DIR"
  E2E_HOME="$HOME"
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
  e2e_poll "$E2E_DEADLINE" e2e_title_is "$1" || e2e_check_title "$1"
}
e2e_title_is() { [ "$(e2e_title)" = "$1" ]; }

# Gives the main window the keyboard focus.
e2e_focus() {
  xdotool windowfocus --sync "$E2E_WID" || e2e_fail "could not focus window $E2E_WID"
}

# Waits until FILE holds exactly the bytes $2 (pass them as $'...\r\n').
e2e_wait_file() {
  e2e_poll "$E2E_DEADLINE" e2e_file_is "$1" "$2" && return 0
  echo "$1 holds:"
  od -c "$1" || true
  echo "expected:"
  printf '%s' "$2" | od -c
  e2e_fail "the file does not hold the expected text"
}
e2e_file_is() { [ -f "$1" ] && [ "$(od -c <"$1")" = "$(printf '%s' "$2" | od -c)" ]; }

# Waits for the program to end, which must be with status 0.
e2e_wait_exit() {
  e2e_poll "$E2E_DEADLINE" e2e_gone "$E2E_PID" || e2e_fail "${1:-the program did not end}"
  wait "$E2E_PID" || e2e_fail "the program exited with an error"
}

# Ctrl+Q in the focused main window ends the program.
e2e_quit() {
  xdotool key --clearmodifiers ctrl+q
  e2e_wait_exit "Ctrl+Q did not end the program"
}

# Waits until the program shows a window whose title matches $1 and gives it the keyboard focus.
e2e_wait_dialog() {
  e2e_poll "$E2E_DEADLINE" e2e_shown "$1" || e2e_fail "no window titled [$1] appeared within $E2E_DEADLINE s"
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
  e2e_poll "$E2E_DEADLINE" e2e_main_window_found ||
    e2e_fail "no main window appeared within $E2E_DEADLINE s (the program runs; the X server did not show its window)"
}

# Sets $E2E_WID once the main window is shown; fails the script when the program has ended.
e2e_main_window_found() {
  E2E_WID=$(e2e_window "$E2E_MAIN_TITLE")
  [ -n "$E2E_WID" ] && return 0
  e2e_gone "$E2E_PID" && e2e_fail "the program ended before showing its window"
  return 1
}

# The number of the program's windows that are shown: the main window, and a menu or a dialog
# while one is open.
e2e_shown_count() {
  xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null | wc -l
}
e2e_shown_count_is() { [ "$(e2e_shown_count)" -eq "$1" ]; }

# Waits until a menu (any window of the program beside the main one) is shown, after the key
# or click that opens it.
e2e_wait_menu() {
  e2e_poll "$E2E_DEADLINE" e2e_shown_count_is 2 ||
    e2e_fail "${1:-the menu} did not appear within $E2E_DEADLINE s (the X server shows $(e2e_shown_count) windows of the program)"
}

# Waits until the program shows its main window alone: the menu has closed.
e2e_wait_menu_closed() {
  e2e_poll "$E2E_DEADLINE" e2e_shown_count_is 1 || e2e_fail "${1:-the menu} did not close"
}

# Starts an X server of the script's own and points DISPLAY at it: for a test that brings a
# window manager, needs focus and keys of its own or ends the server. Its pid is in
# $E2E_XVFB_PID; the EXIT trap ends it. Servers started at the same time elsewhere on the
# machine can end up on the display number it tells: its screen has a width of its own, and
# the server on that display must show it.
E2E_XVFB_PID=""
e2e_own_display() {
  e2e_require Xvfb
  local attempt displayfile width=$((1280 + RANDOM % 64)) start
  for attempt in 1 2 3 4 5; do
    displayfile="$E2E_DIR/display.$RANDOM"
    # -noreset: a server that reset when a client left would turn the next one away meanwhile.
    Xvfb -displayfd 1 -screen 0 "${width}x1024x24" -nolisten tcp -noreset >"$displayfile" 2>/dev/null &
    E2E_XVFB_PID=$!
    e2e_track "$E2E_XVFB_PID"
    e2e_poll "$E2E_DEADLINE" test -s "$displayfile" ||
      e2e_fail "Xvfb did not tell its display within $E2E_DEADLINE s"
    export DISPLAY=":$(head -n1 "$displayfile")"
    start=$SECONDS
    while ! e2e_gone "$E2E_XVFB_PID" && ((SECONDS - start < E2E_DEADLINE)); do
      [ "$(xdotool getdisplaygeometry 2>/dev/null | cut -d' ' -f1)" = "$width" ] && return 0
      sleep 0.1
    done
    kill "$E2E_XVFB_PID" 2>/dev/null || true
  done
  e2e_fail "no X server of the test's own answered on its display (the window system)"
}
