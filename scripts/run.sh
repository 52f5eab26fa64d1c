#!/usr/bin/env bash
# Installs what is missing, builds ZEMlisto and starts it.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
bash "$ROOT/scripts/deps.sh"
bash "$ROOT/scripts/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are empty): ZEMlisto is a desktop program." >&2
  exit 1
fi
exec "$BUILD_DIR/bin/ZEMlisto"
