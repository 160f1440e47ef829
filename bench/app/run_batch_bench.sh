#!/usr/bin/env bash
# 10,000 URLs pushed in batches, against the same bodies sent by curl, on
# loopback to the stand-ins of bench/app/StandInServer.cpp:
#   1. the interface with --batch 2000: 5 requests of 2,000 lines each;
#   2. IndexNow alone: 1 request of 10,000 URLs as the protocol's JSON.
# Each side runs ROUNDS times, the four commands in turn, each corvanel-cli
# round with a fresh log folder on a tmpfs; prints the median wall times and
# their ratio.
#
#   bench/app/run_batch_bench.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
rounds=${2:-7}
count=10000
batch=2000
token=bench-token
key=bench-key-0123456789
site=http://s.cn/

cmake --build "$build" --target corvanel-cli stand_in_server >/dev/null
scratch=$(mktemp -d /dev/shm/corvanel-batch-XXXXXX)
cleanup() {
  exec 3>&- 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

mkfifo "$scratch/server-in"
"$build/bench/stand_in_server" "$token" "$key" <"$scratch/server-in" >"$scratch/endpoints" &
exec 3>"$scratch/server-in"
for _ in $(seq 100); do [ "$(wc -l <"$scratch/endpoints")" -ge 2 ] && break; sleep 0.05; done
endpoint=$(sed -n 1p "$scratch/endpoints")
indexnow=$(sed -n 2p "$scratch/endpoints")

# The same bodies corvanel-cli sends: the URLs one per line in batches, and
# the IndexNow JSON with the key file at the site's root.
python3 - "$scratch" "$count" "$batch" "$endpoint?site=$site&token=$token" "$indexnow" "$key" <<'PY'
import json, sys
scratch, count, batch, target, indexnow, key = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), *sys.argv[4:7]
urls = ["http://s.cn/news/%d.html" % i for i in range(count)]
with open(scratch + "/urls.txt", "w") as f:
    f.write("\n".join(urls) + "\n")
cfg = []
for n, start in enumerate(range(0, count, batch)):
    body = scratch + "/batch-%d.txt" % n
    with open(body, "w") as f:
        f.write("\n".join(urls[start:start + batch]))
    cfg.append('url = "%s"\ndata-binary = "@%s"\noutput = "/dev/null"' % (target, body))
with open(scratch + "/batch.cfg", "w") as f:
    f.write("\nnext\n".join(cfg))
with open(scratch + "/indexnow.json", "w") as f:
    f.write(json.dumps({"host": "s.cn", "key": key, "keyLocation": "http://s.cn/%s.txt" % key,
                        "urlList": urls}, separators=(",", ":")))
PY

TIMEFORMAT='%3U %3S'  # the shell's own timing: CPU to the millisecond
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Prints the wall time; adds the command's own CPU time (user + system) to
# the file cpu-NAME, one line per round.
timed() {
  local name=$1 start
  shift
  start=$(date +%s.%N)
  { time "$@" >/dev/null 2>"$scratch/last-err"; } 2>"$scratch/time"
  echo "$(date +%s.%N) - $start" | bc
  awk '{print $1 + $2}' "$scratch/time" >>"$scratch/cpu-$name"
}
cli_round() {
  rm -rf "$scratch/logs" && mkdir "$scratch/logs"
  local name=$1
  shift
  timed "$name" "$build/bin/corvanel-cli" push --site "$site" --urls "$scratch/urls.txt" \
    --log-dir "$scratch/logs" "$@"
}

# The four commands take turns, round by round: a machine that slows down or
# speeds up meanwhile weighs on each side alike.
for _ in $(seq "$rounds"); do
  timed curl-batch curl -s -K "$scratch/batch.cfg" >>"$scratch/wall-curl-batch"
  cli_round cli-batch --token "$token" --endpoint "$endpoint" --batch "$batch" \
    >>"$scratch/wall-cli-batch"
  batch_summary=$(tail -n1 "$scratch/last-err")
  timed curl-indexnow curl -s -H "Content-Type: application/json; charset=utf-8" \
    --data-binary "@$scratch/indexnow.json" -o /dev/null "$indexnow" >>"$scratch/wall-curl-indexnow"
  cli_round cli-indexnow --indexnow-key "$key" --indexnow-endpoint "$indexnow" \
    >>"$scratch/wall-cli-indexnow"
  indexnow_summary=$(tail -n1 "$scratch/last-err")
done
for name in curl-batch cli-batch curl-indexnow cli-indexnow; do
  median <"$scratch/wall-$name" >"$scratch/$name"
done

ratio() { echo "scale=2; $1 / $2" | bc; }
cb=$(cat "$scratch/curl-batch") lb=$(cat "$scratch/cli-batch")
ci=$(cat "$scratch/curl-indexnow") li=$(cat "$scratch/cli-indexnow")
cpu() { median <"$scratch/cpu-$1"; }
echo "median of $rounds rounds, $count URLs; load average $(cut -d' ' -f1 /proc/loadavg)"
echo "curl -K, $((count / batch)) bodies of $batch lines:        ${cb} s  (CPU $(cpu curl-batch) s)"
echo "corvanel-cli push --batch $batch:             ${lb} s  ($(ratio "$lb" "$cb")x, CPU $(cpu cli-batch) s)  [$batch_summary]"
echo "curl, one IndexNow body of $count URLs:      ${ci} s  (CPU $(cpu curl-indexnow) s)"
echo "corvanel-cli push --indexnow-key:           ${li} s  ($(ratio "$li" "$ci")x, CPU $(cpu cli-indexnow) s)  [$indexnow_summary]"
