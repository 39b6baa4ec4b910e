#!/usr/bin/env bash
# Runs a command on a virtual X server of its own, which -displayfd lets
# pick a free display, so that tests started together never race for one.
# -noreset: an X server resets when its last client disconnects and drops
# the connections that arrive meanwhile, so a process that terminates GLFW
# (closing its display) and initialises it again would find no server.
# usage: with_xvfb.sh COMMAND...
set -uo pipefail
fifo=$(/usr/bin/mktemp -u)
/usr/bin/mkfifo "$fifo"
/usr/bin/Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; /usr/bin/rm -f "$fifo"' EXIT
display=
read -r -t 30 display <"$fifo"
if [ -z "$display" ]; then
  echo "Xvfb did not start" >&2
  exit 1
fi
DISPLAY=":$display" "$@"
