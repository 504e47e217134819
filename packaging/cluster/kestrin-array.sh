#!/bin/bash
# The videos listed in videos.txt (one path a line, each line ended) analysed by a Slurm job
# array. Submit from the folder that holds the list, with one task per line:
#     sbatch --array=1-$(wc -l < videos.txt) kestrin-array.sh
# or with KESTRIN_PER_TASK=N lines to each task, for lists longer than the array may be:
#     sbatch --array=1-$(( ($(wc -l < videos.txt) + 9) / 10 )) --export=ALL,KESTRIN_PER_TASK=10 kestrin-array.sh
# Each video's results go to results/ followed by the video's path under the submission folder
# (KESTRIN_TREE=/data for absolute paths under /data), so same-named videos of two folders
# never meet; each task's summary goes to summaries/. A video that fails makes its task fail,
# with the reason in the task's log.
#SBATCH --job-name=kestrin
#SBATCH --cpus-per-task=1
#SBATCH --mem=2G
set -euo pipefail
task=${SLURM_ARRAY_TASK_ID:?submit with sbatch --array=1-N}
per_task=${KESTRIN_PER_TASK:-1}
first=$(((task - 1) * per_task + 1))
mapfile -t videos < <(sed -n "${first},$((first + per_task - 1))p" videos.txt | grep -v '^$')
if [ ${#videos[@]} -eq 0 ]; then
    echo "kestrin-array: no video on line $first of videos.txt or after it in this task" >&2
    exit 2
fi
mkdir -p results summaries
exec kestrin-track --jobs "${SLURM_CPUS_PER_TASK:-1}" --mirror-tree "${KESTRIN_TREE:-.}" \
    --output results --summary "summaries/$(printf %05d "$task").csv" "${videos[@]}"
