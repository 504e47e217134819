#!/bin/bash
# The summaries that kestrin-array.sh left in summaries/ merged into all.csv, in the order of
# videos.txt (KESTRIN_LIST=FILE for another list), as a job that waits for the array:
#     sbatch --dependency=afterany:JOB kestrin-merge.sh
# The merge is refused, and the job fails naming them, when a listed video has no row (its
# task failed or never ran) or more than one, or a row's video is not listed.
#SBATCH --job-name=kestrin-merge
#SBATCH --cpus-per-task=1
#SBATCH --mem=1G
#SBATCH --time=00:10:00
set -euo pipefail
exec kestrin-track --merge summaries/*.csv --expect "${KESTRIN_LIST:-videos.txt}" --summary all.csv
