#!/usr/bin/env bash
# The crawl and `wget -r` on the 2,000-page generated site served as static
# files by nginx on 127.0.0.1 (one worker, keep-alive), so that the comparison
# does not depend on the design of generated_site_server. First a check that the
# crawl gives the same list from nginx as from generated_site_server; then five
# rounds, each of the crawl at 1 connection, at 4 and wget, CPU time (user +
# system of the crawling process over the crawl alone) per fetched page; then
# the median and range of each and the ratios crawl / wget.
#
#   bench/crawler/run_nginx_bench.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
pages=2000
rounds=5

for tool in nginx wget; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] ||
    { echo "$tool is missing: scripts/install-deps.sh --bench installs it"; exit 1; }
done
nginx=$(command -v nginx || echo /usr/sbin/nginx)
cmake --build "$build" --target generated_site_files generated_site_server crawl_once >/dev/null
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

# Pages link to the site by its host and port, so the site is written for the
# port nginx will listen on; a port taken in between means another try.
start_nginx() {
  local port=$1
  rm -rf "$work/site" "$work/temp"
  mkdir -p "$work/temp"
  site_line=$("$tools/generated_site_files" "$pages" "127.0.0.1:$port" "$work/site")
  cat >"$work/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
lock_file $work/nginx.lock;
error_log $work/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  log_not_found off;
  server_tokens off;
  client_body_temp_path $work/temp/body;
  proxy_temp_path $work/temp/proxy;
  fastcgi_temp_path $work/temp/fastcgi;
  uwsgi_temp_path $work/temp/uwsgi;
  scgi_temp_path $work/temp/scgi;
  types {}
  default_type "text/html; charset=utf-8";
  keepalive_timeout 65;
  keepalive_requests 1000000;
  # The generator answers by the raw request target, query included, so pages
  # are found by it: "/p3.html?v=2" is a page, "/p3.html" is not. A map
  # matches its strings in any letter case; the second gives the page's own
  # target, which the request's must equal.
  map_hash_bucket_size 128;
  map_hash_max_size 65536;
  map \$request_uri \$page_file {
    default /-;
    include $work/site/pages.map;
  }
  map \$request_uri \$page_target {
    default "";
    include $work/site/targets.map;
  }
  # Only wget's requests are logged, to count them; the crawl's are not.
  map \$http_user_agent \$from_wget {
    ~^Wget 1;
    default 0;
  }
  log_format status '\$status';
  server {
    listen 127.0.0.1:$port;
    root $work/site;
    access_log $work/wget.log status if=\$from_wget;
    error_page 404 /404.html;
    location / {
      if (\$page_target != \$request_uri) { return 404; }
      try_files \$page_file =404;
    }
    location = /404.html { internal; }
  }
}
EOF
  "$nginx" -p "$work/" -c "$work/nginx.conf" -e "$work/error.log" &
  nginx_pid=$!
  for _ in $(seq 100); do
    if ! kill -0 "$nginx_pid" 2>/dev/null; then
      wait "$nginx_pid" 2>/dev/null || true
      nginx_pid=
      return 1
    fi
    port_free "$port" || return 0
    sleep 0.05
  done
  stop_nginx
  return 1
}

address=
for _ in $(seq 20); do
  port=$((20000 + RANDOM % 40000))
  port_free "$port" || continue
  if start_nginx "$port"; then address="http://127.0.0.1:$port/"; break; fi
done
[ -n "$address" ] || { echo "nginx did not start:"; cat "$work/error.log" 2>/dev/null; exit 1; }
date
echo "nginx $("$nginx" -v 2>&1 | sed 's/.*\///') at $address, $pages-page site: $site_line"

# The crawl's list from both servers, the port of each taken out.
coproc SERVER { "$tools/generated_site_server" "$pages"; }
read -r server_address <&"${SERVER[0]}"
own=$("$tools/crawl_once" "$server_address" 4 "$work/own.list")
exec {SERVER[1]}>&-
read -r server_counts <&"${SERVER[0]}"
wait "$SERVER_PID" 2>/dev/null || true
theirs=$("$tools/crawl_once" "$address" 4 "$work/nginx.list")
own_port=${server_address#http://127.0.0.1:}
own_port=${own_port%/}
sed -i "s/127\.0\.0\.1:$own_port/HOST/g" "$work/own.list"
sed -i "s/127\.0\.0\.1:$port/HOST/g" "$work/nginx.list"
echo "crawl of generated_site_server, 4 connections: $own ($server_counts)"
echo "crawl of nginx, 4 connections:                  $theirs"
if cmp -s "$work/own.list" "$work/nginx.list"; then
  echo "lists: the same, entry for entry"
else
  echo "lists: DIFFERENT"
  diff "$work/own.list" "$work/nginx.list" | head -20
fi

field() { awk -v name="$2" '{ for (i = 1; i < NF; ++i) if ($i == name) print $(i + 1) }' <<<"$1"; }
crawl1=() crawl4=() wget_ms=() lists=()
TIMEFORMAT='%U %S'
for round in $(seq "$rounds"); do
  line="round $round:"
  for connections in 1 4; do
    result=$("$tools/crawl_once" "$address" "$connections")
    ms=$(field "$result" cpu_ms_per_page)
    if [ "$connections" = 1 ]; then crawl1+=("$ms"); else crawl4+=("$ms"); fi
    lists+=("$(field "$result" list)")
    line+=" crawl x$connections $(field "$result" pages) pages $(field "$result" cpu_s) s $ms ms;"
  done
  download="$work/wget-$round"
  before=$(wc -l <"$work/wget.log" 2>/dev/null || echo 0)
  # The site writes some of its own links with "https://", which nginx here
  # does not answer; wget would wait on them. It ends with 8 on the 404s.
  cpu=$({ time wget -r -l inf -q -e robots=off --reject-regex '^https://' --timeout=10 --tries=1 \
    -P "$download" "$address" >/dev/null 2>&1 || true; } 2>&1)
  after=$(wc -l <"$work/wget.log")
  requests=$((after - before))
  missing=$(tail -n "$requests" "$work/wget.log" | grep -c '^404$' || true)
  rm -rf "$download"
  read -r user system <<<"$cpu"
  ms=$(awk -v u="$user" -v s="$system" -v n="$requests" 'BEGIN { printf "%.4f", (u + s) * 1000 / n }')
  wget_ms+=("$ms")
  line+=" wget $requests requests ($missing 404) $(awk -v u="$user" -v s="$system" \
    'BEGIN { printf "%.3f", u + s }') s $ms ms"
  echo "$line"
done

# "median (min to max)" of the values given.
summary() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    printf "%.4f ms (%.4f to %.4f)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "CPU per page, median of $rounds (range):"
echo "  crawl, 1 connection:  $(summary "${crawl1[@]}")"
echo "  crawl, 4 connections: $(summary "${crawl4[@]}")"
echo "  wget -r:              $(summary "${wget_ms[@]}")"
echo "  list sizes of the crawls: $(printf '%s\n' "${lists[@]}" | sort -u | tr '\n' ' ')"
awk -v a="$(median "${crawl1[@]}")" -v b="$(median "${crawl4[@]}")" -v w="$(median "${wget_ms[@]}")" \
  'BEGIN { printf "crawl / wget: %.2fx at 1 connection, %.2fx at 4 connections\n", a / w, b / w }'
if [ -s "$work/error.log" ]; then echo "nginx's error log:"; cat "$work/error.log"; fi
date
