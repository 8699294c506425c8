#!/usr/bin/env bash
# Batch benchmark of the console checker: 10,000 small real-world files (copies of the corpus
# files of at most 64 KB, in a temporary folder) checked by one brevantix-check run with
# --jobs 1 and --jobs 2, reported as files per second and speed-up; then the cost of one
# process that checks one small file (start-up, string table, scan, exit).
#
#   bench/cli_batch.sh [BUILD_DIR [CORPUS_DIR]]
#
# BUILD_DIR defaults to build/, CORPUS_DIR to ../shared/corpus/real beside the repository.
# Environment: FILES (default 10000), MAX_BYTES (default 65536), RUNS (batch runs per job
# count, default 5), STARTS (one-file runs, default 200), TMPDIR.
# The one-file runs use hyperfine when it is installed (Debian package hyperfine).
# The whole corpus, copied 50 times and checked with --jobs 2 against `cat` of the same files, is
# a row of brevantix-bench (its batch part).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
corpus=$(cd "${2:-$root/../shared/corpus/real}" && pwd)
files=${FILES:-10000}
max_bytes=${MAX_BYTES:-65536}
runs=${RUNS:-5}
starts=${STARTS:-200}
check="$build/cli/brevantix-check"
[ -x "$check" ] || { echo "no $check: build the project first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brevantix-cli-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT

mapfile -t sources < <(find "$corpus" -maxdepth 1 -type f \( -name '*.igs' -o -name '*.iges' \) \
                            -size -"$((max_bytes + 1))"c | sort)
[ ${#sources[@]} -gt 0 ] || { echo "no corpus files of at most $max_bytes bytes" >&2; exit 1; }

# One folder of copies, then whole-folder copies of it until there are enough files.
mkdir "$work/r0"
cp "${sources[@]}" "$work/r0/"
chmod u+w "$work"/r0/*
rounds=$(( (files + ${#sources[@]} - 1) / ${#sources[@]} ))
for ((r = 1; r < rounds; r++)); do cp -r "$work/r0" "$work/r$r"; done
cd "$work"
mapfile -t args < <(find . -name '*.ig*s' -type f -printf '%P\n' | sort -V | head -n "$files")
bytes=$(printf '%s\0' "${args[@]}" | xargs -0 stat -c %s | awk '{ s += $1 } END { print s }')
echo "files: ${#args[@]} copies of ${#sources[@]} corpus files, $((bytes / 1024)) KiB in all;" \
     "$(nproc) cores; $("$check" --version)"

set +e
"$check" --no-copy --quiet --jobs 1 "${args[@]}"
echo "exit status of the batch: $? (1 or 2: the corpus has files with faults and broken files)"
set -e

# Mean wall-clock and CPU (user + system) seconds of `runs` runs of one batch, after a warm-up.
batch_seconds() {
    "$check" --no-copy --quiet --jobs "$1" "${args[@]}" || true
    local TIMEFORMAT='%R %U %S'
    { time for ((i = 0; i < runs; i++)); do
          "$check" --no-copy --quiet --jobs "$1" "${args[@]}" || true
      done; } 2>&1 | awk -v runs="$runs" '{ print $1 / runs, ($2 + $3) / runs }'
}
read -r t1 c1 < <(batch_seconds 1)
read -r t2 c2 < <(batch_seconds 2)
awk -v n="${#args[@]}" -v b="$bytes" -v t1="$t1" -v t2="$t2" -v c1="$c1" -v c2="$c2" \
    -v runs="$runs" 'BEGIN {
    printf "--jobs 1: %.3f s, %.0f files/s, %.1f MB/s; CPU %.3f s (mean of %d runs)\n",
           t1, n / t1, b / t1 / 1e6, c1, runs
    printf "--jobs 2: %.3f s, %.0f files/s, %.1f MB/s; CPU %.3f s (mean of %d runs)\n",
           t2, n / t2, b / t2 / 1e6, c2, runs
    printf "speed-up with 2 jobs: %.2f\n", t1 / t2
}'
echo "load average now: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine slows --jobs 2 most)"

# The same files as a stream, as a vault is checked: names from a pipe (--files-from - -0) or a
# folder tree walked (-r), beside `cat` of the same files. Mean wall-clock and CPU seconds of
# `runs` runs of a command, after a warm-up.
mean_seconds() {
    "$@" >/dev/null 2>&1 || true
    local TIMEFORMAT='%R %U %S'
    { time for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1 || true; done; } 2>&1 |
        awk -v runs="$runs" '{ print $1 / runs, ($2 + $3) / runs }'
}
from_pipe() { printf '%s\0' "${args[@]}" | "$check" --no-copy --quiet --jobs "$1" --files-from - -0; }
walked() { "$check" --no-copy --quiet --jobs "$1" -r .; }
cat_all() { printf '%s\0' "${args[@]}" | xargs -0 cat --; }
walked_files=$(find . -type f \( -iname '*.igs' -o -iname '*.iges' \) | wc -l)
walked_bytes=$(find . -type f \( -iname '*.igs' -o -iname '*.iges' \) -printf '%s\n' |
    awk '{ s += $1 } END { print s }')
read -r tc cc < <(mean_seconds cat_all)
for jobs in 1 2; do
    read -r tp cp < <(mean_seconds from_pipe "$jobs")
    read -r tw cw < <(mean_seconds walked "$jobs")
    awk -v n="${#args[@]}" -v b="$bytes" -v nw="$walked_files" -v bw="$walked_bytes" \
        -v j="$jobs" -v tp="$tp" -v cp="$cp" -v tw="$tw" -v cw="$cw" -v tc="$tc" 'BEGIN {
        printf "--files-from - -0, --jobs %d: %.0f files/s, %.1f MB/s, CPU %.3f s per %.3f s; %.2f of cat\n",
               j, n / tp, b / tp / 1e6, cp, tp, tc / tp
        printf "-r ., --jobs %d: %.0f files/s, %.1f MB/s, CPU %.3f s per %.3f s (%d files)\n",
               j, nw / tw, bw / tw / 1e6, cw, tw, nw
    }'
done
awk -v n="${#args[@]}" -v b="$bytes" -v tc="$tc" -v cc="$cc" 'BEGIN {
    printf "cat of the same files: %.0f files/s, %.1f MB/s, CPU %.3f s\n", n / tc, b / tc / 1e6, cc
}'

# One process, one small file: what `find ... -exec brevantix-check {} \;` pays per file.
small=$(find r0 -type f -size +1000c -printf '%s %p\n' | sort -n | head -n 1 | cut -d' ' -f2)
# The system's own cost of starting a process shows beside it in /bin/true.
echo "one process, one file ($small, $(stat -c %s "$small") bytes), $starts runs:"
if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 20 --runs "$starts" --style basic -i \
        "$check --no-copy --quiet $small" "$check --version" /bin/true 2>/dev/null |
        grep -E 'Benchmark|Time'
else
    start=$(date +%s%N)
    for ((i = 0; i < starts; i++)); do "$check" --no-copy --quiet "$small" || true; done
    end=$(date +%s%N)
    awk -v t="$(( (end - start) / starts ))" 'BEGIN { printf "  %.2f ms per process\n", t / 1e6 }'
fi
