#!/usr/bin/env bash
# The crawl on generated sites of 2,000, 10,000, 40,000 and 160,000 pages, at 1
# and 4 connections, each in a process of its own so that its peak memory is its
# own (about four minutes on two cores); then the crawl and
# `wget -r` side by side on the same 2,000-page site, CPU time per fetched page
# (user + system of the crawling process alone; the server runs apart).
#
#   bench/crawler/run_scale_bench.sh [--wget-only] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
sizes=(2000 10000 40000 160000)
if [ "${1:-}" = "--wget-only" ]; then sizes=(2000); shift; fi
build=${1:-build}

cmake --build "$build" --target crawl_scale_bench >/dev/null
program="$build/bench/crawl_scale_bench"

header_shown=0
for pages in "${sizes[@]}"; do
  for connections in 1 4; do
    output=$("$program" --benchmark_filter="^BM_CrawlScale/pages:${pages}/connections:${connections}/" \
      --benchmark_counters_tabular=true 2>/dev/null)
    if [ "$header_shown" = 0 ]; then
      echo "$output" | grep -E '^Benchmark' || true
      header_shown=1
    fi
    echo "$output" | grep -E '^BM_'
  done
done

command -v wget >/dev/null || { echo "wget is missing: scripts/install-deps.sh installs it"; exit 1; }
coproc SERVER { "$build/bench-tools/generated_site_server" 2000; }
read -r address <&"${SERVER[0]}"
download=$(mktemp -d)
trap 'rm -rf "$download"' EXIT
TIMEFORMAT='%U %S'
# The site writes some of its own links with "https://", which the plain
# server cannot answer; wget would wait on them. It ends with 8 when some
# pages answer 404, as some of the site's do.
cpu=$({ time wget -r -l inf -q -e robots=off --reject-regex '^https://' --timeout=10 --tries=1 \
  -P "$download" "$address" >/dev/null 2>&1 || true; } 2>&1)
exec {SERVER[1]}>&-
read -r _ requests _ distinct <&"${SERVER[0]}"
wait "$SERVER_PID" 2>/dev/null || true
read -r user system <<<"$cpu"
awk -v u="$user" -v s="$system" -v n="$requests" -v d="$distinct" 'BEGIN {
  printf "wget -r, 2000-page site: %d requests (%d distinct), %.3f s CPU, %.4f ms per page\n",
         n, d, u + s, (u + s) * 1000 / n }'
