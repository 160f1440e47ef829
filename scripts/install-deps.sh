#!/usr/bin/env bash
# Installs every Debian 12 package the project needs. Idempotent: when all are
# present it changes nothing; otherwise it runs `apt-get update` once and installs
# the missing ones without questions. Pass --fuzz to add clang's fuzzing runtime,
# --windows for the Windows cross build, --bench for the benchmarks' own peers.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config git ca-certificates curl
  libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev libssl-dev openssl
  libpcre2-dev nlohmann-json3-dev libcli11-dev libxml2-dev zlib1g-dev
  libtomlplusplus-dev  # sites.toml, header-only (the Windows build takes it too)
  libsecret-1-dev  # corvanel-cli's secrets in the secret service
  libsqlite3-dev  # the site history
  qt6-base-dev libgl-dev libxkbcommon-dev
  qt6-translations-l10n  # Qt's own texts (message box buttons) in the user's language
  locales fonts-wqy-microhei
  fonts-noto-cjk  # the window is checked with both CJK faces a desktop may pick
  wget  # bench/crawler/run_scale_bench.sh compares the crawl with wget -r
  bc time  # bench/app/*.sh: wall times and the commands' own CPU time
  file dpkg-dev  # scripts/package.sh: cpack finds the dependencies with dpkg-shlibdeps
  lintian  # scripts/package.sh: the packages checked as Debian checks its own
  debootstrap  # scripts/package-check.sh: a fresh Debian 12 to install them into
  bash-completion zsh  # tests: the generated completions, completed as a shell would
  qtkeychain-qt6-dev  # the window keeps the token in the system keychain
  gnome-keyring dbus dbus-x11  # tests: a real secret service in a private D-Bus session
  xvfb openbox xdotool imagemagick x11-utils  # scripts/check-window-xvfb.sh: the window on a real X display
  tinyproxy-bin  # tests: requests through a real HTTP proxy, which they start on 127.0.0.1
  chromium  # tests: the HTML report rendered by a real browser, headless
)
for option in "$@"; do
  case "$option" in
    # bench/crawler/run_nginx_bench.sh and run_wholesite_bench.sh: the crawl
    # and wget -r against nginx, which the scripts start themselves with a
    # configuration of their own; python3-doc: a real site of 530 pages to crawl.
    --bench) packages+=(nginx-light python3-doc) ;;
    --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    # The Windows cross build (scripts/test-windows.sh): the posix-threads
    # compiler, zlib for it, Wine to run the results (Xvfb, openbox and
    # ImageMagick above serve its window too); the other libraries come from
    # Debian's source packages (dpkg-dev above unpacks them).
    --windows)
      # fonts-wine: the title bar's buttons Wine draws in the window's screenshot.
      # tcl: SQLite's source tree makes its one-file form with tclsh.
      # nsis: the installer (scripts/windows/installer.sh).
      packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine wine64 xauth
                 fonts-wine tcl nsis)
      ;;
    *) echo "install-deps.sh: unknown option $option" >&2; exit 2 ;;
  esac
done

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
  # The package starts a web server on port 80 where a service manager runs;
  # the benchmark needs only the program, so a server installed just now for
  # it is stopped and left off.
  if [[ " ${missing[*]} " == *" nginx-light "* ]] && [ -d /run/systemd/system ]; then
    "${sudo_cmd[@]}" systemctl disable --now nginx >/dev/null 2>&1 || true
  fi
fi

# The activity log's time text uses the user's locale; tests check the Chinese one.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  "${sudo_cmd[@]}" sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
