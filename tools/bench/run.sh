#!/usr/bin/env bash
# Times the processing run of zemlisto-run on generated catalogues against
# the cost of reading the same tables with mdbtools (and of copying the same
# audio files with cp), and the window's run against zemlisto-run's (run 5:
# ZEMlisto's window, offscreen, its Start button clicked; target: within 1.5x
# run 2 plus a second), and keeps the figures in a CSV file.
#
#   bash tools/bench/run.sh [--sizes "1000 10000 50000"] [--tracks N] [--playlists N] [--mapped]
#                           [--formats "extm3u m3u8 pls xspf"] [--build DIR] [--data DIR] [--results DIR]
#                           [--sync-sizes "1000"] [--sync-kb N] [--sync-only]
#
# Device sync (zemlisto-run --sync) on catalogues of --sync-sizes albums whose
# audio files are --sync-kb KB each (default 64): a first sync against
# rsync -r of the same files into the same kind of folder (target: 1.2x), a
# second sync with nothing changed against the first (target: 0.1x), and a
# sync converting 20 albums of real MP3s to Opus, its CPU time over its wall
# time (target: near the number of cores). --sync-only times only these.
#
# --formats times run 2 again in each playlist format named (run "2-FORMAT")
# and gives its cost next to plain M3U's (run "2-m3u"), each writing new files.
# --tracks and --playlists give catalogues of another shape: about N tracks
# an album, N playlists in all. --mapped also times runs 2 to 4 on the same
# catalogue written with "D:\Music" paths and a rule mapping them to the
# audio folder. Selection runs (1, 10 and 200 albums, 10 playlists) are timed
# twice on the unchanged file, against the start-up floor. Generated
# catalogues are kept in the data folder and reused. Everything runs on a
# private session bus with its own home folder and registry hive.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
sizes="1000 10000 50000"
build="$repo/build-bench"
data="${XDG_CACHE_HOME:-$HOME/.cache}/zemlisto-bench"
results="$repo/bench-results"
seed=1
tracks=""
playlists=""
mapped=""
formats=""
sync_sizes="1000"
sync_kb=64
sync_only=""

usage() {
    sed -n '2,27p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
    exit "$1"
}
while [ $# -gt 0 ]; do
    case "$1" in
        --sizes) sizes=$2; shift 2 ;;
        --tracks) tracks=$2; shift 2 ;;
        --playlists) playlists=$2; shift 2 ;;
        --mapped) mapped=1; shift ;;
        --formats) formats=$2; shift 2 ;;
        --sync-sizes) sync_sizes=$2; shift 2 ;;
        --sync-kb) sync_kb=$2; shift 2 ;;
        --sync-only) sync_only=1; shift ;;
        --build) build=$2; shift 2 ;;
        --data) data=$2; shift 2 ;;
        --results) results=$2; shift 2 ;;
        -h|--help) usage 0 ;;
        *) echo "unknown argument: $1" >&2; usage 2 >&2 ;;
    esac
done
for tool in mdb-export dbus-daemon dbus-send /usr/bin/time rsync ffmpeg python3; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (packages mdbtools, dbus, time, rsync, ffmpeg, python3)" >&2; exit 2; }
done

# ---- build ----------------------------------------------------------------
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j2 --target zemlisto-run catraxx-dataserver zem-gencatalogue zem-jetread zem-bench-buscalls \
    zem-bench-window >/dev/null
run_bin="$build/bin/zemlisto-run"
buscalls_bin="$build/tools/bench/zem-bench-buscalls"
window_bin="$build/tools/bench/zem-bench-window"
host_bin="$build/bin/catraxx-dataserver"
gen_bin="$build/tools/jet/zem-gencatalogue"
reader_bin=$(ls "$build/bin/zem-jetread" "$build/dao/zem-jetread" 2>/dev/null | head -1 || true)

