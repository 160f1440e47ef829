#!/usr/bin/env bash
# The whole-site crawl (`corvanel-cli crawl`, 4 connections) against
# `wget -r -l inf` on the same files served by nginx on 127.0.0.1: Debian's
# Python documentation (python3-doc, 530 pages) and the 20,000-page
# generated site. nginx logs every request with the tool that made it, its
# status and type, so the benchmark compares what each fetched: the set of
# HTML pages that answered 200 (the same, or the difference is shown), the
# requests against the distinct addresses (each page fetched once), CPU time
# (user + system of the whole command) per page and wall time. Three rounds,
# the median. Then the peak memory of the crawl of a 160,000-page generated
# site (served by generated_site_server) beyond that of a one-page site, per
# distinct address.
#
#   bench/crawler/run_wholesite_bench.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
rounds=3
docs=/usr/share/doc/python3.11/html

nginx=$(command -v nginx || echo /usr/sbin/nginx)
for tool in "$nginx" wget /usr/bin/time; do
  [ -x "$tool" ] || command -v "$tool" >/dev/null ||
    { echo "$tool is missing: scripts/install-deps.sh --bench installs it"; exit 1; }
done
[ -d "$docs" ] || { echo "$docs is missing: scripts/install-deps.sh --bench installs python3-doc"; exit 1; }
cmake --build "$build" --target corvanel-cli generated_site_files generated_site_server >/dev/null
cli="$build/bin/corvanel-cli"
tools="$build/bench-tools"

work=$(mktemp -d)
nginx_pid=
stop_nginx() {
  if [ -n "$nginx_pid" ]; then
    kill -TERM "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=
  fi
}
trap 'stop_nginx; rm -rf "$work"' EXIT
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# nginx on PORT serving ROOT; with a third argument the generated site's
# maps decide which request targets are pages (see run_nginx_bench.sh).
start_nginx() {
  local port=$1 root=$2 generated=${3:-}
  local location="try_files \$uri \$uri/index.html =404;"
  local maps="" types="include /etc/nginx/mime.types;"
  if [ -n "$generated" ]; then
    types='types {} default_type "text/html; charset=utf-8";'
    maps="map_hash_bucket_size 128; map_hash_max_size 65536;
  map \$request_uri \$page_file { default /-; include $root/pages.map; }
  map \$request_uri \$page_target { default \"\"; include $root/targets.map; }"
    location="if (\$page_target != \$request_uri) { return 404; } try_files \$page_file =404;"
  fi
  mkdir -p "$work/temp"
  : >"$work/access.log"
  cat >"$work/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
lock_file $work/nginx.lock;
error_log $work/error.log warn;
events { worker_connections 64; }
http {
  log_not_found off;
  server_tokens off;
  client_body_temp_path $work/temp/body;
  proxy_temp_path $work/temp/proxy;
  fastcgi_temp_path $work/temp/fastcgi;
  uwsgi_temp_path $work/temp/uwsgi;
  scgi_temp_path $work/temp/scgi;
  $types
  keepalive_timeout 65;
  keepalive_requests 1000000;
  $maps
  map \$http_user_agent \$tool { ~^Wget wget; default crawl; }
  log_format tool '\$tool \$status \$request_uri \$sent_http_content_type';
  server {
    listen 127.0.0.1:$port;
    root $root;
    access_log $work/access.log tool;
    error_page 404 /404.html;
    location / { $location }
    location = /404.html { internal; }
  }
}
EOF
  "$nginx" -p "$work/" -c "$work/nginx.conf" -e "$work/error.log" &
  nginx_pid=$!
  for _ in $(seq 100); do
    kill -0 "$nginx_pid" 2>/dev/null || { wait "$nginx_pid" 2>/dev/null || true; nginx_pid=; return 1; }
    port_free "$port" || return 0
    sleep 0.05
  done
  stop_nginx
  return 1
}

free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    port_free "$port" && { echo "$port"; return; }
  done
}

