#!/usr/bin/env bash
# Cross-builds the Windows programs (corvanel.exe, corvanel-cli.exe) and every
# test program with mingw-w64, runs each test program once under Wine, then
# corvanel-cli.exe's demo and a push whose log lands beside the executable
# (the window's own tests run under Xvfb among the test programs). Ends with
# build-windows/corvanel-windows.zip and the installer
# build-windows/corvanel-setup.exe, tried under Wine in a fresh prefix
# (scripts/windows/installer.sh). Needs nothing but Debian's archive.
# On the way it pictures the window after a sample run in each CJK face, in
# build-windows/pictures/ (scripts/windows/window-screenshot.sh): docs/ holds
# copies, made by hand when the window changed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

./scripts/install-deps.sh --windows

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

CORVANEL_WINDOWS_DEPS=$(./scripts/windows/build-deps.sh | tail -1)
export CORVANEL_WINDOWS_DEPS
cmake --preset windows -DCORVANEL_WERROR=$werror
cmake --build --preset windows

# A Wine prefix of the project's own, outside the clone and apart from the
# user's; Wine needs a UTF-8 host locale for non-ASCII file names.
export WINEPREFIX=${CORVANEL_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/corvanel/wine}
export WINEDEBUG=-all
export LANG=C.UTF-8 LC_ALL=C.UTF-8
mkdir -p "$WINEPREFIX"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== creating the Wine prefix $WINEPREFIX"
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w
fi
cleanup() { wineserver -k 2>/dev/null || true; }
trap cleanup EXIT
# One Wine server for the test programs, up before the first of them: two
# programs that start Wine at the same moment on a cold server now and then
# wait for each other for over a minute, past a test's time limit. (The
# window's tests run in a prefix of their own, with their own desktop.)
wineserver -p
wine cmd /c exit >/dev/null 2>&1 || true

echo "== test programs under Wine"
ctest --preset windows

bin=$root/build-windows/bin
echo "== corvanel-cli.exe demo"
wine "$bin/corvanel-cli.exe" --version
wine "$bin/corvanel-cli.exe" demo --depth 2 >/dev/null

echo "== corvanel-cli.exe push: today's log beside the executable"
./scripts/windows/push-beside-exe.sh "$bin/corvanel-cli.exe"

echo "== corvanel.exe after a sample run, in each face: build-windows/pictures/"
for fonts in wenquanyi noto; do
  ./scripts/windows/window-screenshot.sh --fonts "$fonts" "$bin/corvanel.exe"
done

echo "== corvanel-windows.zip"
package=$root/build-windows/corvanel-windows
rm -rf "$package" "$package.zip"
mkdir -p "$package"
cp "$bin"/corvanel*.exe README.md "$package/"
(cd "$root/build-windows" && cmake -E tar cf corvanel-windows.zip --format=zip corvanel-windows)
ls -l "$package.zip"

echo "== corvanel-setup.exe: a silent install and uninstall in a fresh Wine prefix"
version=$(sed -n 's/^project(Corvanel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
./scripts/windows/installer.sh "$bin" "$version" "$root/build-windows/corvanel-setup.exe"