# ---- a private world --------------------------------------------------------
mkdir -p "$data" "$results"
work=$(mktemp -d "${TMPDIR:-/tmp}/zemlisto-bench.XXXXXX")
bus_pid=""
host_pid=""
cleanup() {
    [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null || true
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_DOCUMENTS_DIR="$work/home/Documents"
export XDG_RUNTIME_DIR="$work/runtime" ZEM_REGISTRY="$work/home/registry.reg" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME/Documents" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 3>"$work/bus.address" 4>"$work/bus.pid"
bus_pid=$(cat "$work/bus.pid")
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus.address")

# ---- helpers --------------------------------------------------------------
# measure OUTFILE CMD...: runs CMD, leaves "seconds maxrss-kB" in $last_time/$last_kb.
measure() {
    local out=$1; shift
    # Dirty pages an earlier step left would be written out during this one.
    sync
    # The clock is read around the command, to the millisecond: time(1)'s
    # own figure has 10 ms steps, too coarse for the small catalogue's runs.
    local start end
    start=$(date +%s%N)
    if ! /usr/bin/time -f '%M' -o "$work/time" "$@" >"$out" 2>"$work/stderr"; then
        echo "failed: $*" >&2; cat "$work/stderr" >&2; exit 1
    fi
    end=$(date +%s%N)
    last_time=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
    read -r last_kb <"$work/time"
}

host_owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:CATraxx.DataServer 2>/dev/null | grep -q 'boolean true'
}

# start_host CATALOGUE AUDIO [SELECTION]: the stand-in host under /usr/bin/time, so its peak memory is known.
start_host() {
    /usr/bin/time -f '%e %M' -o "$work/host.time" "$host_bin" --database "$1" --audio-folder "$2" ${3:+--selected "$3"} \
        >"$work/host.log" 2>&1 &
    host_pid=$!
    for _ in $(seq 200); do host_owned && return 0; sleep 0.05; done
    echo "the stand-in host did not start:" >&2; cat "$work/host.log" >&2; exit 1
}
stop_host() {
    dbus-send --session --type=method_call --dest=CATraxx.DataServer /CATraxx/DataServer \
        CATraxx.IDataServer.Quit >/dev/null 2>&1 || kill "$host_pid" 2>/dev/null || true
    wait "$host_pid" 2>/dev/null || true
    host_pid=""
    read -r _ host_kb <"$work/host.time"
}

shape="${tracks:+-tracks$tracks}${playlists:+-playlists$playlists}"
catalogue_for() { echo "$data/catalogue-$1-seed$seed$shape.mdb"; }
audio_for() { echo "$data/audio-$1-seed$seed$shape"; }

windows_catalogue_for() { echo "$data/catalogue-$1-seed$seed$shape-windows.mdb"; }
host_folder='D:\Music'

ensure_catalogue() {
    local n=$1 file; file=$(catalogue_for "$n")
    [ -f "$file.done" ] && [ -f "$file" ] && return 0
    echo "generating $n albums into $data ..." >&2
    rm -rf "$file" "$(audio_for "$n")"
    "$gen_bin" --seed "$seed" --albums "$n" ${tracks:+--tracks "$tracks"} ${playlists:+--playlists "$playlists"} \
        --audio-dir "$(audio_for "$n")" --out "$file" >&2
    touch "$file.done"
}

# The same catalogue as the host on Windows names it: its files are those of
# the local one (written again, byte for byte the same).
ensure_windows_catalogue() {
    local n=$1 file; file=$(windows_catalogue_for "$n")
    [ -f "$file.done" ] && [ -f "$file" ] && return 0
    echo "generating $n albums with $host_folder paths into $data ..." >&2
    rm -f "$file"
    "$gen_bin" --seed "$seed" --albums "$n" ${tracks:+--tracks "$tracks"} ${playlists:+--playlists "$playlists"} \
        --audio-dir "$(audio_for "$n")" --host-folder "$host_folder" --out "$file" >&2
    touch "$file.done"
}

# The four runs. Each writes its output below $work/out-N.
run_args() {
    case $1 in
        1) echo "--counts-only" ;;
        2) echo "--action all-albums --album-folders --path absolute" ;;
        2-*) echo "--action all-albums --album-folders --path absolute --format ${1#2-}" ;;
        3) echo "--action all-albums --folder $work/out-3 --name all-albums --path relative --overwrite" ;;
        4) echo "--action all-playlists --folder $work/out-4 --name all-playlists --path absolute --overwrite" ;;
    esac
}
run_once() {  # run_once N CATALOGUE AUDIO OUTFILE [EXTRA-ARGUMENT...]
    local r=$1 db=$2 audio=$3 out=$4; shift 4
    rm -rf "$work/out-$r" && mkdir -p "$work/out-$r"
    start_host "$db" "$audio"
    # shellcheck disable=SC2046
    measure "$out" "$run_bin" $(run_args "$r") "$@"
    stop_host
}

