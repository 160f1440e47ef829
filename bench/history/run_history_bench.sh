#!/usr/bin/env bash
# The site history's goals (bench/README.md):
# - planning 1,000,000 addresses against a history of 10,000,000 rows, and
#   100,000 and 300,000 against the same, to see it grow in line;
# - status and report --html (a year) on that history;
# - what the history costs a push of 10,000 URLs, one by one and in batches,
#   against the same push without one, to the stand-in interface on loopback.
# The 10,000,000-row history is made once into BUILD_DIR/bench-data (about
# 1 GB); each run works on a copy on a tmpfs.
#
#   bench/history/run_history_bench.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" --target history_bench corvanel-cli stand_in_server >/dev/null

data="$build/bench-data/history-10m"
if [ ! -f "$data/.complete" ]; then
  rm -rf "$data"
  "$build/bench/history_bench" make "$data" 10000000
  touch "$data/.complete"
fi

scratch=$(mktemp -d /dev/shm/corvanel-history-XXXXXX)
cleanup() {
  exec 3>&- 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
seconds() {  # COMMAND...: its wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

echo "== planning against 10,000,000 rows (day 1: half the list new; day 2: the same list again)"
for n in 100000 300000 1000000; do
  rm -rf "$scratch/plan" && mkdir "$scratch/plan"
  cp "$data/corvanel-history.sqlite3" "$scratch/plan/"
  echo "$n addresses, day 1: $("$build/bench/history_bench" plan "$scratch/plan" "$n")"
  echo "$n addresses, again: $("$build/bench/history_bench" plan "$scratch/plan" "$n")"
done

echo "== status and report --html of a year, on the same history (median of 5)"
rm -rf "$scratch/plan" && mkdir "$scratch/plan"
cp "$data/corvanel-history.sqlite3" "$scratch/plan/"
"$build/bin/corvanel-cli" status --log-dir "$scratch/plan" >/dev/null  # the first open takes in nothing new
status=$(for _ in 1 2 3 4 5; do seconds "$build/bin/corvanel-cli" status --log-dir "$scratch/plan"; done | median)
json=$(for _ in 1 2 3 4 5; do seconds "$build/bin/corvanel-cli" status --json --log-dir "$scratch/plan"; done | median)
report=$(for _ in 1 2 3 4 5; do
  seconds "$build/bin/corvanel-cli" report --html "$scratch/report.html" --days 365 --log-dir "$scratch/plan"
done | median)
echo "status: ${status} s, status --json: ${json} s, report --html --days 365: ${report} s" \
     "($(stat -c %s "$scratch/report.html") bytes)"

echo "== a push of 10,000 URLs with the history and without (median of 7, taken in turn)"
token=bench-token
site=http://s.cn/
mkfifo "$scratch/server-in"
"$build/bench/stand_in_server" "$token" <"$scratch/server-in" >"$scratch/endpoint" &
exec 3>"$scratch/server-in"
for _ in $(seq 100); do [ -s "$scratch/endpoint" ] && break; sleep 0.05; done
endpoint=$(head -n1 "$scratch/endpoint")
seq 1 10000 | sed 's|^|http://s.cn/news/|; s|$|.html|' >"$scratch/urls.txt"
# The history as a daily run finds it: made by an earlier day's run.
mkdir "$scratch/template"
echo http://s.cn/yesterday.html >"$scratch/one.txt"
"$build/bin/corvanel-cli" push --site "$site" --token "$token" --endpoint "$endpoint" \
  --urls "$scratch/one.txt" --log-dir "$scratch/template" >/dev/null 2>&1
rm -f "$scratch/template/"*.txt
push() {  # FOLDER MORE...: a fresh folder each round; "without" holds a folder in the history's place
  local folder=$1
  shift
  rm -rf "$folder" && mkdir "$folder"
  if [[ $folder == *without* ]]; then
    mkdir "$folder/corvanel-history.sqlite3"
  else
    cp "$scratch/template/corvanel-history.sqlite3" "$folder/"
  fi
  seconds "$build/bin/corvanel-cli" push --site "$site" --token "$token" --endpoint "$endpoint" \
    --urls "$scratch/urls.txt" --log-dir "$folder" "$@"
}
for batch in 1 2000; do
  with=()
  without=()
  for _ in 1 2 3 4 5 6 7; do
    with+=("$(push "$scratch/with" --batch "$batch")")
    without+=("$(push "$scratch/without" --batch "$batch")")
  done
  w=$(printf '%s\n' "${with[@]}" | median)
  wo=$(printf '%s\n' "${without[@]}" | median)
  echo "--batch $batch: with the history ${w} s, without ${wo} s, $(echo "scale=3; $w / $wo" | bc)x"
done
