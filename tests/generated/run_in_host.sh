#!/usr/bin/env bash
# Runs a foreign host (python3, mono) on the engine's libraries. In a
# sanitizer build the host is not instrumented, so the runtime is preloaded.
# usage: run_in_host.sh SANITIZED(ON|OFF) COMMAND...
set -euo pipefail
sanitized=$1; shift
if [ "$sanitized" = ON ]; then
  # The C++ runtime comes with it so that the runtime finds the exception
  # functions it intercepts (an engine exception reaching the host).
  export LD_PRELOAD="$(/usr/bin/g++ -print-file-name=libasan.so) $(/usr/bin/g++ -print-file-name=libstdc++.so.6)"
  # Interpreters keep memory to the end and use their own signal handlers.
  export ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1:abort_on_error=1
fi
# The host runs with a home folder of its own, so that the settings and
# caches the engine saves never reach the real one.
home=$(/usr/bin/mktemp -d)
trap '/usr/bin/rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
# The machine-wide libraries too.
export VELQUOR_PROGRAM_DATA="$home/programdata"
"$@"