# The tables a run reads, as the engine's reader process is asked for them
# (by the program and, for playlists, by the host).
discover_tables() {  # discover_tables N CATALOGUE AUDIO
    cat >"$work/reader-spy" <<EOF
#!/bin/sh
[ "\$1" = table ] && echo "\$3" >>"$work/tables-$1"
exec "$reader_bin" "\$@"
EOF
    chmod +x "$work/reader-spy"
    : >"$work/tables-$1"
    ZEM_JETREAD="$work/reader-spy" run_once "$1" "$2" "$3" "$work/discover.out"
    sort -u "$work/tables-$1" | tr '\n' ' '
}

export_tables() {  # export_tables CATALOGUE TABLE...
    local file=$1; shift
    for t in "$@"; do mdb-export "$file" "$t" >/dev/null; done
}
export -f export_tables

# cp of the audio files a run copies (the first file of each name) into one
# folder; catalogues name some files that are missing, as the run finds too.
copy_floor() {  # copy_floor LISTFILE
    rm -rf "$work/floor-copy" && mkdir -p "$work/floor-copy"
    measure /dev/null sh -c 'tr "\n" "\0" <"$1" | xargs -0 -r cp -n -t "$2" 2>/dev/null; exit 0' sh "$1" "$work/floor-copy"
    copy_time=$last_time
}

# Run 4's host calls on their own: every playlist exported by a fresh host,
# the first call (which has the host read the catalogue) timed apart.
bus_calls() {  # bus_calls CATALOGUE AUDIO -> "first rest calls" in $bus_times
    mdb-export -H "$1" Playlist | cut -d, -f1 >"$work/playlist-ids"
    start_host "$1" "$2"
    "$buscalls_bin" --export "$work/bus-export.m3u" <"$work/playlist-ids" >"$work/bus.out" 2>&1 ||
        { cat "$work/bus.out" >&2; exit 1; }
    stop_host
    bus_times="$(awk '$1 == "first" { f = $2 } $1 == "rest" { print f, $3, $2 }' "$work/bus.out")"
}

# Run 5: the window's run 2, the whole process timed as zemlisto-run's is.
window_run() {  # window_run CATALOGUE AUDIO
    start_host "$1" "$2"
    measure "$work/run-5.out" "$window_bin"
    stop_host
}

# A selection of COUNT records of TABLE spread over the catalogue: "Album,4,9,..".
selection_of() {  # selection_of CATALOGUE TABLE COUNT
    mdb-export -H "$1" "$2" | cut -d, -f1 | sort -n |
        awk -v n="$3" -v t="$2" '{ id[NR] = $1 } END { s = t; step = NR / n; if (step < 1) step = 1
            for (i = 0; i < n && int(1 + i * step) <= NR; i++) s = s "," id[int(1 + i * step)]; print s }'
}

# Selection runs into one folder with absolute paths; the albums' runs read
# the catalogue themselves, the playlists' through the host as the user's do.
selection_run() {  # selection_run KIND CATALOGUE AUDIO SELECTION OUTFILE
    rm -rf "$work/out-sel" && mkdir -p "$work/out-sel"
    local common=(--folder "$work/out-sel" --name chosen --path absolute --overwrite)
    if [ "$1" = albums ]; then
        start_host "$2" "$3"
        measure "$5" "$run_bin" --database "$2" --selected "$4" --action selected-albums "${common[@]}"
    else
        start_host "$2" "$3" "$4"
        measure "$5" "$run_bin" --action selected-playlists "${common[@]}"
    fi
    stop_host
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }

# ---- the benchmark --------------------------------------------------------
commit=$(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown)
dirty=$(git -C "$repo" status --porcelain -- app catalogue dao playlist 2>/dev/null | grep -q . && echo "+changes" || true)
stamp=$(date +%Y%m%d-%H%M%S)
csv="$results/bench-$stamp-$commit$dirty$shape.csv"
echo "albums,run,seconds,peak_kb,host_peak_kb,floor_seconds,ratio,file_bytes,memory_ratio,tables" >"$csv"


