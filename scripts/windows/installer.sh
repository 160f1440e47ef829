#!/usr/bin/env bash
# Makes the Windows installer from the cross build, then tries it under Wine
# in a fresh prefix: a silent install (/S /PATH) into Program Files,
# corvanel-cli.exe --version from the installed folder, the Start menu entry
# and the PATH entry, then a silent uninstall that leaves no program file,
# no entry and no PATH change, and keeps the push log a run left there.
#
#   scripts/windows/installer.sh BIN VERSION OUTFILE
# The fresh prefix is made in $CORVANEL_INSTALLER_WINEPREFIX (default: a
# temporary folder), emptied first and removed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(cd "$1" && pwd)
version=$2
setup=$3

makensis -V2 -DVERSION="$version" -DBIN="$bin" -DSOURCE="$root" -DOUTFILE="$setup" \
  "$root/packaging/windows/corvanel.nsi"
ls -l "$setup"

prefix=${CORVANEL_INSTALLER_WINEPREFIX:-$(mktemp -d /tmp/corvanel-installer-wine.XXXXXX)}
rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
wineboot --init >/dev/null 2>&1 || true
wineserver -w

folder="$prefix/drive_c/Program Files/Corvanel"
shortcut="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Corvanel.lnk"
user_path() {
  wine reg query 'HKCU\Environment' /v Path 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *Path *REG_[A-Z_]* *//p'
}
fail() { echo "installer: $*" >&2; exit 1; }

echo "== silent install"
wine "$setup" /S /PATH
wineserver -w
for file in corvanel.exe corvanel-cli.exe README.md uninstall.exe; do
  [ -f "$folder/$file" ] || fail "not installed: Program Files/Corvanel/$file"
done
[ -f "$shortcut" ] || fail "no Start menu entry"
case ";$(user_path);" in
  *";C:\\Program Files\\Corvanel;"*) ;;
  *) fail "the user's PATH lacks the install folder: $(user_path)" ;;
esac

echo "== corvanel-cli.exe --version from the installed folder"
got=$(wine 'C:\Program Files\Corvanel\corvanel-cli.exe' --version | tr -d '\r')
[ "$got" = "corvanel-cli $version" ] || fail "corvanel-cli.exe --version printed '$got'"
echo "$got"

echo "== silent uninstall"
# A push log that a run wrote beside the programs: the uninstaller keeps it.
log_name='2027-01-02推送成功日志.txt'
printf '\r\n>http://s.cn/<' >"$folder/$log_name"
wine "$folder/uninstall.exe" /S
wineserver -w
for file in corvanel.exe corvanel-cli.exe README.md uninstall.exe; do
  [ ! -e "$folder/$file" ] || fail "left behind: Program Files/Corvanel/$file"
done
[ -f "$folder/$log_name" ] || fail "the push log was removed"
[ ! -e "$shortcut" ] || fail "the Start menu entry was left behind"
case ";$(user_path);" in
  *";C:\\Program Files\\Corvanel;"*) fail "PATH still holds the install folder" ;;
esac
if wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvanel' \
     >/dev/null 2>&1; then
  fail "the uninstall entry was left behind"
fi
echo "installer: installs, runs and uninstalls silently; the push log stays"
