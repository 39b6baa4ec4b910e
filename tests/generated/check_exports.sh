#!/usr/bin/env bash
# Compares what a shared library exports with its golden list.
# usage: check_exports.sh LIBRARY GOLDEN_LIST
set -euo pipefail
actual=$(/usr/bin/nm -D --defined-only "$1" | awk '{print $3}' | sort)
expected=$(grep -v '^#' "$2" | sort)
if [ "$actual" != "$expected" ]; then
  echo "Exports of $1 differ from $2 (< expected, > actual):"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "$(echo "$actual" | wc -l) exports match $2"