# ---- device sync --------------------------------------------------------------
sync_catalogue_for() { echo "$data/sync-$1-seed$seed-${sync_kb}k.mdb"; }
sync_audio_for() { echo "$data/sync-audio-$1-seed$seed-${sync_kb}k"; }

# A catalogue whose audio files (the generator writes a few bytes each) hold
# KB bytes each: a header the generator wrote, then the same random bytes.
ensure_sync_catalogue() {  # ensure_sync_catalogue N
    local n=$1 file audio; file=$(sync_catalogue_for "$n"); audio=$(sync_audio_for "$n")
    [ -f "$file.done" ] && [ -f "$file" ] && return 0
    echo "generating $n albums of ${sync_kb} KB audio files into $data ..." >&2
    rm -rf "$file" "$audio"
    "$gen_bin" --seed "$seed" --albums "$n" --audio-dir "$audio" --out "$file" >&2
    python3 - "$audio" "$((sync_kb * 1024))" <<'PY'
import os, sys
root, size = sys.argv[1], int(sys.argv[2])
block = os.urandom(size)
for folder, _, files in os.walk(root):
    for name in files:
        if name.lower().endswith(('.mp3', '.flac', '.ogg', '.m4a', '.wma', '.wav')):
            with open(os.path.join(folder, name), 'r+b') as f:
                head = f.read(64)
                f.seek(0)
                f.write(head + block[len(head):])
                f.truncate(size)
PY
    touch "$file.done"
}

# 20 albums whose every track is the same two seconds of a real MP3, for
# the conversion row.
ensure_convert_catalogue() {
    local file="$data/sync-convert-seed$seed.mdb" audio="$data/sync-convert-audio-seed$seed"
    if [ ! -f "$file.done" ] || [ ! -f "$file" ]; then
        rm -rf "$file" "$audio"
        "$gen_bin" --seed "$seed" --albums 20 --audio-dir "$audio" --out "$file" >&2
        ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:duration=2" -c:a libmp3lame "$work/tone.mp3"
        find "$audio" -type f -iname '*.mp3' -exec cp "$work/tone.mp3" {} \;
        touch "$file.done"
    fi
    convert_db=$file convert_audio=$audio
}

sync_run() {  # sync_run CATALOGUE AUDIO TARGET OUTFILE [EXTRA-ARGUMENT...]
    local db=$1 audio=$2 target=$3 out=$4; shift 4
    start_host "$db" "$audio"  # the host's audio folder, in the settings the run reads
    stop_host
    measure "$out" "$run_bin" --action all-albums --database "$db" --sync "$target" "$@"
}

