#!/bin/sh
# Builds the transport with ThreadSanitizer and runs the thread probe in a
# network namespace of its own; any race report fails the test.
# usage: run_thread_probe.sh SOURCES_DIR PROBE_SOURCE OUTPUT_DIR
set -eu
sources=$1
probe=$2
out=$3
if ! /usr/bin/unshare -rn /bin/true 2>/dev/null; then
  echo "skipped: this machine refuses new network namespaces"
  exit 0
fi
mkdir -p "$out"
/usr/bin/g++ -std=c++20 -g -O1 -fsanitize=thread -I"$sources" "$probe" \
  "$sources"/network/*.cpp "$sources"/nqframework/nqbase/nqclock.cpp "$sources"/misc/consoleline.cpp -o "$out/threadprobe" -lpthread
TSAN_OPTIONS="halt_on_error=1 exitcode=66" exec /usr/bin/unshare -rn /bin/sh -c \
  '/sbin/ip link set lo up && exec "$0"' "$out/threadprobe"
