#!/bin/bash
# The videos listed in videos.txt (one path a line) analysed by a Slurm job array. Submit from
# the folder that holds the list, with one task per video:
#     export KESTRIN_PER_TASK=1
#     sbatch --array=1-$(grep -c '[^[:space:]]' videos.txt) kestrin-array.sh
# or with ten videos to each task (better for short videos, and for lists longer than the
# array may be):
#     export KESTRIN_PER_TASK=10
#     sbatch --array=1-$(( ($(grep -c '[^[:space:]]' videos.txt) + 9) / 10 )) kestrin-array.sh
# (share/kestrin/cluster/README.md: checking the tasks, rerunning the failed ones, merging).
# Lines may end with LF or CR LF, the last one too or not at all; blank lines are skipped.
# Each video's results go to results/ followed by the video's path under the submission folder
# (KESTRIN_TREE=/data for absolute paths under /data), so same-named videos of two folders
# never meet; each task's summary goes to summaries/FIRST-LAST.csv, the numbers of its first
# and last video in the list, and replaces the summaries an earlier submission left for any of
# its videos. A video that fails makes its task fail, with the reason in the task's log.
# With KESTRIN_SAMPLES=SHEET the array takes the samples of that sample sheet instead, one
# sample (all its fields) a task, in the sheet's order:
#     export KESTRIN_SAMPLES=sheet.csv
#     sbatch --array=1-$(kestrin-track --samples --list-samples sheet.csv | wc -l) kestrin-array.sh
# Its fields' results and the sample's own files go to results/ as above, its samples.csv row
# to sample-rows/SAMPLE.csv and its fields' summary to sample-summaries/SAMPLE.csv; a sample
# whose field fails makes its task fail.
# The time and memory below hold ten 1080p videos on one core; raise --cpus-per-task for
# longer videos or more at once: the memory grows with it.
#SBATCH --job-name=kestrin
#SBATCH --cpus-per-task=1
#SBATCH --mem-per-cpu=1G
#SBATCH --time=01:00:00
#SBATCH --requeue
set -euo pipefail
task=${SLURM_ARRAY_TASK_ID:?submit with sbatch --array=1-N}
per_task=${KESTRIN_PER_TASK:-1}
if [ -n "${KESTRIN_SAMPLES:-}" ]; then
    samples=$(kestrin-track --samples --list-samples "$KESTRIN_SAMPLES") || exit 2
    mapfile -t listed <<<"$samples"
    if [ -z "$samples" ] || [ "$task" -gt ${#listed[@]} ]; then
        echo "kestrin-array: task $task: $KESTRIN_SAMPLES holds ${#listed[@]} samples" >&2
        exit 2
    fi
    sample=${listed[task - 1]}
    mkdir -p results sample-rows sample-summaries
    exec kestrin-track --jobs "${SLURM_CPUS_PER_TASK:-1}" --mirror-tree "${KESTRIN_TREE:-.}" \
        --output results --samples "$KESTRIN_SAMPLES" --sample="$sample" \
        --summary "sample-summaries/$sample.csv" --samples-csv "sample-rows/$sample.csv"
fi
[ -f videos.txt ] || { echo "kestrin-array: no videos.txt in $PWD" >&2; exit 2; }
mapfile -t listed < <(sed 's/\r$//' videos.txt | grep '[^[:space:]]')
first=$(((task - 1) * per_task + 1))
last=$((first + per_task - 1))
[ "$last" -le ${#listed[@]} ] || last=${#listed[@]}
if [ "$first" -gt "$last" ]; then
    echo "kestrin-array: task $task: videos.txt lists ${#listed[@]} videos, none from number $first on" >&2
    exit 2
fi
mkdir -p results summaries
own=summaries/$(printf '%05d-%05d' "$first" "$last").csv
for summary in summaries/*.csv; do
    [[ $summary =~ ^summaries/([0-9]+)-([0-9]+)\.csv$ && $summary != "$own" ]] || continue
    if [ $((10#${BASH_REMATCH[1]})) -le "$last" ] && [ $((10#${BASH_REMATCH[2]})) -ge "$first" ]; then
        rm -f "$summary"
    fi
done
exec kestrin-track --jobs "${SLURM_CPUS_PER_TASK:-1}" --mirror-tree "${KESTRIN_TREE:-.}" \
    --output results --summary "$own" "${listed[@]:first-1:last-first+1}"
