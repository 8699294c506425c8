#!/usr/bin/env bash
# Installs what is missing, builds, and analyses the sample IGES file kept in examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
BREVANTIX_WINDOWS=0 bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target brevantix-check >/dev/null
./build/cli/brevantix-check --no-copy examples/sample.igs "$@"
