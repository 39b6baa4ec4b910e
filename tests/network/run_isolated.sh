#!/bin/sh
# Runs a test program in a new user and network namespace holding only the
# loopback interface, brought up with a broadcast route for 255.255.255.255
# so that discovery reaches local servers. A machine that refuses new
# namespaces (a container's seccomp profile) skips the test rather than
# letting it bind the machine's own ports.
# usage: run_isolated.sh PROGRAM [ARGS...]
set -eu
if ! /usr/bin/unshare -rn /bin/true 2>/dev/null; then
  echo "skipped: this machine refuses new network namespaces"
  exit 0
fi
exec /usr/bin/unshare -rn /bin/sh -c \
  '/sbin/ip link set lo up && /sbin/ip route add broadcast 255.255.255.255 dev lo table local && exec "$0" "$@"' \
  "$@"
