#!/usr/bin/env bash
# Runs one shard of a GoogleTest binary in one process, its tests in
# shuffled order (gtest prints the seed; VELQUOR_TEST_SEED=N repeats an
# order). Shards hold whole suites, balanced by the measured seconds in
# COSTS (shard_filter.py). When the shard fails, each test that failed, or
# the one that was running when the process died, runs again alone in a
# process of its own, so the log says whether it fails by itself or only
# after the others.
# usage: run_gtest_shard.sh BINARY SHARD_INDEX SHARD_COUNT COSTS
set -uo pipefail
binary=$1 index=$2 count=$3 costs=$4

log=$(/usr/bin/mktemp)
flags=$(/usr/bin/mktemp)
trap '/usr/bin/rm -f "$log" "$flags"' EXIT

# The binary's tests under the filter of the environment, listed once for
# all its shards (a start of the sanitised binary costs most of a second):
# kept beside the binary until it is built again.
listing="$binary.tests.$(printf '%s' "${GTEST_FILTER:-}" | /usr/bin/md5sum | /usr/bin/cut -c1-12)"
if ! [ "$listing" -nt "$binary" ]; then
  if ! "$binary" --gtest_list_tests >"$listing.$$"; then
    /usr/bin/rm -f "$listing.$$"
    exit 1
  fi
  /usr/bin/mv -f "$listing.$$" "$listing"
fi
# The filter names every test of the shard, more than a command line may
# hold: it goes in a flag file.
filter=$(/usr/bin/python3 -I "$(dirname "$0")/shard_filter.py" "$index" "$count" "$costs" <"$listing") || exit 1
printf -- '--gtest_filter=%s\n' "$filter" >"$flags"
seed=${VELQUOR_TEST_SEED:-0}
"$binary" --gtest_flagfile="$flags" --gtest_shuffle --gtest_random_seed="$seed" 2>&1 | /usr/bin/tee "$log"
status=${PIPESTATUS[0]}
[ "$status" = 0 ] && exit 0

# The failed tests from gtest's summary; if the process died before it,
# the test that had started last and not ended.
failed=$(/usr/bin/sed -n 's/^\[  FAILED  \] \([A-Za-z_][^ ,]*\.[^ ,]*\).*/\1/p' "$log" | /usr/bin/sort -u)
if [ -z "$failed" ]; then
  failed=$(/usr/bin/awk '/^\[ RUN      \]/ {t=$4} /^\[       OK \]|^\[  SKIPPED \]/ {t=""} END {print t}' "$log")
fi
for test in $failed; do
  echo "=== $test alone:"
  if "$binary" --gtest_filter="$test" 2>&1; then
    echo "=== $test passes alone: it depends on what ran before it (seed above)"
  else
    echo "=== $test fails alone too"
  fi
done
exit "$status"
