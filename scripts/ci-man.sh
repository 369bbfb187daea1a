#!/usr/bin/env bash
# The manual page: `cmake --install` places it in English and in Japanese, groff formats both
# without a warning, and man finds and shows each in its locale without one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh ci
build=build-man
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

# Only the manual's files are installed: the build needs configuring, not compiling.
cmake -S . -B "$build" -G "Unix Makefiles" -DBUILD_TESTING=OFF >/dev/null
cmake --install "$build" --prefix "$prefix" --component man >/dev/null

failed=0
fail() {
  echo "man: $*"
  failed=1
}

# Each page, the locale it is read in, and a heading it must show.
pages=(
  "share/man/man1/marlune.1:C.UTF-8:NAME"
  "share/man/ja/man1/marlune.1:ja_JP.UTF-8:名前"
)
for entry in "${pages[@]}"; do
  IFS=: read -r page locale heading <<<"$entry"
  file="$prefix/$page"
  if [ ! -f "$file" ]; then
    fail "not installed: $page"
    continue
  fi
  # -k: the page's coding line says UTF-8; -ww: every warning.
  out=$(groff -k -man -ww -z -Tutf8 "$file" 2>&1) || fail "groff failed on $page"
  [ -z "$out" ] || fail "groff warns on $page:"$'\n'"$out"
  out=$(LC_ALL=$locale MANWIDTH=80 man -l "$file" 2>&1 >/dev/null) || fail "man -l failed on $page"
  [ -z "$out" ] || fail "man -l warns on $page under $locale:"$'\n'"$out"
  # Found by name, as a user asks for it: the Japanese page under the Japanese locale.
  shown=$(LC_ALL=$locale MANPATH="$prefix/share/man" MANWIDTH=80 man marlune 2>&1) ||
    fail "man marlune found no page under $locale"
  grep -q "^$heading" <<<"$shown" || fail "man marlune under $locale did not show $page"
done
[ "$failed" -eq 0 ] || exit 1
echo "man: both pages install and format without warnings"
