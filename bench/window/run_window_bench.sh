#!/usr/bin/env bash
# The two windows under a same-day re-run of 100,000 addresses already
# accepted, each on a real X display (Xvfb with openbox): the Qt window
# (build/bench/window_bench) and, when the cross build made it, the native
# one under Wine (build-windows/bench/win32_window_bench.exe, in a Wine prefix
# of its own, $CORVANEL_WINDOW_WINEPREFIX-bench). Each prints its figures and
# whether the goals hold (the longest wait of a posted message under 100 ms,
# the window done within 2 s of the engine, every entry in the box).
# With --edit-box, only what the platform's edit box costs by itself, made as
# the activity box, under Wine (build-windows/bench/edit_box_bench.exe).
#
#   bench/window/run_window_bench.sh [--edit-box] [ADDRESSES]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
edit_box=false
if [ "${1:-}" = --edit-box ]; then edit_box=true; shift; fi
addresses=${1:-100000}
for tool in Xvfb openbox; do
  command -v "$tool" >/dev/null || { echo "run_window_bench.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT
exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 5>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8

wine=$(command -v wine64 || command -v wine || true)
wine_prefix=${CORVANEL_WINDOW_WINEPREFIX:-$HOME/.cache/corvanel/wine-window}-bench
if $edit_box; then
  program=$root/build-windows/bench/edit_box_bench.exe
  [ -f "$program" ] && [ -n "$wine" ] || { echo "run_window_bench.sh: no $program or no Wine (scripts/test-windows.sh builds it)" >&2; exit 1; }
  export WINEPREFIX=$wine_prefix
  WINEDEBUG=-all "$wine" "$program" "$addresses" 2>/dev/null | tr -d '\r'
  WINEDEBUG=-all wineserver -k 2>/dev/null || true
  exit 0
fi

status=0
qt=$root/build/bench/window_bench
if [ -x "$qt" ]; then
  QT_QPA_PLATFORM=xcb "$qt" "$addresses" 2>/dev/null || status=1
else
  echo "run_window_bench.sh: no $qt (cmake --build --preset default)" >&2
  status=1
fi

native=$root/build-windows/bench/win32_window_bench.exe
if [ -f "$native" ] && [ -n "$wine" ]; then
  export WINEPREFIX=$wine_prefix
  WINEDEBUG=-all "$wine" "$native" "$addresses" 2>/dev/null | tr -d '\r' || status=1
  WINEDEBUG=-all wineserver -k 2>/dev/null || true
else
  echo "run_window_bench.sh: no $native (scripts/test-windows.sh builds it)" >&2
fi
exit $status
