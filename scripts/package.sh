#!/usr/bin/env bash
# Builds the Debian packages in build/: corvanel-cli_<version>_<arch>.deb (the
# command line) and corvanel_<version>_<arch>.deb (the window, which depends
# on it); with `scripts/package.sh headless`, corvanel-cli alone, built
# without Qt, in build-headless/. Then lintian checks them: any error or
# warning fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
case "$preset" in
  default) dir=build ;;
  headless) dir=build-headless ;;
  *) echo "usage: scripts/package.sh [headless]" >&2; exit 2 ;;
esac
./scripts/install-deps.sh
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake --preset "$preset" -DCORVANEL_WERROR=$werror >/dev/null
cmake --build --preset "$preset"
rm -f "$dir"/corvanel*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
for deb in "$dir"/corvanel*.deb; do
  dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
done
# Pedantic and informational tags are shown, not counted.
lintian --fail-on error,warning --display-info "$dir"/corvanel*.deb
ls "$dir"/corvanel*.deb
