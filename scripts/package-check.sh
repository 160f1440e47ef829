#!/usr/bin/env bash
# Installs both Debian packages into a fresh Debian 12 and checks them as a
# user meets them: `corvanel-cli --version`, `man -w` for both manual pages,
# `systemd-analyze verify` on the systemd units, then `apt-get purge` leaving
# no file of either package behind.
#
# The Debian 12 system is made once with debootstrap from the machine's own
# Debian archive, into $CORVANEL_CHROOT_CACHE (default
# ~/.cache/corvanel/bookworm), and copied afresh for every check. Needs root
# (chroot). Builds the packages with scripts/package.sh unless
# `--no-build` says build/ already holds them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

[ "${1:-}" = "--no-build" ] || ./scripts/package.sh
shopt -s nullglob
debs=(build/corvanel-cli_*.deb build/corvanel_*.deb)
[ ${#debs[@]} -eq 2 ] || { echo "package-check.sh: build/ lacks the two packages" >&2; exit 1; }

if ! command -v debootstrap >/dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    debootstrap
fi
[ "$(id -u)" -eq 0 ] || { echo "package-check.sh: needs root (chroot)" >&2; exit 1; }

# The archive the machine itself installs from.
mirror=$(sed -n 's/^URIs: *\(http[^ ]*debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources \
           2>/dev/null | head -1)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $3 == "bookworm" {print $2; exit}' \
                               /etc/apt/sources.list 2>/dev/null || true)
mirror=${mirror:-http://deb.debian.org/debian}

base=${CORVANEL_CHROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvanel/bookworm}
if [ ! -f "$base/.complete" ]; then
  echo "== debootstrap Debian 12 into $base (once)"
  rm -rf "$base"
  mkdir -p "$(dirname "$base")"
  # man-db and systemd are what the checks run; everything else comes with
  # the packages' own dependencies.
  debootstrap --variant=minbase --include=man-db,systemd bookworm "$base" "$mirror" \
    >"$base.log" 2>&1 || { tail -20 "$base.log" >&2; exit 1; }
  touch "$base/.complete"
fi

work=$(mktemp -d /tmp/corvanel-package-check.XXXXXX)
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
echo "== a fresh copy of Debian 12"
cp -a "$base/." "$work/"
for fs in proc sys dev; do
  mount --rbind "/$fs" "$work/$fs"
  mounted+=("$work/$fs")
done
cp /etc/resolv.conf "$work/etc/resolv.conf"
mkdir -p "$work/tmp/debs"
cp "${debs[@]}" "$work/tmp/debs/"

in_chroot() { chroot "$work" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

echo "== apt-get install ./corvanel-cli_*.deb ./corvanel_*.deb"
in_chroot apt-get update -q >/dev/null
in_chroot env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  "${debs[@]/#build\//\/tmp\/debs\/}" >"$work.install.log" 2>&1 ||
  { tail -30 "$work.install.log" >&2; rm -f "$work.install.log"; exit 1; }
rm -f "$work.install.log"

echo "== corvanel-cli --version"
version=$(in_chroot corvanel-cli --version)
echo "$version"
expected="corvanel-cli $(sed -n 's/^project(Corvanel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ "$version" = "$expected" ] || { echo "expected: $expected" >&2; exit 1; }

echo "== man -w corvanel-cli corvanel"
in_chroot man -w corvanel-cli
in_chroot man -w corvanel
# The page itself renders without a warning from groff.
in_chroot sh -c 'man --warnings -E UTF-8 -l -Tutf8 -Z "$(man -w corvanel-cli)" >/dev/null'

echo "== systemd-analyze verify"
units=/usr/lib/systemd
in_chroot systemd-analyze verify "$units/system/corvanel-push@.service" \
  "$units/system/corvanel-push@.timer"
# A user's units, checked as files: a user's manager does not run here.
in_chroot systemd-analyze verify "$units/user/corvanel-push.service" \
  "$units/user/corvanel-push.timer"

echo "== apt-get purge"
files=$(in_chroot dpkg -L corvanel-cli corvanel | sort -u)
in_chroot env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q corvanel corvanel-cli >/dev/null
left=0
while read -r file; do
  if [ -f "$work$file" ] || [ -L "$work$file" ]; then
    echo "left behind: $file" >&2
    left=1
  fi
done <<<"$files"
[ $left -eq 0 ]
echo "package-check: both packages install, run, verify and purge cleanly"
