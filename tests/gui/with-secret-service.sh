#!/bin/sh
# Runs a command against a real secret service of its own: a private D-Bus
# session with a keyring daemon whose login keyring lives in a temporary home.
# The daemon makes that keyring, unlocked and the default one, from the
# password it reads (an empty one would leave none, and storing would ask for
# a prompt that no display can show). Nothing of the user's session or keyring is
# used. Exits 77 (a skipped test) when the tools are not installed.
set -eu

for tool in dbus-run-session gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (scripts/install-deps.sh installs it)" >&2
    exit 77
  fi
done

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/run"
chmod 700 "$home/run"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
  XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run"
unset DISPLAY WAYLAND_DISPLAY

# Inside the session: start the daemon (it forks and ends with the bus), then
# run the command.
dbus-run-session -- sh -c '
  printf corvanel-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"' sh "$@"
