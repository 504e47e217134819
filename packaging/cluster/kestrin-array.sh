#!/bin/bash
# One video of videos.txt (one path a line, each line ended) per task of a Slurm job array.
# Submit from the folder that holds the list, with as many tasks as it has lines:
#     sbatch --array=1-$(wc -l < videos.txt) kestrin-array.sh
# Each video's results go to results/ under its own folder, each task's summary row to
# summaries/, and a failed task exits with the tool's code and its error in the task's log.
#SBATCH --job-name=kestrin
#SBATCH --cpus-per-task=1
#SBATCH --mem=2G
set -euo pipefail
task=${SLURM_ARRAY_TASK_ID:?submit with sbatch --array=1-N}
video=$(sed -n "${task}p" videos.txt)
if [ -z "$video" ]; then
    echo "kestrin-array: line $task of videos.txt holds no video" >&2
    exit 2
fi
results="results/$(dirname "$video")"
mkdir -p "$results" summaries
exec kestrin-track --jobs "${SLURM_CPUS_PER_TASK:-1}" --output "$results" \
    --summary "summaries/$(printf %05d "$task").csv" "$video"
