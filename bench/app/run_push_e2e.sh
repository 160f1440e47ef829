#!/usr/bin/env bash
# 10,000 new URLs pushed on top of today's 100,000-entry push log, log folder on
# a tmpfs, against the stand-in interface on loopback: `corvanel-cli push
# --urls` against one keep-alive `curl -K` sending the same 10,000 POSTs (the
# floor for the requests alone). Prints both wall times and how much the log
# grew against the new entries' own size.
#
#   bench/app/run_push_e2e.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
existing=100000
added=10000
token=bench-token
site=http://s.cn/

cmake --build "$build" --target corvanel-cli stand_in_server >/dev/null
scratch=$(mktemp -d /dev/shm/corvanel-e2e-XXXXXX)
cleanup() {
  exec 3>&- 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

mkfifo "$scratch/server-in"
"$build/bench/stand_in_server" "$token" <"$scratch/server-in" >"$scratch/endpoint" &
exec 3>"$scratch/server-in"
for _ in $(seq 100); do [ -s "$scratch/endpoint" ] && break; sleep 0.05; done
endpoint=$(head -n1 "$scratch/endpoint")

mkdir "$scratch/logs"
log="$scratch/logs/$(date +%F)推送成功日志.txt"
python3 - "$log" "$scratch/urls.txt" "$scratch/curl.cfg" "$endpoint?site=$site&token=$token" \
  "$existing" "$added" <<'PY'
import sys
log, urls, cfg, target, existing, added = sys.argv[1:3] + sys.argv[3:5] + [int(a) for a in sys.argv[5:7]]
url = lambda i: "http://s.cn/news/%d.html" % i
with open(log, "wb") as f:
    f.write("".join("\r\n>%s<" % url(i) for i in range(existing)).encode())
new = [url(i) for i in range(existing, existing + added)]
with open(urls, "w") as f:
    f.write("\n".join(new) + "\n")
with open(cfg, "w") as f:
    f.write("\nnext\n".join('url = "%s"\ndata = "%s"\noutput = "/dev/null"' % (target, u) for u in new))
PY
before=$(stat -c %s "$log")

start=$(date +%s.%N)
curl -s -K "$scratch/curl.cfg"
curl_s=$(echo "$(date +%s.%N) - $start" | bc)

start=$(date +%s.%N)
"$build/bin/corvanel-cli" push --site "$site" --token "$token" --endpoint "$endpoint" \
  --urls "$scratch/urls.txt" --log-dir "$scratch/logs" >/dev/null 2>"$scratch/summary"
cli_s=$(echo "$(date +%s.%N) - $start" | bc)

grew=$(($(stat -c %s "$log") - before))
entries=$(python3 -c "print(sum(len('\r\n>%s<' % l.strip()) for l in open('$scratch/urls.txt')))")
echo "curl -K, $added POSTs:                 ${curl_s} s"
echo "corvanel-cli push, $added new URLs:    ${cli_s} s  ($(tail -n1 "$scratch/summary"))"
echo "log grew by $grew bytes for $entries bytes of new entries"
