#!/usr/bin/env bash
# Pictures the native window under Wine: starts corvanel.exe on a virtual X
# display, lets it push the built-in sample site to the stand-in interface
# (its --demo mode, all on 127.0.0.1), and writes the window, frame included,
# as a PNG once the run has ended.
#
#   scripts/windows/window-screenshot.sh [--fonts wenquanyi|noto] [CORVANEL_EXE] [OUTPUT_PNG]
#
# --fonts: the one CJK face Wine is to see (tests/fonts/only-FONTS.conf),
# default wenquanyi. Defaults: build-windows/bin/corvanel.exe and
# build-windows/pictures/window-windows[-noto].png; the pictures in docs/ are
# copied from there by hand when the window changed, so nothing here changes
# the work tree. Needs Wine, Xvfb, xdotool and ImageMagick's import
# (scripts/install-deps.sh --windows), and Wine's fonts for the title bar's
# buttons (fonts-wine).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
fonts=wenquanyi
if [ "${1:-}" = --fonts ]; then
  fonts=${2:?--fonts takes wenquanyi or noto}
  shift 2
fi
case "$fonts" in
  wenquanyi) picture=window-windows.png ;;
  noto) picture=window-windows-noto.png ;;
  *) echo "window-screenshot.sh: --fonts takes wenquanyi or noto, not $fonts" >&2; exit 2 ;;
esac
exe=${1:-$root/build-windows/bin/corvanel.exe}
output=${2:-$root/build-windows/pictures/$picture}
wine=$(command -v wine64 || command -v wine || true)
for tool in "$wine" Xvfb import winepath xdotool; do
  if [ -z "$tool" ] || ! command -v "$tool" >/dev/null; then
    echo "window-screenshot.sh: ${tool:-wine} is missing (scripts/install-deps.sh --windows)" >&2
    exit 1
  fi
done
[ -f "$exe" ] || { echo "window-screenshot.sh: no $exe (build it first)" >&2; exit 1; }

# A display number nobody uses.
display=
for number in $(seq 90 130); do
  if [ ! -e "/tmp/.X$number-lock" ] && [ ! -e "/tmp/.X11-unix/X$number" ]; then
    display=":$number"
    break
  fi
done
[ -n "$display" ] || { echo "window-screenshot.sh: no free X display number" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
wine_pid=
finish() {
  [ -n "$wine_pid" ] && kill "$wine_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done
# Every Wine start below (winepath too) sees that display: Wine binds a
# prefix's desktop to the display its first program meets.
export DISPLAY=$display

# A Wine prefix of its own for each face (Wine keeps every font it once saw),
# where Wine draws the window's frame and title bar as the system does (no
# window manager runs on the virtual display), its buttons in Wine's Marlett
# font; made at the first use (half a minute), then kept.
export WINEPREFIX=${CORVANEL_WINDOW_WINEPREFIX:-$HOME/.cache/corvanel/wine-window}-$fonts
export FONTCONFIG_FILE=$root/tests/fonts/only-$fonts.conf
if [ ! -e "$WINEPREFIX/.corvanel-frame" ]; then
  mkdir -p "$WINEPREFIX"
  WINEDEBUG=-all "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f \
    >/dev/null 2>&1
  WINEDEBUG=-all wineserver -w  # the window reads the setting at its start
  touch "$WINEPREFIX/.corvanel-frame"
fi
if [ -f /usr/share/wine/fonts/marlett.ttf ] && [ -d "$WINEPREFIX/drive_c/windows/Fonts" ]; then
  cp -n /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
fi

# A Chinese user's window: the activity times read 上午/下午.
ready="$work/ready"
LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 WINEDEBUG=-all \
  "$wine" "$exe" --demo "$(winepath -w "$ready" 2>/dev/null)" >"$work/wine.log" 2>&1 &
wine_pid=$!

# The first start of Wine makes its prefix; the sample run takes a second or two.
for _ in $(seq 1200); do
  [ -e "$ready" ] && break
  if ! kill -0 "$wine_pid" 2>/dev/null; then
    echo "window-screenshot.sh: corvanel.exe ended before its run did" >&2
    cat "$work/wine.log" >&2
    exit 1
  fi
  sleep 0.1
done
[ -e "$ready" ] || { echo "window-screenshot.sh: the run did not end in time" >&2; exit 1; }
sleep 1  # the last updates painted

# The window's outer place on the screen: centred, 874 x 614.
read -r width height < <(DISPLAY=$display xdotool getdisplaygeometry)
mkdir -p "$(dirname "$output")"
import -display "$display" -window root \
  -crop "874x614+$(((width - 874) / 2))+$(((height - 614) / 2))" +repage "$output"

# Removing the file closes the window; the program ends by itself.
rm -f "$ready"
for _ in $(seq 100); do
  kill -0 "$wine_pid" 2>/dev/null || break
  sleep 0.1
done
wine_pid=
WINEDEBUG=-all wineserver -k 2>/dev/null || true

# A window Wine never showed leaves a black square: the picture must hold the
# window's light face where the frame's inside begins and a page of colours.
corner=$(convert "$output" -format '%[hex:p{20,40}]' info:)
colours=$(identify -format '%k' "$output")
case "$corner" in
  000000*)
    echo "window-screenshot.sh: no window in the picture ($output is black at 20,40)" >&2
    exit 1 ;;
esac
if [ "$colours" -lt 64 ]; then
  echo "window-screenshot.sh: $output holds only $colours colours; the window was not drawn" >&2
  exit 1
fi
echo "$output"