sync_lines=()
sync_runs() {
    for n in $sync_sizes; do
        ensure_sync_catalogue "$n"
        local db audio files; db=$(sync_catalogue_for "$n"); audio=$(sync_audio_for "$n")
        find "$audio" -type f -print0 | xargs -0 -r cat >/dev/null
        rm -rf "$work/device" "$work/rsync-device"
        sync_run "$db" "$audio" "$work/device" "$work/sync-1.out"
        local first=$last_time first_kb=$last_kb
        grep -q "files copied" "$work/sync-1.out" || { cat "$work/sync-1.out" >&2; exit 1; }
        files=$(awk -F'\t' '/files copied/ { split($3, w, " "); print w[1] }' "$work/sync-1.out")
        # rsync -r of the same files the sync took along, into the same kind of folder.
        (cd "$audio" && find . -type f -iname '*.mp3' | sed 's|^\./||') >"$work/sync-files"
        measure /dev/null rsync -r --files-from="$work/sync-files" "$audio/" "$work/rsync-device/"
        local floor=$last_time
        sync_run "$db" "$audio" "$work/device" "$work/sync-2.out"
        local second=$last_time
        grep -q "0 files copied, 0 removed, 0 playlists written" "$work/sync-2.out" ||
            { echo "the second sync wrote something:" >&2; cat "$work/sync-2.out" >&2; exit 1; }
        printf '%-7s %-34s %9s %9s %7s %9s\n' "$n" "6 sync, first ($files files)" "$first" "$floor" \
            "$(ratio "$first" "$floor")" "$((first_kb / 1024))" | tee -a "$work/table"
        printf '%-7s %-34s %9s %9s %7s %9s\n' "$n" "7 sync again, nothing changed" "$second" "$first" \
            "$(ratio "$second" "$first")" "$((last_kb / 1024))" | tee -a "$work/table"
        echo "$n,sync-first,$first,$first_kb,,$floor,$(ratio "$first" "$floor"),,,$files files of ${sync_kb} KB" >>"$csv"
        echo "$n,sync-again,$second,$last_kb,,$first,$(ratio "$second" "$first"),,," >>"$csv"
        sync_lines+=("$(printf '%-7s first sync %s s, rsync -r %s s: x%s (target 1.2); again %s s: x%s of the first (target 0.1)' \
            "$n" "$first" "$floor" "$(ratio "$first" "$floor")" "$second" "$(ratio "$second" "$first")")")
        rm -rf "$work/device" "$work/rsync-device"
    done
    ensure_convert_catalogue
    rm -rf "$work/device"
    start_host "$convert_db" "$convert_audio"
    stop_host
    sync
    # /usr/bin/time counts the encoders too: they are children the sync waits for.
    local start end wall converted cpu cores
    start=$(date +%s%N)
    /usr/bin/time -f '%U %S' -o "$work/convert.cpu" "$run_bin" --action all-albums --database "$convert_db" \
        --sync "$work/device" --sync-plays ogg --sync-convert opus --sync-lossy-to-lossy >"$work/sync-convert.out" 2>&1 ||
        { cat "$work/sync-convert.out" >&2; exit 1; }
    end=$(date +%s%N)
    wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
    converted=$(awk -F'\t' '/files copied/ { split($3, w, " "); print w[1] }' "$work/sync-convert.out")
    cpu=$(awk '{ printf "%.3f", $1 + $2 }' "$work/convert.cpu")
    cores=$(nproc)
    printf '%-7s %-34s %9s %9s %7s\n' 20 "8 sync converting ($converted files)" "$wall" "cpu $cpu" "$(ratio "$cpu" "$wall")" |
        tee -a "$work/table"
    echo "20,sync-convert,$wall,,,$cpu,$(ratio "$cpu" "$wall"),,,$converted files to opus; cpu/wall on $cores cores" >>"$csv"
    sync_lines+=("$(printf '20      converting %s files: %s s, CPU %s s: %s cores busy of %s (target near %s)' \
        "$converted" "$wall" "$cpu" "$(ratio "$cpu" "$wall")" "$cores" "$cores")")
    rm -rf "$work/device"
}

