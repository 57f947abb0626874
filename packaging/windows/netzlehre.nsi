; Installer for the three programs. makensis is given:
;   -DVERSION=1.0 -DSTAGE=<folder with bin\ and share\> -DOUTFILE=<setup.exe>
; A 64-bit installer for 64-bit programs; Wine without 32-bit support runs it too.
; /KEINEFIREWALL (also with /S) leaves the firewall alone.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"

Name "Netzlehre ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Netzlehre"
InstallDirRegKey HKLM "Software\Netzlehre" "InstallDir"
RequestExecutionLevel admin

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Netzlehre"
!define FIREWALL_RULE "Bitlauf Netz-Bus"
!define NETSH '"$SYSDIR\netsh.exe" advfirewall firewall'

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

Section "Netzlehre" SecProgramme
    SectionIn RO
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

; Windows asks on every PC, the first time Bitlauf listens, whether it may
; receive from the network; a student without admin rights cannot allow it,
; and cancelling leaves a block rule that wins over any allow rule. The rule
; admits the program rather than ports: besides the domain's two multicast
; ports its sockets take whatever ports the system gives them at each start.
Section "Firewall: Netz-Bus" SecFirewall
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 != "Admin"
        MessageBox MB_OK|MB_ICONEXCLAMATION "Die Firewall-Regel „${FIREWALL_RULE}“ ist nicht angelegt: dafür braucht es Administratorrechte. Windows fragt deshalb beim ersten Start des Netz-Busses; LIESMICH.txt sagt, was zu erlauben ist." /SD IDOK
        DetailPrint "Keine Firewall-Regel angelegt: dafür braucht es Administratorrechte."
        Return
    ${EndIf}
    ; A rule from an earlier installation into this folder is replaced, not doubled.
    nsExec::ExecToLog '${NETSH} delete rule name="${FIREWALL_RULE}" program="$INSTDIR\bin\bitlauf.exe"'
    Pop $0
    nsExec::ExecToLog '${NETSH} add rule name="${FIREWALL_RULE}" dir=in action=allow program="$INSTDIR\bin\bitlauf.exe" enable=yes profile=private,domain protocol=udp'
    Pop $0
    ${If} $0 == 0
        DetailPrint "Firewall-Regel „${FIREWALL_RULE}“ angelegt (eingehend UDP, Profile Privat und Domäne)."
    ${Else}
        MessageBox MB_OK|MB_ICONEXCLAMATION "Die Firewall-Regel „${FIREWALL_RULE}“ ließ sich nicht anlegen (netsh: $0). Windows fragt deshalb beim ersten Start des Netz-Busses; LIESMICH.txt sagt, was zu erlauben ist." /SD IDOK
        DetailPrint "Firewall-Regel „${FIREWALL_RULE}“ nicht angelegt (netsh: $0)."
    ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecProgramme} "Bitlauf, Wegtafel und Scheinblick mit Startmenü-Einträgen."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecFirewall} "Erlaubt Bitlauf, im Schulnetz (Profile Privat und Domäne) UDP zu empfangen, damit der Netz-Bus die anderen PCs hört. Windows fragt dann nicht mehr beim ersten Start."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/KEINEFIREWALL" $1
    ${IfNot} ${Errors}
        !insertmacro UnselectSection ${SecFirewall}
    ${EndIf}
FunctionEnd

Section "Uninstall"
    SetShellVarContext all
    ; Only the rule for this folder's Bitlauf; none there is no error.
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 == "Admin"
        nsExec::ExecToLog '${NETSH} delete rule name="${FIREWALL_RULE}" program="$INSTDIR\bin\bitlauf.exe"'
        Pop $0
    ${EndIf}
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
