; Installer for the three programs. makensis is given:
;   -DVERSION=1.0 -DSTAGE=<folder with bin\ and share\> -DOUTFILE=<setup.exe>
; A 64-bit installer for 64-bit programs; Wine without 32-bit support runs it too.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"

Name "Netzlehre ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Netzlehre"
InstallDirRegKey HKLM "Software\Netzlehre" "InstallDir"
RequestExecutionLevel admin

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Netzlehre"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

Section "Netzlehre"
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    File /r "${STAGE}\*.*"
    WriteUninstaller "$INSTDIR\Deinstallieren.exe"

    CreateDirectory "$SMPROGRAMS\Netzlehre"
    CreateShortCut "$SMPROGRAMS\Netzlehre\Bitlauf.lnk" "$INSTDIR\bin\bitlauf.exe" "--virtueller-bus" "$INSTDIR\bin\bitlauf.exe" 0 "" "" "Busstation"
    CreateShortCut "$SMPROGRAMS\Netzlehre\Wegtafel.lnk" "$INSTDIR\bin\wegtafel.exe" "" "$INSTDIR\bin\wegtafel.exe" 0 "" "" "Routing-Trainer"
    CreateShortCut "$SMPROGRAMS\Netzlehre\Scheinblick.lnk" "$INSTDIR\bin\scheinblick.exe" "" "$INSTDIR\bin\scheinblick.exe" 0 "" "" "Seriennummernprüfung"
    CreateShortCut "$SMPROGRAMS\Netzlehre\Netzlehre deinstallieren.lnk" "$INSTDIR\Deinstallieren.exe"

    WriteRegStr HKLM "Software\Netzlehre" "InstallDir" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Netzlehre"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Netzlehre"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\bitlauf.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Deinstallieren.exe"'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\Netzlehre\*.lnk"
    RMDir "$SMPROGRAMS\Netzlehre"
    RMDir /r "$INSTDIR\bin"
    RMDir /r "$INSTDIR\share"
    Delete "$INSTDIR\LIESMICH.txt"
    Delete "$INSTDIR\Deinstallieren.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DeleteRegKey HKLM "Software\Netzlehre"
SectionEnd
