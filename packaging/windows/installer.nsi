; The Vostrel installer, made by makensis from the staged release (see
; CMakeLists.txt, which passes VERSION, STAGE, ICON, PROGRAM_ID and OUT).
;
; It installs for the user who runs it, without administrator rights: into
; %LOCALAPPDATA%\Programs\Vostrel, with a Start-menu entry, .vrx files opening
; in vostrel.exe with its icon, and an entry in the list of installed programs,
; all under HKEY_CURRENT_USER. The uninstaller removes exactly those files and
; keys; the user's Plugins (%APPDATA%\vostrel\Plugins) stay. Silent: /S, and
; /D=FOLDER for another folder.
; A 64-bit installer, as the program is (and as a 64-bit-only Wine runs).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
Name "Vostrel ${VERSION}"
OutFile "${OUT}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\Vostrel"
ShowInstDetails show

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vostrel"
!define CLASSES "Software\Classes"
!define SHCNE_ASSOCCHANGED 0x08000000

!system 'python3 "${__FILEDIR__}/list-files" "${STAGE}" "${STAGE}.install.nsh" "${STAGE}.uninstall.nsh"' = 0

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Vostrel"
  !include "${STAGE}.install.nsh"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Vostrel.lnk" "$INSTDIR\vostrel.exe"

  WriteRegStr HKCU "${CLASSES}\.vrx" "" "${PROGRAM_ID}"
  WriteRegStr HKCU "${CLASSES}\${PROGRAM_ID}" "" "Плагин Vostrel`a"
  WriteRegStr HKCU "${CLASSES}\${PROGRAM_ID}\DefaultIcon" "" '"$INSTDIR\vostrel.exe",0'
  WriteRegStr HKCU "${CLASSES}\${PROGRAM_ID}\shell\open\command" "" '"$INSTDIR\vostrel.exe" "%1"'

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Vostrel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Vostrel developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\vostrel.exe",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
  !include "${STAGE}.uninstall.nsh"
  Delete "$SMPROGRAMS\Vostrel.lnk"
  ; The file type only while it still names this program.
  ReadRegStr $0 HKCU "${CLASSES}\.vrx" ""
  StrCmp $0 "${PROGRAM_ID}" 0 +2
    DeleteRegKey HKCU "${CLASSES}\.vrx"
  DeleteRegKey HKCU "${CLASSES}\${PROGRAM_ID}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
SectionEnd
