#!/usr/bin/env bash
# Makes the Debian package from a finished build and checks it:
#   scripts/test-package.sh [BUILD_DIR]      (default: build)
#   1. cpack -G DEB in the build folder;
#   2. dpkg-deb -c lists every file the package must hold;
#   3. dpkg -x unpacks it into a scratch root, where brevantix-check --version runs, the desktop
#      entry names the IGES MIME type and the MIME definition gives *.igs and *.iges to it;
#   4. man -l renders each manual page without a warning.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

rm -f "$build"/brevantix_*.deb
if ! (cd "$build" && cpack -G DEB >cpack.log 2>&1); then
    cat "$build/cpack.log"
    exit 1
fi
deb=$(ls "$build"/brevantix_*.deb)
echo "package: $deb"
dpkg-deb -f "$deb" Package Version Depends

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in \
    ./usr/bin/brevantix \
    ./usr/bin/brevantix-check \
    ./usr/share/applications/brevantix.desktop \
    ./usr/share/icons/hicolor/scalable/apps/brevantix.svg \
    ./usr/share/mime/packages/brevantix.xml \
    ./usr/share/man/man1/brevantix.1.gz \
    ./usr/share/man/man1/brevantix-check.1.gz \
    ./usr/share/bash-completion/completions/brevantix-check; do
    grep -qxF "$file" <<<"$files" || fail "the package lacks $file"
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

version=$("$root/usr/bin/brevantix-check" --version) || fail "brevantix-check --version failed"
echo "installed: $version"
[ "$version" = "brevantix-check $(dpkg-deb -f "$deb" Version)" ] ||
    fail "brevantix-check --version says \"$version\""

grep -qE '^MimeType=(.*;)?model/iges;' "$root/usr/share/applications/brevantix.desktop" ||
    fail "the desktop entry does not name model/iges"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/brevantix.desktop" || fail "desktop entry"
fi
# The MIME database built from the package's definition alone.
XDG_DATA_DIRS="$root/usr/share" update-mime-database "$root/usr/share/mime"
for glob in '*.igs' '*.iges'; do
    grep -qF "model/iges:$glob" "$root/usr/share/mime/globs2" ||
        fail "the MIME definition does not give $glob to model/iges"
done

for page in "$root"/usr/share/man/man1/*.1.gz; do
    warnings=$(MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >"$root/page.txt") ||
        fail "man -l $(basename "$page") failed"
    [ -z "$warnings" ] || fail "man -l $(basename "$page"): $warnings"
    grep -q '^NAME' "$root/page.txt" || fail "man -l $(basename "$page") rendered no NAME section"
    echo "rendered: $(basename "$page"), $(wc -l <"$root/page.txt") lines"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) of the package failed"
    exit 1
fi
echo "package checked"
