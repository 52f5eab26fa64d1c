#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and uses what was installed, and
# nothing of the build tree: the command line against a generated catalogue,
# the stand-in host started by the bus from the installed service file (also
# of an install under another prefix than the configured one), and
# the desktop entry, metainfo, manual pages and completion as a desktop and
# distribution check them.
# Arguments: BUILD_DIR INSTALL_PREFIX GENCATALOGUE
set -euo pipefail
BUILD_DIR="$1" PREFIX="$2" GENCATALOGUE="$3"
APP_ID=org.zemlisto.ZEMlisto

WORK="$(mktemp -d)"
BUS_PID=""
cleanup() {
    if [ -n "$BUS_PID" ]; then
        # a host the bus started must not outlive the test
        dbus-send --session --dest=CATraxx.DataServer /CATraxx/DataServer CATraxx.IDataServer.Quit 2>/dev/null || true
        kill "$BUS_PID" 2>/dev/null || true
    fi
    if [ -n "${KEEP_WORK:-}" ]; then echo "kept $WORK"; else rm -rf "$WORK" 2>/dev/null || true; fi
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
check() { local what="$1"; shift; "$@" || fail "$what"; echo "ok: $what"; }

# The test's own home, settings and documents, as every test here keeps them.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share"
export XDG_DOCUMENTS_DIR="$WORK/home/Documents" ZEM_REGISTRY="$WORK/home/HKEY_CURRENT_USER.reg"
mkdir -p "$HOME/Documents"
unset ZEM_JETREAD ZEMLISTO_WEB_BASE

DEST="$WORK/dest"
DESTDIR="$DEST" cmake --install "$BUILD_DIR" >/dev/null
ROOT="$DEST$PREFIX"
BIN="$ROOT/bin"

# -- layout
for f in bin/ZEMlisto bin/zemlisto-run bin/catraxx-dataserver libexec/zemlisto/zem-jetread; do
    check "$f is installed and executable" test -x "$ROOT/$f"
done
for f in share/applications/$APP_ID.desktop share/metainfo/$APP_ID.metainfo.xml \
         share/icons/hicolor/scalable/apps/$APP_ID.svg share/icons/hicolor/48x48/apps/$APP_ID.png \
         share/man/man1/zemlisto-run.1.gz share/man/man1/catraxx-dataserver.1.gz \
         share/bash-completion/completions/zemlisto-run share/zemlisto/manual/index.html \
         share/dbus-1/services/CATraxx.DataServer.service share/dbus-1/interfaces/CATraxx.IDataServer.xml \
         share/doc/zemlisto/copyright; do
    check "$f is installed" test -s "$ROOT/$f"
done

# -- validators of the desktop and of software centres
check "desktop entry is valid" desktop-file-validate "$ROOT/share/applications/$APP_ID.desktop"
check "metainfo is valid" appstreamcli validate --no-net "$ROOT/share/metainfo/$APP_ID.metainfo.xml"
for page in zemlisto-run catraxx-dataserver; do
    check "manual page $page renders without warnings" \
        bash -c "out=\$(MANWIDTH=80 man --warnings -l '$ROOT/share/man/man1/$page.1.gz' 2>&1 >/dev/null); [ -z \"\$out\" ] || { echo \"\$out\"; false; }"
done
completions="$(bash -c "source '$ROOT/share/bash-completion/completions/zemlisto-run'
    COMP_WORDS=(zemlisto-run --action selected-); COMP_CWORD=2; _zemlisto_run; echo \"\${COMPREPLY[*]}\"")"
check "completion offers the actions" test "$completions" = "selected-albums selected-playlists"

# -- versions
version="$(sed -n 's/^project(ZEMlisto VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")"
check "zemlisto-run --version" test "$("$BIN/zemlisto-run" --version)" = "zemlisto-run $version"
check "catraxx-dataserver --version" test "$("$BIN/catraxx-dataserver" --version)" = "catraxx-dataserver $version"

# A catalogue whose albums lie below the host's audio folder.
mkdir -p "$WORK/out"
"$GENCATALOGUE" --seed 7 --albums 6 --playlists 3 --audio-dir "$WORK/music" --out "$WORK/cat.mdb" >/dev/null

# -- the stand-in host started on demand from the installed service file
service="$ROOT/share/dbus-1/services/CATraxx.DataServer.service"
exec_line="$(sed -n 's/^Exec=//p' "$service")"
check "the service starts the installed stand-in" test "${exec_line%% *}" = "$PREFIX/bin/catraxx-dataserver"
# The bus of this test reads the installed file with its program moved into DESTDIR.
mkdir -p "$WORK/services"
sed "s|^Exec=$PREFIX/|Exec=$ROOT/|" "$service" > "$WORK/services/CATraxx.DataServer.service"
cat > "$WORK/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$WORK</listen>
  <servicedir>$WORK/services</servicedir>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
dbus-daemon --config-file="$WORK/bus.conf" --nofork --print-address=1 > "$WORK/bus.address" 2>/dev/null &
BUS_PID=$!
for _ in $(seq 400); do [ -s "$WORK/bus.address" ] && break; sleep 0.05; done
DBUS_SESSION_BUS_ADDRESS="$(head -1 "$WORK/bus.address")"
export DBUS_SESSION_BUS_ADDRESS
[ -n "$DBUS_SESSION_BUS_ADDRESS" ] || fail "the private bus did not start"
owner() { dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner string:CATraxx.DataServer | grep -q "boolean true"; }

