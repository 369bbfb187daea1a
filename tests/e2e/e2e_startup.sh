#!/usr/bin/env bash
# The real program under X: it starts titled " Marlune     New File", Ctrl+Q ends it, and it
# leaves Data.ini beside itself.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_setup "${1:-}"

e2e_start
e2e_check_title " Marlune     New File"

e2e_focus
e2e_quit

[ -f "$E2E_DIR/Data.ini" ] || { ls -la "$E2E_DIR"; e2e_fail "no Data.ini beside the program"; }
grep -q '^windowstate=0' "$E2E_DIR/Data.ini" || {
  cat "$E2E_DIR/Data.ini"
  e2e_fail "Data.ini lacks windowstate"
}
echo "e2e startup: ok"
