#!/usr/bin/env bash
# Installs every Debian 12 package the project needs. Idempotent: when all are
# present it changes nothing; otherwise it runs `apt-get update` once and installs
# the missing ones without questions. Pass --fuzz to add clang's fuzzing runtime.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config git ca-certificates curl
  libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev libssl-dev openssl
  libpcre2-dev nlohmann-json3-dev libcli11-dev libxml2-dev zlib1g-dev
  qt6-base-dev libgl-dev libxkbcommon-dev
  qt6-translations-l10n  # Qt's own texts (message box buttons) in the user's language
  locales fonts-wqy-microhei
  wget  # bench/crawler/run_scale_bench.sh compares the crawl with wget -r
  bc time  # bench/app/*.sh: wall times and the commands' own CPU time
  file dpkg-dev  # scripts/package.sh: cpack finds the dependencies with dpkg-shlibdeps
)
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}"
fi

# The activity log's time text uses the user's locale; tests check the Chinese one.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  "${sudo_cmd[@]}" sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
