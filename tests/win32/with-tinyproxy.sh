#!/bin/bash
# Runs a command (the window's test program under Wine) with a real HTTP
# proxy beside it: Debian's tinyproxy on 127.0.0.1, which a Windows program
# cannot start itself. CORVANEL_TEST_TINYPROXY names it (http://127.0.0.1:PORT)
# and CORVANEL_TEST_TINYPROXY_LOG its log as Wine reads it (Z:\...). Without
# tinyproxy the command runs all the same and the proxy's test skips itself.
#   with-tinyproxy.sh COMMAND ARGUMENT...
set -u
proxy=
if command -v tinyproxy >/dev/null 2>&1; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  for _ in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 40000))
    printf 'Port %s\nListen 127.0.0.1\nTimeout 30\nMaxClients 32\nLogFile "%s"\nLogLevel Info\nAllow 127.0.0.1\nDisableViaHeader Yes\n' \
      "$port" "$work/tinyproxy.log" >"$work/tinyproxy.conf"
    tinyproxy -d -c "$work/tinyproxy.conf" >/dev/null 2>&1 &
    proxy=$!
    for _ in $(seq 100); do
      if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break 2; fi
      kill -0 "$proxy" 2>/dev/null || break  # the port was taken: another one
      sleep 0.05
    done
    kill "$proxy" 2>/dev/null
    wait "$proxy" 2>/dev/null
    proxy=
  done
  if [ -n "$proxy" ]; then
    export CORVANEL_TEST_TINYPROXY="http://127.0.0.1:$port"
    CORVANEL_TEST_TINYPROXY_LOG="Z:$(printf '%s' "$work/tinyproxy.log" | tr / '\\')"
    export CORVANEL_TEST_TINYPROXY_LOG
  fi
fi
"$@"
status=$?
if [ -n "$proxy" ]; then
  kill "$proxy" 2>/dev/null
  wait "$proxy" 2>/dev/null
fi
exit $status
