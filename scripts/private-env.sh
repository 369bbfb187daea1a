#!/usr/bin/env bash
# An environment of its own for the program, GIO and every helper they start, so that nothing
# of the caller's desktop reaches them and nothing they write reaches the caller's: HOME in a
# folder of its own, each XDG base folder at its usual place under it, the runtime folder open
# to its owner alone, the system's data and config folders, no desktop named, and no session
# bus (its address points nowhere, so no library starts one either).
#   scripts/private-env.sh COMMAND...   runs COMMAND in a new one, removed afterwards
#   source scripts/private-env.sh; private_env ROOT   sets one up in ROOT (home/, runtime/)

private_env() {
  local root=$1
  mkdir -p "$root/home/.config" "$root/home/.local/share" "$root/home/.local/state" \
    "$root/home/.cache"
  mkdir -p -m 700 "$root/runtime"
  export HOME="$root/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
  export XDG_STATE_HOME="$HOME/.local/state" XDG_CACHE_HOME="$HOME/.cache"
  export XDG_RUNTIME_DIR="$root/runtime"
  export XDG_DATA_DIRS=/usr/local/share:/usr/share XDG_CONFIG_DIRS=/etc/xdg
  unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION
  export DBUS_SESSION_BUS_ADDRESS=disabled:
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  [ $# -gt 0 ] || { echo "usage: $0 COMMAND..." >&2; exit 2; }
  root=$(mktemp -d)
  trap 'rm -rf "$root"' EXIT
  private_env "$root"
  "$@"
fi
