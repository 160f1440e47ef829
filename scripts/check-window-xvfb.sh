#!/usr/bin/env bash
# Uses the window on a real X display as a site owner would, in the Chinese
# locale: Xvfb with a window manager (openbox), a private D-Bus session with
# its own keyring, and a temporary home, so nothing of the user's is read or
# changed. The program runs in its demo mode (update endpoint, site and
# submission interface on 127.0.0.1) and is driven with xdotool:
#
#   1. a site of 1336 addresses: the site, token and depth typed, Tab and
#      Shift+Tab to Start, Space; after the run every counter shows its whole
#      text (1336/1336), the focus is back on Start, Tab visits every control;
#   2. a second start: the boxes show the site, token and depth of that run;
#      with the token emptied, Start shows "Token未填写！" in a box whose title
#      bar is empty and that asks for a close box only (openbox gives every
#      dialog a minimise button all the same);
#   3. a start whose update endpoint offers a newer version: the prompt's
#      buttons read 是/否, Escape declines and the program ends.
#
# Screenshots of each step land in the output folder (first argument, default
# build/window-check) for a person to look at. The program is
# $CORVANEL_WINDOW, default build/bin/corvanel. Exit 0: every check passed;
# 1: one failed; 77: a tool is missing (scripts/install-deps.sh installs them).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=${CORVANEL_WINDOW:-$root/build/bin/corvanel}
out=${1:-$root/build/window-check}
pages=1336

if [ "${CORVANEL_XVFB_INSIDE:-}" != 1 ]; then
  for tool in Xvfb openbox xdotool import convert dbus-run-session gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "skipped: $tool is not installed (scripts/install-deps.sh installs it)" >&2
      exit 77
    fi
  done
  if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
    echo "skipped: the zh_CN.UTF-8 locale is not generated (scripts/install-deps.sh does it)" >&2
    exit 77
  fi
  [ -x "$program" ] || { echo "no program at $program: build first" >&2; exit 1; }
  mkdir -p "$out"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/home" "$work/config" "$work/data" "$work/cache" "$work/run"
  chmod 700 "$work/run"
  # Run the checks again inside a private session bus.
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS \
    HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run" \
    LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 LANGUAGE= \
    CORVANEL_XVFB_INSIDE=1 CORVANEL_WINDOW="$program" WORK="$work" \
    dbus-run-session -- "$0" "$out" && status=0 || status=$?
  exit "$status"
fi

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

failures=0
ok() { echo "ok: $*"; }
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# Waits until `file` holds a block "event<TAB>`event`" (the `count`th one).
wait_event() {
  local file=$1 event=$2 count=${3:-1} limit=${4:-120}
  for _ in $(seq $((limit * 10))); do
    if [ -f "$file" ] && [ "$(grep -c "^event	$event\$" "$file")" -ge "$count" ]; then return 0; fi
    sleep 0.1
  done
  fail "no '$event' from the window in ${limit}s"
  return 1
}

# The last block of `event` in `file`.
last_block() {
  awk -v want="$2" -F '\t' '
    $1 == "event" { inside = ($2 == want); if (inside) block = ""; next }
    inside { block = block $0 "\n" }
    END { printf "%s", block }' "$1"
}

# The value (second field) of the control `name` in a block.
field() { printf '%s' "$1" | awk -v want="$2" -F '\t' '$1 == want { print $2; exit }'; }

expect() {
  local what=$1 got=$2 want=$3
  if [ "$got" = "$want" ]; then ok "$what: $got"; else fail "$what: '$got', expected '$want'"; fi
}

window_id() {
  timeout 30 xdotool search --sync --onlyvisible --name '^Corvanel$' | head -1
}

# Closes the window `id` as a user does (Alt+F4 to the window manager) and
# waits for the program `pid` to end.
close_window() {
  local id=$1 pid=$2
  xdotool windowactivate --sync "$id" key --clearmodifiers alt+F4
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if wait "$pid"; then ok "the window closed, the program ended"; else fail "exit code $?"; fi
}

# A keyring of its own: the daemon makes it, unlocked, from this password.
printf corvanel-check | gnome-keyring-daemon --unlock --components=secrets >/dev/null

# A display and a window manager.
exec 5>"$WORK/display"
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 5>&-
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$WORK/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

