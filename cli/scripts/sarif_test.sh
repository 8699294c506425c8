#!/usr/bin/env bash
# The SARIF log of a run over a folder tree is valid against the SARIF 2.1.0 schema and holds
# the findings of the JSON lines of the same run.
#   sarif_test.sh BREVANTIX_CHECK FIXTURES SCHEMA CORPUS
set -euo pipefail
checker=$1 fixtures=$2 schema=$3 corpus=$4
here=$(cd "$(dirname "$0")" && pwd)
if ! python3 -c 'import jsonschema' 2>/dev/null; then
    echo "SKIPPED: python3-jsonschema is not installed (scripts/install-deps.sh installs it)"
    exit 77
fi
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir -p "$folder/vault/sub folder" "$folder/vault/deep/er"
cp "$fixtures/faults.igs" "$folder/vault/sub folder/with blank.igs"
cp "$fixtures/faults.igs" "$folder/vault/"$'\xff\xfe'".igs"
cp "$fixtures/stopped.igs" "$folder/vault/deep/er/stopped.IGES"
cp "$fixtures/clean.igs" "$folder/vault/clean.igs"
cp "$fixtures/unix.igs" "$folder/vault/"$'new\nline'".igs"
# A few real files, for findings of many codes.
if [ -d "$corpus" ]; then
    find "$corpus" -maxdepth 1 -type f \( -iname '*.igs' -o -iname '*.iges' \) | sort | head -8 |
        while IFS= read -r file; do cp "$file" "$folder/vault/deep/"; done
fi
cd "$folder"
status=0
"$checker" --no-copy --format sarif --summary -r vault missing.igs >log.sarif 2>/dev/null || status=$?
json_status=0
"$checker" --no-copy --json -r vault missing.igs >lines.jsonl 2>/dev/null || json_status=$?
[ "$status" = "$json_status" ] || { echo "FAILED: sarif exit $status, json exit $json_status"; exit 1; }
python3 "$here/sarif_check.py" "$schema" log.sarif lines.jsonl "$status"