# CPU (user + system) and wall seconds of a command: "CPU WALL".
timed() {
  local TIMEFORMAT='%U %S %R'
  { time "$@" >"$work/timed.out" 2>"$work/timed.err"; } 2>&1 | awk '{ printf "%.3f %.3f", $1 + $2, $3 }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One site: NAME ADDRESS; nginx is serving it and logging to access.log.
compare() {
  local name=$1 address=$2
  local crawl_cpu=() crawl_wall=() wget_cpu=() wget_wall=()
  for round in $(seq "$rounds"); do
    : >"$work/access.log"
    read -r cpu wall <<<"$(timed "$cli" crawl --site "$address" --connections 4)"
    crawl_cpu+=("$cpu") crawl_wall+=("$wall")
    cp "$work/timed.err" "$work/crawl.err"
    rm -rf "$work/wget"
    read -r cpu wall <<<"$(timed wget -r -l inf -q -e robots=off --reject-regex '^https://' \
      --timeout=10 --tries=1 -P "$work/wget" "$address")"
    wget_cpu+=("$cpu") wget_wall+=("$wall")
  done
  # The last round's requests, by tool.
  for tool in crawl wget; do
    awk -v t="$tool" '$1 == t && $3 != "/robots.txt"' "$work/access.log" >"$work/$tool.log"
    awk '$2 == 200 && $4 ~ /^text\/html/ { print $3 }' "$work/$tool.log" | sort >"$work/$tool.pages"
  done
  local crawl_requests wget_requests crawl_distinct wget_distinct
  crawl_requests=$(wc -l <"$work/crawl.log")
  wget_requests=$(wc -l <"$work/wget.log")
  crawl_distinct=$(awk '{ print $3 }' "$work/crawl.log" | sort -u | wc -l)
  wget_distinct=$(awk '{ print $3 }' "$work/wget.log" | sort -u | wc -l)
  echo "$name: $(grep '^whole site' "$work/crawl.err")"
  echo "  requests (robots.txt aside): crawl $crawl_requests for $crawl_distinct distinct addresses," \
    "wget $wget_requests for $wget_distinct"
  awk '{ print $3 }' "$work/crawl.log" | sort -u >"$work/crawl.targets"
  awk '{ print $3 }' "$work/wget.log" | sort -u >"$work/wget.targets"
  if ! cmp -s "$work/crawl.targets" "$work/wget.targets"; then
    echo "  addresses only one of them asked for (< crawl, > wget):"
    { diff "$work/crawl.targets" "$work/wget.targets" || true; } | grep '^[<>]' | grep -v '^> /_' | head -5 | sed 's/^/    /' || true
  fi
  if cmp -s "$work/crawl.pages" "$work/wget.pages"; then
    echo "  HTML pages that answered 200: the same $(wc -l <"$work/crawl.pages") for both"
  else
    echo "  HTML pages that answered 200: DIFFERENT (crawl $(wc -l <"$work/crawl.pages")," \
      "wget $(wc -l <"$work/wget.pages"))"
    { diff "$work/crawl.pages" "$work/wget.pages" || true; } | head -10
  fi
  awk -v cc="$(median "${crawl_cpu[@]}")" -v cw="$(median "${crawl_wall[@]}")" \
    -v wc="$(median "${wget_cpu[@]}")" -v ww="$(median "${wget_wall[@]}")" \
    -v cn="$crawl_requests" -v wn="$wget_requests" 'BEGIN {
      printf "  CPU per request: crawl %.3f ms, wget %.3f ms: %.2fx\n", cc * 1000 / cn, wc * 1000 / wn, (cc / cn) / (wc / wn)
      printf "  wall time: crawl %.2f s, wget %.2f s: %.2fx (median of 3)\n", cw, ww, cw / ww
    }'
}

date
port=$(free_port)
start_nginx "$port" "$docs" || { cat "$work/error.log"; exit 1; }
compare "Python documentation" "http://127.0.0.1:$port/"
stop_nginx

port=$(free_port)
site_line=$("$tools/generated_site_files" 20000 "127.0.0.1:$port" "$work/site")
start_nginx "$port" "$work/site" generated || { cat "$work/error.log"; exit 1; }
compare "generated site ($site_line)" "http://127.0.0.1:$port/"
stop_nginx
rm -rf "$work/site" "$work/wget"

# Peak memory: the crawl of 160,000 pages against the crawl of one.
peak() { # PAGES: "KIB ADDRESSES"
  coproc SERVER { "$tools/generated_site_server" "$1"; }
  local address kib
  read -r address <&"${SERVER[0]}"
  kib=$(/usr/bin/time -f '%M' "$cli" crawl --site "$address" --connections 4 --explain \
    2>"$work/peak.err" >"$work/peak.out"; tail -n 1 "$work/peak.err")
  exec {SERVER[1]}>&-
  wait "$SERVER_PID" 2>/dev/null || true
  echo "$kib $(wc -l <"$work/peak.out")"
}
read -r empty_kib empty_addresses <<<"$(peak 1)"
read -r full_kib full_addresses <<<"$(peak 160000)"
awk -v e="$empty_kib" -v f="$full_kib" -v n="$full_addresses" 'BEGIN {
  printf "peak memory: %d KiB for %d distinct addresses, %d KiB for a one-page site: %.0f bytes per address\n", f, n, e, (f - e) * 1024 / n
}'
date
