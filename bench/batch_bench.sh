#!/usr/bin/env bash
# Batch speed-up and peak memory of kestrin-track.
#
#   bench/batch_bench.sh [build-folder]     (default: $KESTRIN_BUILD_DIR, else build-release)
#
# 1. Speed-up: 16 generated videos of 100 frames, 640 x 480, analysed with --jobs 1 and with
#    --jobs <cores>; prints both times, the speed-up and the speed-up per core used
#    (goal: at least 0.7 x the cores, up to 8 cores).
# 2. Peak memory: one 1920 x 1080 video of 100 frames analysed with --jobs 1 under
#    /usr/bin/time -v; prints the maximum resident set size against the 100 stored frames
#    (goal: no more than the frames plus 20 %).
# Everything is written to a temporary folder that is removed afterwards.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${KESTRIN_BUILD_DIR:-$top/build-release}}" && pwd)
track="$build/bin/kestrin-track"
synth="$build/bin/kestrin-synth"
for program in "$track" "$synth" /usr/bin/time; do
    [ -x "$program" ] || { echo "missing $program (build the project; scripts/install-deps installs time)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)

echo "Generating 16 videos, 640 x 480, 100 frames ..."
mkdir -p "$work/videos"
for i in $(seq 1 16); do
    "$synth" --output "$work/videos/v$i.avi" --width 640 --height 480 --frames 100 \
        --cells 20 --seed "$i" >/dev/null
done

calc() { awk "BEGIN { print $1 }"; }

seconds() { # seconds taken by the command
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

run_batch() { # jobs
    rm -rf "$work/out"
    seconds "$track" --jobs "$1" --output "$work/out" --summary "$work/summary.csv" "$work/videos"
}

echo "Load average before the runs: $(cut -d' ' -f1-3 /proc/loadavg) (other work skews the times)"
run_batch 1 >/dev/null # warm the file cache
t1=$(run_batch 1)
report() { # jobs seconds
    local speedup
    speedup=$(calc "$t1 / $2")
    printf '  --jobs %2d: %6.2f s, speed-up %5.2f, %.2f per job\n' "$1" "$2" "$speedup" \
        "$(calc "$speedup / $1")"
}
printf 'Batch of 16 videos on %d cores (goal: speed-up >= 0.70 x the jobs, up to 8 jobs)\n' "$cores"
printf '  --jobs  1: %6.2f s\n' "$t1"
eight=$(( cores < 8 ? cores : 8 ))
[ "$eight" -lt "$cores" ] && report "$eight" "$(run_batch "$eight")"
report "$cores" "$(run_batch "$cores")"

echo "Generating one video, 1920 x 1080, 100 frames ..."
"$synth" --output "$work/hd.avi" --width 1920 --height 1080 --frames 100 --cells 40 --seed 1 \
    >/dev/null
rm -rf "$work/out"
/usr/bin/time -v "$track" --jobs 1 --output "$work/out" --summary /dev/null "$work/hd.avi" \
    2>"$work/time.txt" >/dev/null
peak_kb=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$work/time.txt")
frames_kb=$(( 1920 * 1080 * 3 * 100 / 1024 ))
base_kb=$(/usr/bin/time -f %M "$track" --help 2>&1 >/dev/null | tail -1)
printf 'Peak memory of one 1920 x 1080 analysis: %d MiB; 100 stored frames: %d MiB; ratio %.2f (goal <= 1.20)\n' \
    $(( peak_kb / 1024 )) $(( frames_kb / 1024 )) "$(calc "$peak_kb / $frames_kb")"
printf '  of which %d MiB is the program itself before any video (its libraries); without it %.2f\n' \
    $(( base_kb / 1024 )) "$(calc "($peak_kb - $base_kb) / $frames_kb")"
