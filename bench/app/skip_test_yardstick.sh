#!/usr/bin/env bash
# The skip test against its yardstick: a Python set built from the log's lines
# and looked up once per URL, for N URLs that are all in an N-entry log, at
# 100,000 and 1,000,000. Prints the CPU seconds of each, then runs
# push_log_bench with the log folder on a tmpfs.
#
#   bench/app/skip_test_yardstick.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
scratch=$(mktemp -d /dev/shm/corvanel-yardstick-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

for count in 100000 1000000; do
  python3 - "$scratch/log.txt" "$count" <<'PY'
import sys, time
path, count = sys.argv[1], int(sys.argv[2])
urls = [b"http://s.cn/news/%d.html" % i for i in range(count)]
with open(path, "wb") as f:
    f.write(b"".join(b"\r\n>" + u + b"<" for u in urls))
start = time.process_time()
f = path
s = set(open(f, 'rb').read().split(b'\r\n'))
held = sum(1 for u in urls if b">" + u + b"<" in s)
cpu = time.process_time() - start
assert held == count
print(f"python set, {count} URLs in a {count}-entry log: {cpu * 1000:.0f} ms CPU")
PY
done

cmake --build "$build" --target push_log_bench >/dev/null
TMPDIR=/dev/shm "$build/bench/push_log_bench" --benchmark_filter=BM_SkipEveryUrl \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
