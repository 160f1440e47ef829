; The Windows installer, corvanel-setup.exe, made by makensis from the cross
; build (scripts/windows/installer.sh passes the defines below):
;   VERSION  the program's version, e.g. 2.1.0
;   BIN      the folder holding corvanel.exe and corvanel-cli.exe
;   SOURCE   the source tree (README.md, the icon)
;   OUTFILE  where the installer is written
;
; It installs into Program Files, adds a Start menu entry for the window and,
; when asked (the "command line on PATH" component, or /PATH on a silent
; install), the install folder to the user's PATH. Its uninstaller removes
; exactly what was installed: push logs, reports and the site history that
; runs left in the folder stay, and so does the folder with them.
;
; A 64-bit installer: the programs are 64-bit, and a 32-bit stub would need
; a 32-bit Windows layer where there may be none.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"
!include "WinMessages.nsh"

!define PRODUCT "Corvanel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvanel"
!define INSTALL_KEY "Software\Corvanel\Install"
!define ENVIRONMENT_KEY "Environment"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${INSTALL_KEY}" "Folder"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Corvanel developers"

!define MUI_ICON "${SOURCE}\src\win32\corvanel.ico"
!define MUI_UNICON "${SOURCE}\src\win32\corvanel.ico"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\corvanel.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

Section "${PRODUCT} (the window and corvanel-cli)" SecProgram
  SectionIn RO
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${BIN}\corvanel.exe"
  File "${BIN}\corvanel-cli.exe"
  File "/oname=README.md" "${SOURCE}\README.md"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\corvanel.exe" "" "$INSTDIR\corvanel.exe" 0

  WriteRegStr HKLM "${INSTALL_KEY}" "Folder" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Corvanel developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\corvanel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The user's PATH (HKCU\Environment) gets the folder, so that corvanel-cli
; runs from any console. A PATH longer than the installer can hold whole is
; left as it is, with a word why: rewriting it would cut it.
Section /o "The command line (corvanel-cli) on PATH" SecPath
  ReadRegStr $0 HKCU "${ENVIRONMENT_KEY}" "Path"
  StrLen $1 $0
  StrLen $2 "$INSTDIR"
  IntOp $1 $1 + $2
  ${If} $1 >= ${NSIS_MAX_STRLEN}
    DetailPrint "PATH is too long to change here; add $INSTDIR to it by hand."
    MessageBox MB_ICONEXCLAMATION|MB_OK "PATH is too long to change here; add $INSTDIR to it by hand." /SD IDOK
  ${Else}
    ${If} $0 == ""
      StrCpy $0 "$INSTDIR"
    ${Else}
      ${WordAdd} "$0" ";" "+$INSTDIR" $0
    ${EndIf}
    WriteRegExpandStr HKCU "${ENVIRONMENT_KEY}" "Path" "$0"
    WriteRegDWORD HKLM "${INSTALL_KEY}" "OnPath" 1
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  ${EndIf}
SectionEnd

Function .onInit
  ; A silent install asks for PATH with /PATH.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PATH" $1
  ${IfNot} ${Errors}
    SectionGetFlags ${SecPath} $1
    IntOp $1 $1 | ${SF_SELECTED}
    SectionSetFlags ${SecPath} $1
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  ; What the installer put there, and nothing else: the push logs, reports
  ; and history a run wrote beside the programs stay.
  Delete "$INSTDIR\corvanel.exe"
  Delete "$INSTDIR\corvanel-cli.exe"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  ReadRegDWORD $1 HKLM "${INSTALL_KEY}" "OnPath"
  ${If} $1 == 1
    ReadRegStr $0 HKCU "${ENVIRONMENT_KEY}" "Path"
    StrLen $2 $0
    ${If} $2 < ${NSIS_MAX_STRLEN}
      ${un.WordAdd} "$0" ";" "-$INSTDIR" $0
      WriteRegExpandStr HKCU "${ENVIRONMENT_KEY}" "Path" "$0"
      SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
    ${EndIf}
  ${EndIf}
  DeleteRegKey HKLM "${INSTALL_KEY}"
  DeleteRegKey /ifempty HKLM "Software\Corvanel"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
