#!/usr/bin/env bash
# The Windows build, cross-compiled with mingw-w64 and tested under Wine:
#   1. the 64-bit build (build-win64), warnings as errors;
#   2. every Windows test program under wine64, in a fresh Wine prefix inside build-win64;
#   3. brevantix-check.exe beside the Linux build of the checker on the sample files: the same
#      text, JSON Lines, messages, exit status and mended copies, in both languages, byte for
#      byte apart from the paths;
#   4. the 32-bit build (build-win32) of the programs, compiled only (Wine's 32-bit half is not
#      installed, and this kernel does not run 32-bit programs).
# The desktop program brevantix.exe is built by both; its window tests run in stage 2 on a
# virtual X server (Xvfb) and leave a screenshot of the main window in each language in
# build-win64/screenshots.
#   5. the installer (build-win64/brevantix-*-x64-setup.exe, made with nsis) installed silently
#      into a fresh Wine prefix, run from there, and uninstalled (scripts/test-windows-installer.sh).
# Every stage runs; the script fails at the end when any of them failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${BREVANTIX_JOBS:-$(nproc)}

bash scripts/install-deps.sh

step() { printf '\n==== %s ====\n' "$*"; }
timings=()
timed() { # name, command...
    local name=$1 start=$SECONDS status=0
    shift
    "$@" || status=$?
    timings+=("$(printf '%-34s %4ss%s' "$name" $((SECONDS - start)) \
        "$([ $status = 0 ] || echo "  FAILED ($status)")")")
    return $status
}
failures=0

# Debian's wine64 package keeps its loader and server outside PATH.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
if [ ! -x "$wine" ]; then
    echo "wine64 is missing: run scripts/install-deps.sh" >&2
    exit 1
fi

cross_build() { # build folder, toolchain file, further cmake options...
    local folder=$1 toolchain=$2
    shift 2
    cmake -S . -B "$folder" --toolchain "cmake/$toolchain" -DCMAKE_BUILD_TYPE=Release \
          -DBREVANTIX_WERROR=ON -DBREVANTIX_GUI=OFF -DBREVANTIX_BENCH=OFF "$@" >/dev/null &&
        cmake --build "$folder" -j"$jobs"
}

step "Windows 64-bit build (mingw-w64, warnings as errors)"
timed "64-bit build" cross_build build-win64 mingw-w64-x86_64.cmake

# A fresh prefix per run: no registry values or files left from an earlier run.
export WINEPREFIX=$root/build-win64/wine-prefix
export WINEDEBUG=-all
# No display and no Mono or Gecko: don't let Wine offer to install them.
export WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY
stop_wine() { "$wineserver" -k 2>/dev/null || true; }
trap stop_wine EXIT

new_prefix() {
    rm -rf "$WINEPREFIX"
    "$wine" wineboot -i 2>&1 | grep -v -e 'syswow64' -e 'has been updated' -e 'configuration directory' || true
    "$wineserver" -w
}

# The window tests of brevantix.exe need a display: a virtual X server of their own, for the
# Wine tests only (the prefix is made without one, so that Wine asks nothing on the screen).
display_pid=
start_display() {
    local file=build-win64/xvfb-display
    rm -f "$file"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$file" 2>/dev/null &
    display_pid=$!
    local waited=0
    until [ -s "$file" ]; do
        if ! kill -0 "$display_pid" 2>/dev/null || [ $waited -ge 300 ]; then
            echo "Xvfb did not start" >&2
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    export DISPLAY=":$(cat "$file")"
}
stop_display() {
    if [ -n "$display_pid" ]; then
        kill "$display_pid" 2>/dev/null || true
        wait "$display_pid" 2>/dev/null || true
        display_pid=
    fi
    unset DISPLAY
}
trap 'stop_wine; stop_display' EXIT

