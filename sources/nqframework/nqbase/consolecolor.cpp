#include "nqframework/nqbase/consolecolor.h"

#include <unistd.h>

#include <cstdio>

namespace {

// Console colours count blue 1, green 2, red 4; ANSI counts red 1, green 2,
// blue 4.
unsigned int AnsiColour(unsigned int console) {
  return ((console & 1u) << 2) | (console & 2u) | ((console & 4u) >> 2);
}

// Foreground base 30 (bright 90), background base 40 (bright 100).
unsigned int AnsiCode(unsigned int console, unsigned int normalBase) {
  const unsigned int base = (console & 8u) ? normalBase + 60 : normalBase;
  return base + AnsiColour(console);
}

constexpr unsigned int kReverseVideo = 0x4000;
constexpr unsigned int kUnderscore = 0x8000;
// Light grey on black, the console's own colours: restored as the terminal's.
constexpr unsigned int kDefaultAttribute = 0x0007;

}  // namespace

std::string ConsoleColorSequence(unsigned int attribute) {
  if (attribute == kDefaultAttribute) return "\x1b[0m";
  std::string sequence = "\x1b[0;" + std::to_string(AnsiCode(attribute & 0xFu, 30)) + ";" +
                         std::to_string(AnsiCode((attribute >> 4) & 0xFu, 40));
  if (attribute & kUnderscore) sequence += ";4";
  if (attribute & kReverseVideo) sequence += ";7";
  return sequence + "m";
}

bool SetConsoleColor(int first, int second) {
  const unsigned int attribute =
      (static_cast<unsigned int>(first) & 0xFFu) | ((static_cast<unsigned int>(second) & 0xFFu) << 8);
  if (!isatty(STDOUT_FILENO)) return false;
  const std::string sequence = ConsoleColorSequence(attribute);
  std::fwrite(sequence.data(), 1, sequence.size(), stdout);
  std::fflush(stdout);
  return true;
}
