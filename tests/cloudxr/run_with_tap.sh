#!/bin/sh
# Runs a test program in a new user and network namespace holding the
# loopback interface and one tap interface with the hardware address
# 02:00:00:00:00:01, which the program finds in VELQUOR_EXPECTED_MAC. A
# machine that refuses new namespaces skips the test.
# usage: run_with_tap.sh PROGRAM [ARGS...]
set -eu
if ! /usr/bin/unshare -rn /bin/true 2>/dev/null; then
  echo "skipped: this machine refuses new network namespaces"
  exit 0
fi
exec /usr/bin/unshare -rn /bin/sh -c \
  '/sbin/ip tuntap add mode tap vq0 && /sbin/ip link set vq0 address 02:00:00:00:00:01 &&
   VELQUOR_EXPECTED_MAC=02:00:00:00:00:01 exec "$0" "$@"' \
  "$@"
