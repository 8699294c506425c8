#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need and the machine lacks.
set -euo pipefail

packages=(
    cmake g++ make clang clang-format libclang-rt-14-dev
    libgtest-dev libgmock-dev
    qt6-base-dev qt6-svg-dev libgl-dev
    libcli11-dev nlohmann-json3-dev
    xvfb xauth fonts-dejavu-core
    libx11-dev
    dpkg-dev man-db shared-mime-info libglib2.0-bin desktop-file-utils lintian
    python3-jsonschema parallel jq
    qt6-translations-l10n
)
# The Windows build and its run under Wine, once the project has them.
if [ "${BREVANTIX_WINDOWS:-1}" = 1 ] && [ -f "$(dirname "$0")/test-windows.sh" ]; then
    packages+=(mingw-w64 wine64 googletest)
    # The installer of the Windows desktop program.
    packages+=(nsis)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