echo "== a run over a site of $pages addresses"
state="$WORK/state-run"
"$CORVANEL_WINDOW" --demo --demo-pages "$pages" --demo-state "$state" >"$WORK/run.out" &
app=$!
wait_event "$state" shown
site=$(sed -n 's/^site: //p' "$WORK/run.out")
token=$(sed -n 's/^token: //p' "$WORK/run.out")
window=$(window_id)
xdotool windowactivate --sync "$window"
sleep 0.5
# The site box has the focus; the rest is reached with Tab and Shift+Tab.
xdotool type --delay 2 "$site"
xdotool key Tab
xdotool type --delay 2 "$token"
xdotool key Tab Tab Tab ctrl+a
xdotool type 3
xdotool key shift+Tab shift+Tab space
wait_event "$state" run-finished 1 600
sleep 0.5
import -window root "$out/1-run.png"
block=$(last_block "$state" run-finished)
expect "site box" "$(field "$block" 编辑框_site)" "$site"
expect "token box" "$(field "$block" 编辑框_token)" "$token"
expect "depth box" "$(field "$block" 编辑框_爬取深度)" 3
expect "focus after the run" "$(field "$block" focus)" 按钮_开始推送
expect "found" "$(field "$block" 透明标签_爬虫获取URL数)" "爬虫获取URL数：$pages"
expect "progress" "$(field "$block" 透明标签_提交URL进度)" "提交URL进度：$pages/$pages"
expect "successes" "$(field "$block" 透明标签_推送成功数)" "推送成功条数：$pages"
expect "submissions" "$(field "$block" 透明标签_推送条数)" "推送条数：$pages"
cut=$(printf '%s' "$block" | awk -F '\t' '$1 ~ /^透明标签_/ && $3 != "whole" { print $1 }')
expect "counters whose text is cut" "$cut" ""
colours=$(convert "$out/1-run.png" -format %k info:)
if [ "$colours" -gt 50 ]; then ok "the screenshot shows the window ($colours colours)"; else
  fail "the screenshot is nearly blank ($colours colours)"; fi

# Tab from Start visits every control and comes back.
xdotool key --delay 100 Tab Tab Tab Tab Tab Tab Tab
sleep 0.5
visited=$(grep -A1 '^event	focus$' "$state" | grep '^focus	' | tail -7 | cut -f2 | paste -sd ' ')
expect "Tab from Start visits" "$visited" \
  "按钮_清空数据 编辑框_爬取深度 编辑框3 超级链接框1 编辑框_site 编辑框_token 按钮_开始推送"
close_window "$window" "$app"

echo "== a second start"
state="$WORK/state-second"
"$CORVANEL_WINDOW" --demo --demo-state "$state" >"$WORK/second.out" &
app=$!
wait_event "$state" shown
window=$(window_id)
sleep 0.5
import -window root "$out/2-second-start.png"
block=$(last_block "$state" shown)
expect "remembered site" "$(field "$block" 编辑框_site)" "$site"
expect "remembered token" "$(field "$block" 编辑框_token)" "$token"
expect "remembered depth" "$(field "$block" 编辑框_爬取深度)" 3

# The token emptied (the second Tab stop), Start pressed: the check's box.
xdotool windowactivate --sync "$window" key --delay 100 Tab ctrl+a BackSpace Tab space
wait_event "$state" message-box
box=$(timeout 30 xdotool search --sync --onlyvisible --name '^ $' | head -1)
if [ -n "$box" ]; then
  ok "the box's title bar is empty"
  # The Motif hints: flags, functions, decorations. Functions: 0x8 minimise,
  # 0x10 maximise, 0x20 close; decorations: 0x20 minimise, 0x40 maximise.
  read -r functions decorations < <(xprop -id "$box" _MOTIF_WM_HINTS |
    sed -n 's/.* = *\([^,]*\), *\([^,]*\), *\([^,]*\),.*/\2 \3/p')
  if [ -n "$functions" ] && (( (functions & 0x18) == 0 && (functions & 0x20) != 0 &&
                               (decorations & 0x60) == 0 )); then
    ok "the box asks for a close box only (functions $functions, decorations $decorations)"
  else
    fail "the box asks for more than a close box: $(xprop -id "$box" _MOTIF_WM_HINTS)"
  fi
  import -window root "$out/2-refused-input.png"
  xdotool windowactivate --sync "$box" key Return
else
  fail "no message box with an empty title: $(last_block "$state" message-box | head -1)"
fi
close_window "$window" "$app"

echo "== an update on offer"
state="$WORK/state-update"
"$CORVANEL_WINDOW" --demo --demo-offer-update --demo-state "$state" >"$WORK/update.out" &
app=$!
wait_event "$state" message-box
prompt=$(timeout 30 xdotool search --sync --onlyvisible --name '^信息：$' | head -1)
sleep 0.5
import -window root "$out/3-update-prompt.png"
block=$(last_block "$state" message-box)
buttons=$(printf '%s' "$block" | awk -F '\t' '$1 == "buttons" { $1 = ""; print }' | sed 's/^ //')
case "$buttons" in
  *是*否* | *否*是*) ok "the prompt's buttons: $buttons" ;;
  *) fail "the prompt's buttons: '$buttons', expected 是 and 否" ;;
esac
xdotool windowactivate --sync "$prompt" key Escape
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if wait "$app"; then ok "declining ends the program (exit code 0)"; else fail "exit code $?"; fi
if grep -q '^event	shown$' "$state"; then fail "a window came up after declining"; else
  ok "no window after declining"; fi

echo "screenshots in $out"
[ "$failures" -eq 0 ]
