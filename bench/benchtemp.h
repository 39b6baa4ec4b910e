#pragma once
// Scratch files the benchmarks hand their peers' scripts: in $TMPDIR (or
// /tmp), named with the process id, so that benchmarks run side by side
// never write over each other's input. Callers remove them after use.
#include <unistd.h>

#include <cstdlib>
#include <string>

// $TMPDIR/`stem`-PID.`extension`.
inline std::string BenchTempPath(const std::string& stem, const std::string& extension) {
  const char* folder = std::getenv("TMPDIR");
  return std::string(folder != nullptr ? folder : "/tmp") + "/" + stem + "-" + std::to_string(::getpid()) + "." +
         extension;
}
