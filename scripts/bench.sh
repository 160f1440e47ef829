#!/usr/bin/env bash
# Builds the project and runs every benchmark program in build/bench/.
# Pass a name filter to run only matching programs: scripts/bench.sh crawler
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --bench
cmake --preset default -DCORVANEL_BUILD_BENCHMARKS=ON
cmake --build --preset default
for program in build/bench/*; do
  [ -x "$program" ] || continue
  case "$(basename "$program")" in *"${1:-}"*) ;; *) continue ;; esac
  echo "== $(basename "$program")"
  "$program" --benchmark_counters_tabular=true
done
