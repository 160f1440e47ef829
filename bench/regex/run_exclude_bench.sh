#!/usr/bin/env bash
# --exclude with 50 patterns over 100,000 addresses, against `grep -Eiv -f`
# with the same patterns over the same file, side by side: `corvanel-cli
# crawl --sitemap FILE --exclude ...` reads the plain list, removes what the
# patterns match and prints the rest, as grep does. CPU time (user + system)
# of each command, five rounds, the median; both must print the same lines.
#
#   bench/regex/run_exclude_bench.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
rounds=5
cmake --build "$build" --target corvanel-cli >/dev/null
cli="$build/bin/corvanel-cli"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Addresses of a blog-like site; patterns of the kinds owners exclude (tags,
# feeds, pages of lists, tracking parameters, file types, sections).
awk 'BEGIN {
  srand(11)
  split("news blog tag category author page feed docs shop item", kinds, " ")
  for (i = 0; i < 100000; ++i) {
    kind = kinds[int(rand() * 10) + 1]
    url = "https://www.example.com/" kind "/" int(rand() * 400) "/entry-" i
    r = rand()
    if (r < 0.1) url = url ".pdf"
    else if (r < 0.2) url = url "/?utm_source=mail&id=" i
    else if (r < 0.25) url = url "/feed/"
    else url = url ".html"
    print url
  }
}' >"$work/list.txt"
{
  printf '%s\n' '/tag/' '\.pdf$' '[?&]utm_' '/feed/?$' '/page/[0-9]+$' '/author/[a-z]+/1[0-9]/'
  for i in $(seq 1 44); do printf '/category/%d/entry-[0-9]*%d\\.html\n' "$((i * 7))" "$i"; done
} >"$work/patterns.txt"
args=()
while IFS= read -r pattern; do args+=(--exclude "$pattern"); done <"$work/patterns.txt"
echo "$(wc -l <"$work/list.txt") addresses, $(wc -l <"$work/patterns.txt") patterns"

"$cli" crawl --sitemap "$work/list.txt" "${args[@]}" >"$work/cli.out" 2>/dev/null
grep -Eiv -f "$work/patterns.txt" "$work/list.txt" >"$work/grep.out" || true
if cmp -s "$work/cli.out" "$work/grep.out"; then
  echo "the same $(wc -l <"$work/cli.out") addresses kept by both"
else
  echo "DIFFERENT lists kept:"
  diff "$work/cli.out" "$work/grep.out" | head -10
fi

# The CPU seconds of a command, from bash's own time. Its output goes to a
# file: GNU grep writing to /dev/null stops at the first line it would print.
cpu() {
  local TIMEFORMAT='%U %S'
  { time "$@" >"$work/timed.out" 2>/dev/null; } 2>&1 | awk '{ printf "%.3f", $1 + $2 }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ours=() theirs=() empty=()
for round in $(seq "$rounds"); do
  ours+=("$(cpu "$cli" crawl --sitemap "$work/list.txt" "${args[@]}")")
  empty+=("$(cpu "$cli" crawl --sitemap "$work/list.txt")")
  theirs+=("$(cpu grep -Eiv -f "$work/patterns.txt" "$work/list.txt")")
  echo "round $round: corvanel-cli ${ours[-1]} s (no patterns ${empty[-1]} s), grep ${theirs[-1]} s"
done
awk -v a="$(median "${ours[@]}")" -v e="$(median "${empty[@]}")" -v g="$(median "${theirs[@]}")" \
  'BEGIN { printf "median CPU: corvanel-cli %.3f s (%.3f s without patterns), grep -Eiv -f %.3f s: %.2fx\n", a, e, g, a / g }'
