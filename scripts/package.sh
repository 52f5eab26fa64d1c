#!/usr/bin/env bash
# Builds the Debian package zemlisto_<version>_<arch>.deb in the repository's
# folder (Release build in ./build-deb, or $BUILD_DIR, installed below /usr).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-deb}"
bash "$ROOT/scripts/deps.sh"
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr ${CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
cp "$BUILD_DIR"/zemlisto_*.deb "$ROOT/"
ls "$ROOT"/zemlisto_*.deb