# The host writes its audio folder setting, which the command line below reads,
# and remembers the catalogue it serves; started on demand it serves it again.
"$BIN/catraxx-dataserver" --database "$WORK/cat.mdb" --audio-folder "$WORK/music" >/dev/null &
host=$!
for _ in $(seq 400); do owner && break; sleep 0.05; done
owner || fail "the stand-in host did not take its bus name"
dbus-send --session --print-reply --dest=CATraxx.DataServer /CATraxx/DataServer CATraxx.IDataServer.Quit >/dev/null
wait "$host"
no_owner() { ! owner; }
check "no host runs before the call" no_owner

# -- the command line on a generated catalogue, with the installed reader
rows="$("$BIN/zemlisto-run" --database "$WORK/cat.mdb" --action all-albums --folder "$WORK/out" --name all \
        --path absolute --overwrite)" || fail "zemlisto-run ended with $?: $rows"
# At least $2 lines of the playlist name existing audio files (the catalogue
# also holds tracks without a file, as real ones do).
lists_existing_files() {
    local n=0 line
    while IFS= read -r line; do
        line="${line#$'\xef\xbb\xbf'}"; line="${line%$'\r'}"
        [ -f "$line" ] && n=$((n + 1))
    done < "$1"
    [ "$n" -ge "$2" ] || { echo "$n audio files named in $1"; false; }
}
check "the playlist lists existing audio files" lists_existing_files "$WORK/out/all.m3u" 7
mv "$ROOT/libexec/zemlisto/zem-jetread" "$WORK/zem-jetread.moved"
check "without its installed reader the program does not fall back on the build tree" \
    bash -c "! '$BIN/zemlisto-run' --database '$WORK/cat.mdb' --counts-only >/dev/null 2>&1"
mv "$WORK/zem-jetread.moved" "$ROOT/libexec/zemlisto/zem-jetread"

# -- the stand-in host started on demand
reply="$(dbus-send --session --print-reply --reply-timeout=60000 --dest=CATraxx.DataServer /CATraxx/DataServer \
         CATraxx.IDataServer.GenerateM3UPlaylist int32:1 string:"$WORK/list1.m3u")" || fail "GenerateM3UPlaylist: $reply"
check "the call started a host" owner
pid="$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetConnectionUnixProcessID \
       string:CATraxx.DataServer | sed -n 's/.*uint32 //p')"
check "the started host is the installed one" test "$(readlink "/proc/$pid/exe")" = "$BIN/catraxx-dataserver"
check "the started host serves the catalogue it served last" \
    bash -c "dbus-send --session --print-reply --dest=CATraxx.DataServer /CATraxx/DataServer org.freedesktop.DBus.Properties.Get \
             string:CATraxx.IDataServer string:Database | grep -qF '$WORK/cat.mdb'"
check "the started host wrote the playlist" lists_existing_files "$WORK/list1.m3u" 1
dbus-send --session --print-reply --dest=CATraxx.DataServer /CATraxx/DataServer CATraxx.IDataServer.Quit >/dev/null
for _ in $(seq 400); do no_owner && break; sleep 0.05; done

# -- installed under another prefix than the configured one, as the README offers
# The service file names the program under the prefix of the install, also
# when staged in a DESTDIR, and the bus starts it with the file as installed.
OTHER="$WORK/other-prefix"
cmake --install "$BUILD_DIR" --prefix "$OTHER" >/dev/null
STAGED="$WORK/staged"
DESTDIR="$STAGED" cmake --install "$BUILD_DIR" --prefix /opt/zemlisto-test >/dev/null
service_program() { sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$1/share/dbus-1/services/CATraxx.DataServer.service"; }
check "the service of a --prefix install names its stand-in" test "$(service_program "$OTHER")" = "$OTHER/bin/catraxx-dataserver"
check "the service of a staged --prefix install names the prefix" \
    test "$(service_program "$STAGED/opt/zemlisto-test")" = /opt/zemlisto-test/bin/catraxx-dataserver
check "the staged stand-in is installed" test -x "$STAGED/opt/zemlisto-test/bin/catraxx-dataserver"
cp "$OTHER/share/dbus-1/services/CATraxx.DataServer.service" "$WORK/services/CATraxx.DataServer.service"
dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.ReloadConfig >/dev/null
reply="$(dbus-send --session --print-reply --reply-timeout=60000 --dest=CATraxx.DataServer /CATraxx/DataServer \
         org.freedesktop.DBus.Properties.Get string:CATraxx.IDataServer string:Version)" || fail "activation: $reply"
pid="$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetConnectionUnixProcessID \
       string:CATraxx.DataServer | sed -n 's/.*uint32 //p')"
check "the bus starts the stand-in of the --prefix install" test "$(readlink "/proc/$pid/exe")" = "$OTHER/bin/catraxx-dataserver"
dbus-send --session --print-reply --dest=CATraxx.DataServer /CATraxx/DataServer CATraxx.IDataServer.Quit >/dev/null
for _ in $(seq 400); do no_owner && break; sleep 0.05; done
echo "all installed-program checks passed"
exit 0
