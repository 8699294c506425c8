#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   0. the format check of every C++ file (.clang-format);
#   1. the normal build, warnings as errors;
#   2. the same tests under AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. each fuzz target for a short fixed time (clang's libFuzzer);
#   4. the Windows build under Wine, when its toolchain file is present.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
fuzz_seconds=${BREVANTIX_FUZZ_SECONDS:-20}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

bash scripts/install-deps.sh

# Each step names the minutes and seconds since the start, so that a slow step shows in the log.
step() { printf '\n==== %s (at %dm%02ds) ====\n' "$*" $((SECONDS / 60)) $((SECONDS % 60)); }

step "format check"
bash scripts/check-format.sh

step "build (warnings as errors)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVANTIX_WERROR=ON >/dev/null
cmake --build build -j"$jobs"

step "build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DBREVANTIX_SANITIZE=ON -DBREVANTIX_WERROR=ON \
      -DBREVANTIX_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"

step "engine and console checker with ThreadSanitizer"
# The scan's read-ahead and write-behind threads and the checker's parallel jobs.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVANTIX_TSAN=ON -DBREVANTIX_WERROR=ON \
      -DBREVANTIX_GUI=OFF -DBREVANTIX_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$jobs"

step "fuzz targets (clang, libFuzzer)"
CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVANTIX_FUZZ=ON \
      -DBREVANTIX_MODULES="engine;fuzz" \
      -DBREVANTIX_TESTS=OFF -DBREVANTIX_GUI=OFF -DBREVANTIX_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"

step "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp" \
    ctest --test-dir build-asan --output-on-failure -j"$jobs"

step "engine and console checker tests under ThreadSanitizer"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build-tsan --output-on-failure -j"$jobs"

for target in build-fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    step "fuzzing $name for ${fuzz_seconds}s"
    corpus=$(mktemp -d)
    if [ -d "fuzz/seeds/${name#fuzz_}" ]; then cp "fuzz/seeds/${name#fuzz_}"/* "$corpus"/; fi
    (cd "$corpus" && "$root/$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=1 "$corpus" 2>&1 | tail -n 4)
    rm -rf "$corpus"
done

if [ -f cmake/mingw-w64-x86_64.cmake ] && [ -f scripts/test-windows.sh ]; then
    step "Windows build under Wine"
    bash scripts/test-windows.sh
fi

step "Debian package"
bash scripts/test-package.sh build

step "tests"
ctest --test-dir build --output-on-failure -j"$jobs"

step "done"
