; The installer of Brevantix for Windows: brevantix.exe and brevantix-check.exe, a Start-menu
; entry, "Open with" for .igs and .iges files, and an uninstaller that removes all of that and
; leaves the user's settings (HKCU\SOFTWARE\Brevantix V1.00). Silent with /S.
;
; makensis -DARCH=x64|x86 -DVERSION=1.2.3 -DPROGRAM=brevantix.exe -DCHECKER=brevantix-check.exe
;          -DOUTFILE=brevantix-1.2.3-x64-setup.exe installer.nsi

Unicode true
!if "${ARCH}" == "x64"
Target amd64-unicode
!endif
!include "LogicLib.nsh"
!include "x64.nsh"

!define APP "Brevantix"
!define PROGID "Brevantix.IGES"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Brevantix"
!define OPEN_COMMAND '"$INSTDIR\brevantix.exe" "%1"'

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
!if "${ARCH}" == "x64"
InstallDir "$PROGRAMFILES64\${APP}"
!else
InstallDir "$PROGRAMFILES\${APP}"
!endif
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${APP}"
VIAddVersionKey "FileDescription" "${APP} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" ""

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
!if "${ARCH}" == "x64"
    ${IfNot} ${RunningX64}
        MessageBox MB_OK|MB_ICONSTOP "This installer is for 64-bit Windows." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
!endif
    SetShellVarContext all
FunctionEnd

Function un.onInit
!if "${ARCH}" == "x64"
    SetRegView 64
!endif
    SetShellVarContext all
FunctionEnd

Section "Install"
    SetOutPath "$INSTDIR"
    File "/oname=brevantix.exe" "${PROGRAM}"
    File "/oname=brevantix-check.exe" "${CHECKER}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortCut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\brevantix.exe"

    ; "Open with": the program's file type, offered for both extensions without taking them.
    WriteRegStr HKLM "Software\Classes\${PROGID}" "" "IGES file"
    WriteRegStr HKLM "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\brevantix.exe,0"
    WriteRegStr HKLM "Software\Classes\${PROGID}\shell\open\command" "" '${OPEN_COMMAND}'
    WriteRegStr HKLM "Software\Classes\.igs\OpenWithProgids" "${PROGID}" ""
    WriteRegStr HKLM "Software\Classes\.iges\OpenWithProgids" "${PROGID}" ""
    WriteRegStr HKLM "Software\Classes\Applications\brevantix.exe\shell\open\command" "" '${OPEN_COMMAND}'
    WriteRegStr HKLM "Software\Classes\Applications\brevantix.exe\SupportedTypes" ".igs" ""
    WriteRegStr HKLM "Software\Classes\Applications\brevantix.exe\SupportedTypes" ".iges" ""

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${APP}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\brevantix.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ; Explorer reads the associations again.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
    Delete "$SMPROGRAMS\${APP}.lnk"
    Delete "$INSTDIR\brevantix.exe"
    Delete "$INSTDIR\brevantix-check.exe"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegValue HKLM "Software\Classes\.igs\OpenWithProgids" "${PROGID}"
    DeleteRegValue HKLM "Software\Classes\.iges\OpenWithProgids" "${PROGID}"
    DeleteRegKey /ifempty HKLM "Software\Classes\.igs\OpenWithProgids"
    DeleteRegKey /ifempty HKLM "Software\Classes\.iges\OpenWithProgids"
    DeleteRegKey /ifempty HKLM "Software\Classes\.igs"
    DeleteRegKey /ifempty HKLM "Software\Classes\.iges"
    DeleteRegKey HKLM "Software\Classes\${PROGID}"
    DeleteRegKey HKLM "Software\Classes\Applications\brevantix.exe"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ; The user's settings (HKCU\SOFTWARE\Brevantix V1.00) stay for a later install.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
