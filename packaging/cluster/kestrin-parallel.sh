#!/bin/bash
# The videos listed in videos.txt (one path a line, read as kestrin-array.sh reads it) analysed
# by GNU parallel, one kestrin-track a video, 16 at a time (PARALLEL="--sshloginfile FILE
# --workdir ." spreads them over machines that share this folder). Results land as with
# kestrin-array.sh; the summaries of an earlier run are removed first, then each video's goes
# to summaries/ numbered with five digits, so summaries/*.csv lists them in the list's order.
set -euo pipefail
[ -f videos.txt ] || { echo "kestrin-parallel: no videos.txt in $PWD" >&2; exit 2; }
export KESTRIN_TREE=${KESTRIN_TREE:-.}
rm -rf summaries
mkdir -p results summaries
parallel --env KESTRIN_TREE --jobs 16 'kestrin-track --jobs 1 --mirror-tree "$KESTRIN_TREE" --output results --summary summaries/$(printf %05d {#}).csv {}' \
    :::: <(sed 's/\r$//' videos.txt | grep '[^[:space:]]')
