#!/bin/bash
# The summaries that kestrin-array.sh left in summaries/ merged into all.csv, in the order of
# videos.txt (KESTRIN_LIST=FILE for another list), as a job that waits for the array:
#     sbatch --dependency=afterany:JOB kestrin-merge.sh
# The merge is refused, and the job fails naming them, when a listed video has no row (its
# task failed or never ran) or more than one, or a row's video is not listed.
# With KESTRIN_SAMPLES=SHEET (as the array had it) the sample rows in sample-rows/ are merged
# into samples.csv in the sheet's order instead, refused alike for a sample of the sheet in no
# row or in more than one, or a row of a sample the sheet does not hold.
#SBATCH --job-name=kestrin-merge
#SBATCH --cpus-per-task=1
#SBATCH --mem=1G
#SBATCH --time=00:10:00
set -euo pipefail
if [ -n "${KESTRIN_SAMPLES:-}" ]; then
    exec kestrin-track --merge --samples sample-rows/*.csv --expect "$KESTRIN_SAMPLES" \
        --summary samples.csv
fi
exec kestrin-track --merge summaries/*.csv --expect "${KESTRIN_LIST:-videos.txt}" --summary all.csv