step "Windows tests under Wine"
timed "Wine prefix (wineboot -i)" new_prefix
timed "virtual display (Xvfb)" start_display || failures=$((failures + 1))
# The window tests leave a picture of the main window in each language here.
export BREVANTIX_SCREENSHOT_DIR=$root/build-win64/screenshots
mkdir -p "$BREVANTIX_SCREENSHOT_DIR"
# Each test program is one ctest test, run through wine64 (CMAKE_CROSSCOMPILING_EMULATOR).
# Wine itself now and then drops a program's first connection to its server as the program
# starts ("wine client error:0: recvmsg: Connection reset by peer"), before any test has run:
# the programs that failed so are run once more; any other failure stands.
wine_tests() {
    local log=build-win64/wine-tests.log
    ctest --test-dir build-win64 --output-on-failure -j"$jobs" --timeout 900 2>&1 | tee "$log"
    [ "${PIPESTATUS[0]}" = 0 ] && return 0
    grep -q 'wine client error' "$log" || return 1
    echo "Wine dropped a connection: the failed test programs once more"
    ctest --test-dir build-win64 --output-on-failure --rerun-failed -j1 --timeout 900
}
timed "Windows tests under Wine" wine_tests || failures=$((failures + 1))
stop_wine
stop_display

# The Linux checker to compare with, built without tests or windows.
linux_check() {
    cmake -S . -B build-win64/linux-check -DCMAKE_BUILD_TYPE=Release -DBREVANTIX_GUI=OFF \
          -DBREVANTIX_TESTS=OFF -DBREVANTIX_BENCH=OFF >/dev/null &&
        cmake --build build-win64/linux-check -j"$jobs" --target brevantix-check
}

# Runs both checkers on copies of the samples in folders of their own and compares everything
# they leave: standard output, standard error, exit status and the files (mended copies).
# Paths are relative ("data/x.igs", "data\x.igs"); the Windows output gets "/" back for the
# comparison, also where JSON doubles the backslash.
samples=(examples/sample.igs cli/testdata/clean.igs cli/testdata/faults.igs
         cli/testdata/stopped.igs cli/testdata/unix.igs)
compare_checkers() { # name, checker options...
    local name=$1 side dir status=0
    shift
    local base=$root/build-win64/check-compare/$name
    rm -rf "$base"
    local linux_files=() windows_files=()
    for sample in "${samples[@]}" missing.igs; do
        linux_files+=("data/$(basename "$sample")")
        windows_files+=("data\\$(basename "$sample")")
    done
    for side in linux windows; do
        dir=$base/$side
        mkdir -p "$dir/data"
        cp "${samples[@]}" "$dir/data/"
        (
            cd "$dir"
            status=0
            if [ $side = linux ]; then
                "$root/build-win64/linux-check/cli/brevantix-check" "$@" "${linux_files[@]}" \
                    >stdout 2>stderr || status=$?
            else
                "$wine" "$root/build-win64/cli/brevantix-check.exe" "$@" "${windows_files[@]}" \
                    >stdout 2>stderr || status=$?
            fi
            echo "$status" >status
        )
    done
    sed -i -e 's/data\\\\/data\//g' -e 's/data\\/data\//g' "$base/windows/stdout" "$base/windows/stderr"
    if ! diff -r "$base/linux" "$base/windows" >"$base/diff"; then
        head -n 40 "$base/diff"
        echo "brevantix-check.exe ($name) differs from the Linux build: see $base" >&2
        if cmp -s "$base/linux/stdout" <(tr -d '\r' <"$base/windows/stdout"); then
            echo "  (standard output differs only in CR LF line ends: a stream in text mode)" >&2
        fi
        return 1
    fi
    echo "brevantix-check.exe ($name): the same as the Linux build"
}
compare_all() {
    local failed=0
    compare_checkers text || failed=1
    compare_checkers json --json || failed=1
    LC_ALL=fr_FR.UTF-8 compare_checkers french || failed=1
    LC_ALL=fr_FR.UTF-8 compare_checkers french-json --json || failed=1
    return $failed
}

step "brevantix-check.exe against the Linux build"
timed "Linux checker build" linux_check
timed "checker comparison under Wine" compare_all || failures=$((failures + 1))
stop_wine

step "Installer in a fresh Wine prefix"
timed "installer (install, run, uninstall)" \
    env BREVANTIX_WINE="$wine" BREVANTIX_WINESERVER="$wineserver" \
    bash scripts/test-windows-installer.sh build-win64 || failures=$((failures + 1))

# The programs only: no test of this build can run here, so its tests are not compiled.
step "Windows 32-bit build (the programs, compiled only)"
timed "32-bit build" cross_build build-win32 mingw-w64-i686.cmake -DBREVANTIX_TESTS=OFF

step "Windows stage timings"
printf '%s\n' "${timings[@]}"
echo "total: $((SECONDS))s"
if [ $failures -gt 0 ]; then
    echo "Windows stage: $failures check(s) failed" >&2
    exit 1
fi
