#!/usr/bin/env bash
# Installs what is missing, builds the console checker, and analyses the sample IGES file kept
# in examples/ (read-only: no mended copy is written). Extra arguments go to brevantix-check,
# for example --json.
set -euo pipefail
cd "$(dirname "$0")/.."
BREVANTIX_WINDOWS=0 bash scripts/install-deps.sh
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DBREVANTIX_GUI=OFF -DBREVANTIX_TESTS=OFF \
      -DBREVANTIX_BENCH=OFF >/dev/null
cmake --build build-demo -j"$(nproc)" --target brevantix-check >/dev/null
./build-demo/cli/brevantix-check --no-copy "$@" examples/sample.igs
