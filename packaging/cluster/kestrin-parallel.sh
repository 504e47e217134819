#!/bin/bash
# The videos listed in videos.txt (one path a line) analysed by GNU parallel, one kestrin-track
# a video, 16 at a time (PARALLEL="--sshloginfile FILE --workdir ." spreads them over machines
# that share this folder). Results and summaries land as with kestrin-array.sh; the summaries
# are numbered with five digits, so summaries/*.csv lists them in the order of the list.
set -euo pipefail
export KESTRIN_TREE=${KESTRIN_TREE:-.}
mkdir -p results summaries
parallel --env KESTRIN_TREE --jobs 16 'kestrin-track --jobs 1 --mirror-tree "$KESTRIN_TREE" --output results --summary summaries/$(printf %05d {#}).csv {}' :::: videos.txt
