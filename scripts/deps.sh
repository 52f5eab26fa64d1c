#!/usr/bin/env bash
# Installs the Debian 12 packages ZEMlisto needs to build, run and test.
# Runs apt-get only when something is missing (needs root then).
set -euo pipefail
PACKAGES=(g++ cmake make pkg-config qt6-base-dev libqt6dbus6 qt6-base-dev-tools
          mdbtools mdbtools-dev libsqlite3-dev zlib1g-dev libgtest-dev libgmock-dev
          dbus dbus-daemon fonts-dejavu-core python3
          scdoc librsvg2-bin desktop-file-utils appstream dpkg-dev file libtotem-plparser-dev
          wine64 mpd mpc mpv sox vlc-bin vlc-plugin-base audacious dosfstools mtools ffmpeg exfat-fuse exfatprogs rsync)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
