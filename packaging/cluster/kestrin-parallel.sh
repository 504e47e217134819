#!/bin/bash
# The videos of videos.txt (one path a line) analysed by GNU parallel, one kestrin-track per
# video, 16 at a time (set PARALLEL="--sshloginfile FILE" to spread them over machines).
# Results and summaries land as with kestrin-array.sh; the summaries are numbered with five
# digits so that summaries/*.csv lists them in the order of the list.
set -euo pipefail
mkdir -p summaries
parallel --jobs 16 'kestrin-track --jobs 1 --output results/{//} --summary summaries/$(printf %05d {#}).csv {}' :::: videos.txt
