#!/usr/bin/env bash
# Runs one shard of a GoogleTest binary in one process, its tests in
# shuffled order (gtest prints the seed; VELQUOR_TEST_SEED=N repeats an
# order). When the shard fails, each test that failed, or the one that was
# running when the process died, runs again alone in a process of its own,
# so the log says whether it fails by itself or only after the others.
# usage: run_gtest_shard.sh BINARY SHARD_INDEX SHARD_COUNT
set -uo pipefail
binary=$1 index=$2 count=$3

log=$(/usr/bin/mktemp)
trap '/usr/bin/rm -f "$log"' EXIT

seed=${VELQUOR_TEST_SEED:-0}
GTEST_TOTAL_SHARDS=$count GTEST_SHARD_INDEX=$index \
  "$binary" --gtest_shuffle --gtest_random_seed="$seed" 2>&1 | /usr/bin/tee "$log"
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
