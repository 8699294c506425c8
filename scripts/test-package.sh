#!/usr/bin/env bash
# Makes the Debian package from a finished build and checks it:
#   scripts/test-package.sh [BUILD_DIR]      (default: build)
#   1. cpack -G DEB in the build folder;
#   2. dpkg-deb -c lists every file the package must hold;
#   3. lintian finds no error and no warning in it (info and pedantic tags are shown only);
#   4. dpkg -x unpacks it into a scratch root, where brevantix-check --version runs, the
#      changelog's version is the package's, the desktop entry names the IGES MIME type, and the
#      system's MIME database with the package's rules gives *.igs and *.iges to that type and
#      recognises IGES content with any line end;
#   5. man -l renders each manual page without a warning.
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
    ./usr/share/bash-completion/completions/brevantix-check \
    ./usr/share/doc/brevantix/copyright \
    ./usr/share/doc/brevantix/changelog.gz; do
    grep -qxF "$file" <<<"$files" || fail "the package lacks $file"
done

# Errors and warnings fail; info and pedantic tags are shown for what they are worth.
lintian_status=0
lintian_tags=$(lintian --fail-on error,warning --display-info --pedantic "$deb" 2>&1) ||
    lintian_status=$?
grep -v 'running with root privileges' <<<"$lintian_tags" || true
[ "$lintian_status" -eq 0 ] || fail "lintian found errors or warnings (status $lintian_status)"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

version=$("$root/usr/bin/brevantix-check" --version) || fail "brevantix-check --version failed"
echo "installed: $version"
[ "$version" = "brevantix-check $(dpkg-deb -f "$deb" Version)" ] ||
    fail "brevantix-check --version says \"$version\""

zcat "$root/usr/share/doc/brevantix/changelog.gz" >"$root/changelog"
changelog_version=$(dpkg-parsechangelog -l "$root/changelog" --show-field Version) ||
    fail "the changelog does not parse"
[ "$changelog_version" = "$(dpkg-deb -f "$deb" Version)" ] ||
    fail "the changelog's latest version is \"$changelog_version\", not the package's"

grep -qE '^MimeType=(.*;)?model/iges;' "$root/usr/share/applications/brevantix.desktop" ||
    fail "the desktop entry does not name model/iges"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/brevantix.desktop" || fail "desktop entry"
fi
# The MIME database as the installed package leaves it: the system's definitions (Debian's
# shared-mime-info gives the globs) with the package's rules added.
mime=$root/mime-database
mkdir -p "$mime/mime/packages" "$mime/home"
system_mime=/usr/share/mime/packages/freedesktop.org.xml
[ -f "$system_mime" ] || fail "no $system_mime: install shared-mime-info"
cp "$system_mime" "$root"/usr/share/mime/packages/*.xml "$mime/mime/packages/"
update-mime-database "$mime/mime" 2>/dev/null
for glob in '*.igs' '*.iges'; do
    grep -qF "model/iges:$glob" "$mime/mime/globs2" ||
        fail "the MIME database does not give $glob to model/iges"
done
# The content alone (a name without any extension): two Start lines with each line end.
for end in 'LF:\n' 'CRLF:\r\n' 'CR:\r'; do
    sample=$root/start-lines-${end%%:*}
    printf "%-72sS      1${end#*:}%-72sS      2${end#*:}" start second >"$sample"
    type=$(XDG_DATA_HOME=$mime/home XDG_DATA_DIRS=$mime gio info -a standard::content-type \
        "$sample" | sed -n 's/^ *standard::content-type: //p') || type="(none)"
    [ "$type" = model/iges ] || fail "a file with ${end%%:*} line ends is taken for \"$type\""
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
