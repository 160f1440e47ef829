#!/bin/sh
# Runs a command (the window's test program under Wine) on the X display it
# is given, with a window manager as a desktop has one: without one, Wine
# waits two seconds for a frame that never comes each time a window closes.
# Without openbox the command runs all the same, only slower.
#   with-window-manager.sh COMMAND ARGUMENT...
manager=
if command -v openbox >/dev/null 2>&1; then
  openbox >/dev/null 2>&1 &
  manager=$!
  sleep 1  # managing the display before the first window appears
fi
"$@"
status=$?
[ -n "$manager" ] && kill "$manager" 2>/dev/null
exit $status
