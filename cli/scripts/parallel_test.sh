#!/usr/bin/env bash
# The README's recipe for spreading a vault over machines with GNU parallel, run on this machine
# with one local "host" of two job slots (-S 2/:): the gathered JSON lines equal those of a
# single run over the same names, and the totals jq makes of them equal the single run's summary.
#   parallel_test.sh BREVANTIX_CHECK FIXTURES CORPUS
set -euo pipefail
checker=$1 fixtures=$2 corpus=$3
if ! parallel --version 2>/dev/null | grep -q 'GNU parallel'; then
    echo "SKIPPED: GNU parallel is not installed (scripts/install-deps.sh installs it)"
    exit 77
fi
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir -p "$folder/vault/a b" "$folder/vault/c"
for i in $(seq 1 12); do
    cp "$fixtures/faults.igs" "$folder/vault/a b/part $i.igs"
    cp "$fixtures/clean.igs" "$folder/vault/c/clean$i.IGES"
done
cp "$fixtures/stopped.igs" "$folder/vault/c/"$'new\nline'".igs"
cp "$fixtures/unix.igs" "$folder/vault/c/"$'\xff'".igs"
if [ -d "$corpus" ]; then
    find "$corpus" -maxdepth 1 -type f \( -iname '*.igs' -o -iname '*.iges' \) | sort | head -10 |
        while IFS= read -r file; do cp "$file" "$folder/vault/c/"; done
fi
cd "$folder"
export LC_ALL=C
# The recipe names the checker as each machine's PATH finds it.
PATH="$(cd "$(dirname "$checker")" && pwd):$PATH"

# The recipe: names from find, cut into blocks of whole names, each block checked by one
# brevantix-check reading its names from standard input, the lines gathered in order.
find vault -type f \( -iname '*.igs' -o -iname '*.iges' \) -print0 | sort -z >names
parallel -0 --pipe --recend '\0' --block 300 --keep-order -S 2/: --joblog jobs.log \
    brevantix-check --no-copy --json --files-from - -0 <names >gathered.jsonl 2>/dev/null ||
    true
jobs=$(($(wc -l <jobs.log) - 1))
[ "$jobs" -ge 2 ] || { echo "FAILED: the names went to $jobs job(s), not several"; exit 1; }

"$checker" --no-copy --json --summary --files-from names -0 >single.jsonl 2>/dev/null || true
head -n -1 single.jsonl >single-lines.jsonl
if ! cmp -s gathered.jsonl single-lines.jsonl; then
    echo "FAILED: the gathered lines differ from a single run's"
    diff <(cut -c1-100 gathered.jsonl) <(cut -c1-100 single-lines.jsonl) | head -20
    exit 1
fi
lines=$(wc -l <gathered.jsonl)

if command -v jq >/dev/null; then
    # The README's totals of the gathered lines, against the single run's summary.
    totals=$(jq -s -c -f /dev/stdin gathered.jsonl <<'JQ'
{files: length,
 sound: map(select(.status == "sound")) | length,
 faulty: map(select(.status == "faulty")) | length,
 "not-analysed": map(select(.status == "not-analysed")) | length,
 failed: map(select(.status == "failed")) | length,
 finding_counts: (map(.finding_counts // {} | to_entries[]) | group_by(.key)
                  | map({(.[0].key): (map(.value) | add)}) | add // {})}
JQ
)
    expected=$(tail -n 1 single.jsonl | jq -c '.summary | {files, sound, faulty,
        "not-analysed", failed, finding_counts: (.finding_counts | to_entries | sort_by(.key)
        | from_entries)}')
    [ "$totals" = "$expected" ] || { echo "FAILED: totals $totals, summary $expected"; exit 1; }
fi
echo "$lines lines from $jobs jobs equal a single run's"
