#!/usr/bin/env bash
# Installs what is missing, builds ZEMlisto, makes the sample catalogue with a
# folder of small sample audio files, starts a private session bus with the
# stand-in host serving that catalogue (three albums selected) and opens
# ZEMlisto on it. Without a display the same job runs through zemlisto-run.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
DEMO="${ZEM_DEMO_DIR:-$BUILD_DIR/demo}"

bash "$ROOT/scripts/deps.sh"
bash "$ROOT/scripts/build.sh"

mkdir -p "$DEMO"
if [ ! -f "$DEMO/sample.mdb" ]; then
  "$BUILD_DIR/tools/jet/zem-gencatalogue" --seed 1 --albums 20 --playlists 5 \
      --audio-dir "$DEMO/music" --out "$DEMO/sample.mdb"
fi
# The demo keeps its settings apart from the user's own.
export ZEM_REGISTRY="$DEMO/HKEY_CURRENT_USER.reg"
export DEMO BUILD_DIR

exec dbus-run-session -- bash -c '
  set -euo pipefail
  "$BUILD_DIR/bin/catraxx-dataserver" --database "$DEMO/sample.mdb" --selected "Album,1,2,3" \
      --audio-folder "$DEMO/music" --image-folder "$DEMO/music" --editor xdg-open &
  HOST=$!
  trap "kill $HOST 2>/dev/null || true" EXIT
  for _ in $(seq 50); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:CATraxx.DataServer 2>/dev/null | grep -q "boolean true" && break
    sleep 0.1
  done
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$BUILD_DIR/bin/ZEMlisto"
  else
    OUT="$DEMO/playlists"
    mkdir -p "$OUT"
    echo "No display found: running the same job with zemlisto-run."
    echo "== selected albums, one playlist with the audio files copied beside it"
    "$BUILD_DIR/bin/zemlisto-run" --action selected-albums --folder "$OUT" --name selected-albums \
        --path relative --overwrite || true
    echo "== all catalogue playlists, full paths"
    "$BUILD_DIR/bin/zemlisto-run" --action all-playlists --folder "$OUT" --name all-playlists \
        --path absolute --overwrite || true
    echo "== every album, one playlist in each album folder"
    "$BUILD_DIR/bin/zemlisto-run" --action all-albums --album-folders --path absolute || true
    echo
    echo "Playlists written to $OUT (and one per album below $DEMO/music)."
  fi
'
