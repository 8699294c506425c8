#!/usr/bin/env bash
# Every option of brevantix-check --help, and those the checker is getting, is completed by the
# bash completion and described in the manual page; file arguments complete to IGES files and
# folders only; every key of the checker's JSON lines is named in the manual page.
#   options_test.sh BREVANTIX_CHECK COMPLETION MANUAL_PAGE
set -euo pipefail
checker=$1 completion=$2 page=$3
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# shellcheck source=/dev/null
source "$completion"

# The words the completion offers for a command line whose last word is "$cur".
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _brevantix_check
    printf '%s\n' "${COMPREPLY[@]}"
}

help_options=$("$checker" --help | sed -n '/^Options:/,/^$/p' | grep -oE '(^|[ ,])--?[a-z0-9][a-z-]*' |
    tr -d ' ,' | sort -u)
[ -n "$help_options" ] || fail "no options found in brevantix-check --help"
offered=$(complete_words brevantix-check - | sort -u)
# The manual page's text with roff's escaped hyphens as plain ones.
manual=$(sed 's/\\-/-/g' "$page")

for option in $help_options --strict --strict-line-ends --max-findings -r --recursive --ext \
    --files-from -0 --null --format --summary; do
    grep -qxF -- "$option" <<<"$offered" || fail "the completion does not offer $option"
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$manual" || fail "the manual page lacks $option"
done
# The options that start with what is typed, and nothing else.
[ "$(complete_words brevantix-check --strict-)" = "--strict-line-ends" ] ||
    fail "--strict- does not complete to --strict-line-ends alone"
# A number follows --jobs and --max-findings, extensions --ext: nothing is offered.
for option in --jobs --max-findings --ext; do
    [ -z "$(complete_words brevantix-check "$option" "")" ] || fail "words offered after $option"
done

[ "$(complete_words brevantix-check --format s)" = "sarif" ] || fail "--format s does not complete to sarif"
[ "$(complete_words brevantix-check --format "" | sort | tr '\n' ' ')" = "json sarif text " ] ||
    fail "--format does not offer text, json and sarif"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/sub folder"
touch "$folder/part.igs" "$folder/PART2.IGES" "$folder/notes.txt" "$folder/part.igs.bak"
files=$(cd "$folder" && complete_words brevantix-check --json "" | sort)
expected=$(printf '%s\n' PART2.IGES part.igs "sub folder" | sort)
[ "$files" = "$expected" ] || fail "file completion gave [$files], expected [$expected]"
# Any file may be a list of names.
lists=$(cd "$folder" && complete_words brevantix-check --files-from no | sort)
[ "$lists" = "notes.txt" ] || fail "--files-from completion gave [$lists], expected [notes.txt]"

# The JSON lines of a file with findings, the same file again and a missing file: every key
# of the record, its findings and its "same_as" line.
# (A line without its section letter, then a Terminate line: an IGES file with faults.)
printf 'no section letter\r%-72sT0000001\r' 'S0000000G0000000D0000000P0000000' >"$folder/faulty.igs"
json=$("$checker" --json --summary --no-copy "$folder/faulty.igs" "$folder/./faulty.igs" \
    "$folder/missing.igs" 2>/dev/null) || true
keys=$(grep -oE '"[A-Za-z_-]+":' <<<"$json" | tr -d '":' | sort -u)
for key in findings finding_counts repairs repair_counts LineEnds same_as code stop_code \
    summary files bytes seconds; do
    grep -qxF "$key" <<<"$keys" || fail "no key $key in the JSON lines: $json"
done
for key in $keys; do
    grep -qE -- "(^|[^A-Za-z_-])$key([^A-Za-z_-]|\$)" <<<"$manual" ||
        fail "the manual page does not name the JSON key $key"
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "every option completed and described: $(echo $help_options) --strict --strict-line-ends --max-findings"
echo "every JSON key described: $(echo $keys)"