catalogue_runs() {
smallest=$(echo "$sizes" | tr ' ' '\n' | sort -n | head -1)
for n in $sizes; do
    ensure_catalogue "$n"
    [ -n "$mapped" ] && ensure_windows_catalogue "$n"
done
mapped_lines=()
declare -A tables
bus_lines=()
for r in 1 2 3 4; do
    tables[$r]=$(discover_tables "$r" "$(catalogue_for "$smallest")" "$(audio_for "$smallest")")
done

printf '%-7s %-34s %9s %9s %7s %9s %9s\n' albums run seconds floor ratio "peak MB" "x file" | tee "$work/table"
names=("" "1 start-up to the six counts" "2 all albums, album folders, abs" "3 all albums, one folder, rel+cp" \
       "4 all playlists via host, abs+cp" "5 the window's run 2 (floor: run 2)")
window_lines=()
for n in $sizes; do
    db=$(catalogue_for "$n"); audio=$(audio_for "$n"); bytes=$(stat -c %s "$db")
    # The catalogue and the audio files are read from the page cache by every
    # contender alike, not from the disk by whichever comes first.
    cat "$db" >/dev/null
    find "$audio" -type f -print0 | xargs -0 -r cat >/dev/null
    measure /dev/null bash -c 'export_tables "$@"' _ "$db" Album Playlist
    floor_counts=$last_time
    for r in 1 2 3 4; do
        run_once "$r" "$db" "$audio" "$work/run-$r.out"
        t=$last_time; kb=$last_kb; hkb=$host_kb
        # shellcheck disable=SC2086
        measure /dev/null bash -c 'export_tables "$@"' _ "$db" ${tables[$r]}
        floor=$last_time
        case $r in
            1) floor=$floor_counts ;;
            3) find "$audio" -type f ! -name '*.m3u' ! -name '*.png' >"$work/copied"
               copy_floor "$work/copied"; floor=$(awk -v a="$floor" -v b="$copy_time" 'BEGIN { print a + b }') ;;
            4) tr -d '\r' <"$work/out-4/all-playlists.m3u" | sed '1s/^\xEF\xBB\xBF//' >"$work/copied"
               copy_floor "$work/copied"; floor=$(awk -v a="$floor" -v b="$copy_time" 'BEGIN { print a + b }') ;;
        esac
        peak=$(( kb > hkb ? kb : hkb ))
        mem=$(ratio "$((peak * 1024))" "$bytes")
        printf '%-7s %-34s %9s %9s %7s %9s %9s\n' "$n" "${names[$r]}" "$t" "$floor" "$(ratio "$t" "$floor")" \
            "$((peak / 1024))" "$mem" | tee -a "$work/table"
        echo "$n,$r,$t,$kb,$hkb,$floor,$(ratio "$t" "$floor"),$bytes,$mem,${tables[$r]% }" >>"$csv"
        [ "$r" = 2 ] && cli_time=$t
    done
    window_run "$db" "$audio"
    t=$last_time; kb=$last_kb; hkb=$host_kb; peak=$(( kb > hkb ? kb : hkb ))
    printf '%-7s %-34s %9s %9s %7s %9s %9s\n' "$n" "${names[5]}" "$t" "$cli_time" "$(ratio "$t" "$cli_time")" \
        "$((peak / 1024))" "$(ratio "$((peak * 1024))" "$bytes")" | tee -a "$work/table"
    echo "$n,5,$t,$kb,$hkb,$cli_time,$(ratio "$t" "$cli_time"),$bytes,," >>"$csv"
    window_lines+=("$(awk -v n="$n" -v w="$t" -v c="$cli_time" -v rows="$(awk '$1 == "rows" { print $2 }' "$work/run-5.out")" \
        'BEGIN { limit = 1.5 * c + 1; printf "%-7s window %.2f s (%s rows), command line %.2f s, limit %.2f s: %s", \
                 n, w, rows, c, limit, (w <= limit ? "within" : "OVER") }')")
    if [ -n "$mapped" ]; then
        for r in 2 3 4; do
            # Timed again beside the mapped run, so both find the album
            # folders' playlists the same way (written by the run before).
            run_once "$r" "$db" "$audio" "$work/local-$r.out"
            local_t=$last_time
            run_once "$r" "$(windows_catalogue_for "$n")" "$host_folder" "$work/mapped-$r.out" \
                --map "$host_folder=$audio" --no-wine-drives
            if grep -q "No path rule maps" "$work/mapped-$r.out"; then
                echo "run $r of the mapped catalogue found unmapped paths" >&2; exit 1
            fi
            mapped_lines+=("$(printf '%-7s %-34s %9s s, local %9s s, x%s' "$n" "${names[$r]}" "$last_time" "$local_t" \
                "$(ratio "$last_time" "$local_t")")")
            echo "$n,$r-mapped,$last_time,$last_kb,$host_kb,$local_t,$(ratio "$last_time" "$local_t"),$bytes,," >>"$csv"
        done
    fi
    for sel in "albums 1" "albums 10" "albums 200" "playlists 10"; do
        read -r kind count <<<"$sel"
        table=Album; [ "$kind" = playlists ] && table=Playlist
        chosen=$(selection_of "$db" "$table" "$count")
        for pass in first second; do
            selection_run "$kind" "$db" "$audio" "$chosen" "$work/run-sel.out"
            label="sel $count $kind, $pass run"
            peak=$(( last_kb > host_kb ? last_kb : host_kb ))
            printf '%-7s %-34s %9s %9s %7s %9s %9s\n' "$n" "$label" "$last_time" "$floor_counts" \
                "$(ratio "$last_time" "$floor_counts")" "$((peak / 1024))" "$(ratio "$((peak * 1024))" "$bytes")" |
                tee -a "$work/table"
            echo "$n,sel-$kind-$count-$pass,$last_time,$last_kb,$host_kb,$floor_counts,$(ratio "$last_time" "$floor_counts"),$bytes,," >>"$csv"
        done
    done
    # Each format is timed against plain M3U written the same way: every
    # playlist of the album folders removed first, so both write new files
    # (a run over files that already hold its bytes writes nothing).
    plain=""
    for f in ${formats:+m3u} $formats; do
        [ "$f" = m3u ] && [ -n "$plain" ] && continue
        find "$audio" -type f \( -name '*.m3u' -o -name '*.m3u8' -o -name '*.pls' -o -name '*.xspf' \) -delete
        # Its playlists and covers go beside the albums' audio files: they are
        # removed afterwards, so no later run copies or reads them. A cover
        # may be a second name of an older picture copy: its change time, not
        # its modification time, tells it is new.
        touch "$work/format-marker"
        run_once "2-$f" "$db" "$audio" "$work/run-2-$f.out"
        t=$last_time; kb=$last_kb
        find "$audio" -type f -cnewer "$work/format-marker" \( -name '*.xspf' -o -name '*.pls' -o -name '*.m3u8' \
            -o -name '*.jpg' -o -name '*.png' -o -name '*.gif' -o -name '*.bmp' \) -delete
        if [ "$f" = m3u ]; then
            plain=$t
            printf '%-7s %-34s %9s\n' "$n" "2 in m3u, new files (base)" "$t" | tee -a "$work/table"
            echo "$n,2-m3u,$t,$kb,,,,$bytes,,"  >>"$csv"
            continue
        fi
        printf '%-7s %-34s %9s %9s %7s %9s\n' "$n" "2 in $f (x plain M3U)" "$t" "$plain" "$(ratio "$t" "$plain")" \
            "$((kb / 1024))" | tee -a "$work/table"
        echo "$n,2-$f,$t,$kb,,$plain,$(ratio "$t" "$plain"),$bytes,,"  >>"$csv"
    done
    bus_calls "$db" "$audio"
    read -r bus_first bus_rest bus_count <<<"$bus_times"
    bus_lines+=("$(printf '%-7s the host reads the catalogue (first call) %.2f s, then %s calls take %.2f s' \
        "$n" "$bus_first" "$bus_count" "$bus_rest")")
    echo "$n,4-host-first-call,$bus_first,,,,,$bytes,," >>"$csv"
    echo "$n,4-bus-calls,$bus_rest,,,,,$bytes,,$bus_count calls" >>"$csv"
