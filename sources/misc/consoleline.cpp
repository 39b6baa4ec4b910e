#include "misc/consoleline.h"

#include <cstdarg>
#include <cstdio>

void PrintConsoleLine(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // The stream's own lock keeps other writers out between the flushes; the
  // line goes out alone, with its end, from an empty buffer.
  flockfile(stdout);
  std::fflush(stdout);
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  funlockfile(stdout);
}
