#!/usr/bin/env bash
# Builds the Debian package: build/corvanel_<version>_<arch>.deb with the window
# and corvanel-cli, or with `scripts/package.sh headless` a package of
# corvanel-cli alone, without Qt, in build-headless/.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
case "$preset" in
  default) dir=build ;;
  headless) dir=build-headless ;;
  *) echo "usage: scripts/package.sh [headless]" >&2; exit 2 ;;
esac
./scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
rm -f "$dir"/corvanel_*.deb
(cd "$dir" && cpack -G DEB)
dpkg-deb --info "$dir"/corvanel_*.deb
ls "$dir"/corvanel_*.deb
