#!/usr/bin/env bash
# The installer of the Windows build in a fresh Wine prefix: silent install (/S), the files, the
# Start-menu entry and the "Open with" registration in place, the installed checker run on a
# sample, then silent uninstall: nothing left of the program, the user's settings kept.
#   scripts/test-windows-installer.sh BUILD_DIR   (wine64 and wineserver found as in test-windows.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
wine=${BREVANTIX_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
wineserver=${BREVANTIX_WINESERVER:-$(dirname "$wine")/wineserver}
setup=$(ls "$build"/brevantix-*-x64-setup.exe)

export WINEPREFIX=$PWD/$build/wine-installer
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$WINEPREFIX"
"$wine" wineboot -i >/dev/null 2>&1 || true
"$wineserver" -w

failed=0
check() { # description, command...
    local what=$1
    shift
    if "$@" >/dev/null 2>&1; then
        echo "  ok: $what"
    else
        echo "  FAILED: $what" >&2
        failed=1
    fi
}
absent() { ! "$@"; }
reg_query() { "$wine" reg query "$@"; }

program_dir="$WINEPREFIX/drive_c/Program Files/Brevantix"
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Brevantix.lnk"

echo "silent install"
"$wine" "$setup" /S
"$wineserver" -w
check "brevantix.exe installed" test -f "$program_dir/brevantix.exe"
check "brevantix-check.exe installed" test -f "$program_dir/brevantix-check.exe"
check "uninstaller installed" test -f "$program_dir/uninstall.exe"
check "Start-menu entry" test -f "$start_menu"
check "Open with .igs" reg_query 'HKLM\Software\Classes\.igs\OpenWithProgids' /v Brevantix.IGES
check "Open with .iges" reg_query 'HKLM\Software\Classes\.iges\OpenWithProgids' /v Brevantix.IGES
check "open command" reg_query 'HKLM\Software\Classes\Brevantix.IGES\shell\open\command'
check "uninstall entry" reg_query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brevantix'

# The installed checker on a faulty sample: exit status 1 and its tree.
work=$WINEPREFIX/drive_c/work
mkdir -p "$work"
cp cli/testdata/faults.igs "$work/"
status=0
"$wine" "$program_dir/brevantix-check.exe" 'C:\work\faults.igs' >"$work/out.txt" 2>&1 || status=$?
check "the installed checker runs (exit status 1 for a faulty file)" test "$status" = 1
check "the installed checker prints the tree" grep -q "faults.igs" "$work/out.txt"

# A setting of the user's, as the program stores it.
"$wine" reg add 'HKCU\SOFTWARE\Brevantix V1.00\Settings' /v CopieFile /t REG_SZ /d True /f >/dev/null 2>&1

echo "silent uninstall"
"$wine" "$program_dir/uninstall.exe" /S
"$wineserver" -w
# The uninstaller runs from a copy in the temporary folder, which ends after the original.
waited=0
while [ -e "$program_dir" ] && [ $waited -lt 300 ]; do
    sleep 0.1
    waited=$((waited + 1))
done
check "program folder removed" absent test -e "$program_dir"
check "Start-menu entry removed" absent test -e "$start_menu"
check "file type removed" absent reg_query 'HKLM\Software\Classes\Brevantix.IGES'
check "Open with .igs removed" absent reg_query 'HKLM\Software\Classes\.igs\OpenWithProgids' /v Brevantix.IGES
check "uninstall entry removed" absent reg_query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brevantix'
check "the user's settings kept" reg_query 'HKCU\SOFTWARE\Brevantix V1.00\Settings' /v CopieFile
"$wineserver" -k 2>/dev/null || true
exit $failed