done

largest=$(echo "$sizes" | tr ' ' '\n' | sort -n | tail -1)
if [ "$largest" != "$smallest" ]; then
    echo
    echo "growth from $smallest to $largest albums (x$((largest / smallest)) the albums):"
    for r in 1 2 3 4 5; do
        a=$(awk -F, -v n="$smallest" -v r="$r" '$1 == n && $2 == r { print $3 }' "$csv")
        b=$(awk -F, -v n="$largest" -v r="$r" '$1 == n && $2 == r { print $3 }' "$csv")
        printf '  %-34s %s\n' "${names[$r]}" "x$(ratio "$b" "$a")"
    done
fi
echo
echo "run 5, the window against the command line (target: at most 1.5 x run 2 + 1 s):"
printf '  %s\n' "${window_lines[@]}"
echo
echo "run 4's host calls alone (GenerateM3UPlaylist for every playlist, 64 in flight, no reading or copying):"
printf '  %s\n' "${bus_lines[@]}"
if [ -n "$mapped" ]; then
    echo
    echo "the same runs on the catalogue with $host_folder paths and --map '$host_folder=AUDIO' (ratio to local):"
    printf '  %s\n' "${mapped_lines[@]}"
fi
echo
echo "floors: mdb-export of the tables each run reads (run 1 and the selection runs: Album and Playlist only);"
echo "        runs 3 and 4 add cp -n of the audio files they copy into one folder."
for r in 1 2 3 4; do echo "  run $r reads: ${tables[$r]}"; done
}

if [ -z "$sync_only" ]; then
    catalogue_runs
else
    printf '%-7s %-34s %9s %9s %7s %9s %9s\n' albums run seconds floor ratio "peak MB" "x file" | tee "$work/table"
fi
sync_runs
echo
echo "device sync (6: first sync against rsync -r of the same files; 7: again, nothing changed; 8: converting):"
printf '  %s\n' "${sync_lines[@]}"
echo "figures kept in $csv"
