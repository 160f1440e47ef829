#!/usr/bin/env bash
# One crawl of the 1,957-page generated site pushed to four targets at once
# (the interface in batches of 2,000, its fast channel, IndexNow and Bing, all
# stand-ins on loopback), against the crawl alone plus each target's send of
# the same list measured one by one. Each round runs the six commands in turn,
# each with a fresh log folder on a tmpfs; prints the medians and the ratio
#   four-target push / (crawl + interface + fast + IndexNow + Bing).
#
#   bench/app/run_targets_bench.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
rounds=${2:-7}
pages=1957
depth=14
token=bench-token
key=bench-key-0123456789
bing_key=bench-bing-key

cmake --build "$build" --target corvanel-cli stand_in_server generated_site_server >/dev/null
scratch=$(mktemp -d /dev/shm/corvanel-targets-XXXXXX)
cleanup() {
  exec 3>&- 4>&- 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

mkfifo "$scratch/stand-ins-in" "$scratch/site-in"
"$build/bench/stand_in_server" "$token" "$key" "$bing_key" <"$scratch/stand-ins-in" \
  >"$scratch/endpoints" &
exec 3>"$scratch/stand-ins-in"
"$build/bench-tools/generated_site_server" "$pages" <"$scratch/site-in" >"$scratch/site" &
exec 4>"$scratch/site-in"
for _ in $(seq 100); do
  [ "$(wc -l <"$scratch/endpoints")" -ge 3 ] && [ -s "$scratch/site" ] && break
  sleep 0.05
done
endpoint=$(sed -n 1p "$scratch/endpoints")
indexnow=$(sed -n 2p "$scratch/endpoints")
bing=$(sed -n 3p "$scratch/endpoints")
site=$(sed -n 1p "$scratch/site")

TIMEFORMAT='%3U %3S'  # the shell's own timing: CPU to the millisecond
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Prints the wall time; adds the command's own CPU time (user + system) to
# the file cpu-NAME, one line per round.
timed() {
  local name=$1 start
  shift
  start=$(date +%s.%N)
  { time "$@" >"$scratch/last-out" 2>"$scratch/last-err"; } 2>"$scratch/time"
  echo "$(date +%s.%N) - $start" | bc >>"$scratch/wall-$name"
  awk '{print $1 + $2}' "$scratch/time" >>"$scratch/cpu-$name"
}
cli=("$build/bin/corvanel-cli")
fresh() { rm -rf "$scratch/logs" && mkdir "$scratch/logs"; }
push() { "${cli[@]}" push --site "$site" --log-dir "$scratch/logs" "$@"; }
interface=(--token "$token" --endpoint "$endpoint" --batch 2000)

for _ in $(seq "$rounds"); do
  timed crawl "${cli[@]}" crawl --site "$site" --depth "$depth"
  cp "$scratch/last-out" "$scratch/list.txt"
  fresh
  timed interface push --urls "$scratch/list.txt" "${interface[@]}"
  # The fast channel's send alone: the ordinary channel has every URL already.
  timed fast push --urls "$scratch/list.txt" "${interface[@]}" --fast 10
  fresh
  timed indexnow push --urls "$scratch/list.txt" --indexnow-key "$key" --indexnow-endpoint "$indexnow"
  fresh
  timed bing push --urls "$scratch/list.txt" --bing-key "$bing_key" --bing-endpoint "$bing"
  fresh
  timed all push --depth "$depth" "${interface[@]}" --fast 10 --indexnow-key "$key" \
    --indexnow-endpoint "$indexnow" --bing-key "$bing_key" --bing-endpoint "$bing"
  all_summary=$(tr '\n' ';' <"$scratch/last-err")
done

for name in crawl interface fast indexnow bing all; do median <"$scratch/wall-$name" >"$scratch/$name"; done
m() { cat "$scratch/$1"; }
cpu() { median <"$scratch/cpu-$1"; }
parts=$(echo "$(m crawl) + $(m interface) + $(m fast) + $(m indexnow) + $(m bing)" | bc)
echo "median of $rounds rounds, $(wc -l <"$scratch/list.txt") URLs from a $pages-page site; load average $(cut -d' ' -f1 /proc/loadavg)"
for name in crawl interface fast indexnow bing; do
  printf '%-10s %6.3f s  (CPU %s s)\n' "$name" "$(m "$name")" "$(cpu "$name")"
done
printf '%-10s %6.3f s\n' "sum" "$parts"
printf '%-10s %6.3f s  (CPU %s s)  %.2fx the sum\n' "four" "$(m all)" "$(cpu all)" \
  "$(echo "scale=3; $(m all) / $parts" | bc)"
echo "[$all_summary]"
