#!/usr/bin/env bash
# Installs the Debian packages Marlune needs to build, run and test, when any is missing.
# Run by ./run and ./test; `scripts/deps.sh ci` adds what the CI checks need (.ci/run).
# The lists of packages live here.
set -euo pipefail

MARLUNE_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-qpa-plugins qt6-translations-l10n qt6-websockets-dev
  libicu-dev libglib2.0-dev libxdo-dev libx11-dev libfontconfig-dev
  fonts-ipafont-gothic fonts-dejavu-core fonts-noto-cjk fonts-noto-color-emoji
  xvfb xdotool x11-utils xclip
  desktop-file-utils appstream openbox
  qt6-wayland weston
  fcitx5 fcitx5-anthy fcitx5-frontend-qt6 dbus-daemon dbus-bin
  chromium
  locales
)

# The sanitizer build and the fuzz targets (clang, libFuzzer and its runtime), the format check,
# the manual page's check.
MARLUNE_CI_PACKAGES=(
  clang libfuzzer-14-dev libclang-rt-14-dev clang-format
  groff-base man-db
)

wanted=("${MARLUNE_PACKAGES[@]}")
if [ "${1:-}" = ci ]; then
  wanted+=("${MARLUNE_CI_PACKAGES[@]}")
fi

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Another install on the machine (a second checkout's build) holds apt's locks for a while:
  # wait for it rather than fail. Our own installs wait in turn on a lock file of their own.
  exec 9>>"${TMPDIR:-/tmp}/marlune-deps.lock"
  flock -w 900 9 || true
  lock=(-o DPkg::Lock::Timeout=900)
  "${sudo[@]}" apt-get "${lock[@]}" update -q
  "${sudo[@]}" apt-get "${lock[@]}" install -y -q --no-install-recommends "${missing[@]}"
fi

# The end-to-end tests also run in the users' own locale, which a fresh machine may lack.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  echo "Making the locale ja_JP.UTF-8"
  "${sudo[@]}" localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
