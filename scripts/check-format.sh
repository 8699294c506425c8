#!/usr/bin/env bash
# Fails when a C++ source or header tracked by git differs from the layout of .clang-format
# (clang-format 14, Debian's). To mend: clang-format -i FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "format check: every C++ file follows .clang-format"
