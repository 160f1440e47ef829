#!/usr/bin/env bash
# Pushes the demo's sample site with the Windows corvanel-cli.exe, copied into
# a fresh folder, to the demo's stand-in interface, and checks that today's
# push log "yyyy-MM-dd推送成功日志.txt" appeared beside the executable, in code
# page 936, holding every page of the site. Run under the environment
# scripts/test-windows.sh sets up (WINEPREFIX, a UTF-8 locale).
#
# Usage: scripts/windows/push-beside-exe.sh path/to/corvanel-cli.exe
set -euo pipefail
exe=${1:?usage: push-beside-exe.sh corvanel-cli.exe}

folder=$(mktemp -d)
served=$folder/served.txt
cleanup() {
  [ -n "${server:-}" ] && kill "$server" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$folder"
}
trap cleanup EXIT
cp "$exe" "$folder/corvanel-cli.exe"

# The sample site and the stand-in, served by the Windows program itself.
wine "$folder/corvanel-cli.exe" demo --serve >"$served" 2>"$folder/served.err" &
server=$!
for _ in $(seq 1 300); do
  grep -q '^token ' "$served" 2>/dev/null && break
  sleep 0.1
done
site=$(sed -n 's/^site //p' "$served" | tr -d '\r')
endpoint=$(sed -n 's/^endpoint //p' "$served" | tr -d '\r')
token=$(sed -n 's/^token //p' "$served" | tr -d '\r')
[ -n "$token" ] || { echo "the demo served nothing:"; cat "$folder/served.err"; exit 1; }

(cd "$folder" && wine ./corvanel-cli.exe push --site "$site" --endpoint "$endpoint" \
  --token "$token" --depth 5 >"$folder/activity.txt" 2>"$folder/summary.txt") || {
  echo "the push failed:"; cat "$folder/summary.txt"; exit 1; }
tail -1 "$folder/summary.txt"

today=$(date +%Y-%m-%d)
log="$folder/${today}推送成功日志.txt"
[ -f "$log" ] || { echo "no push log beside the executable:"; ls "$folder"; exit 1; }
pages=$(grep -c . <(iconv -f CP936 -t UTF-8 "$log" | tr -d '\r' | grep '^>'))
echo "today's push log beside the executable: $(basename "$log"), $pages pages"
[ "$pages" -eq 30 ] || { echo "expected the 30 pages of the sample site"; exit 1; }
# In code page 936: the activity it echoes is local text, and the file converts.
iconv -f CP936 -t UTF-8 "$log" >/dev/null
