#include "nqframework/nqbase/consolecolor.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

TEST(ConsoleColorTest, AttributesBecomeAnsiSequences) {
  const struct {
    unsigned int attribute;
    const char* sequence;
  } cases[] = {
      {0x000E, "\x1b[0;93;40m"},      // yellow on black
      {0x0001, "\x1b[0;34;40m"},      // blue
      {0x0004, "\x1b[0;31;40m"},      // red
      {0x001F, "\x1b[0;97;44m"},      // bright white on blue
      {0x00C0, "\x1b[0;30;101m"},     // black on bright red
      {0x0007, "\x1b[0m"},            // the console's own colours
      {0xC00A, "\x1b[0;92;40;4;7m"},  // underscore and reverse video
  };
  for (const auto& c : cases) EXPECT_EQ(ConsoleColorSequence(c.attribute), c.sequence) << c.attribute;
}

// Runs SetConsoleColor with standard output on a pseudo-terminal and
// returns what reached the terminal.
std::string WrittenToTerminal(int first, int second, bool* result) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "openpty failed";
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(slave, STDOUT_FILENO);
  *result = SetConsoleColor(first, second);
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(slave);
  char buffer[64] = {};
  const ssize_t n = read(master, buffer, sizeof(buffer) - 1);
  close(master);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

TEST(ConsoleColorTest, WritesOnlyToATerminal) {
  bool written = false;
  EXPECT_EQ(WrittenToTerminal(14, 0, &written), "\x1b[0;93;40m");
  EXPECT_TRUE(written);

  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  FILE* file = std::tmpfile();
  dup2(fileno(file), STDOUT_FILENO);
  const bool result = SetConsoleColor(14, 0);
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_FALSE(result);
  EXPECT_EQ(std::ftell(file), 0L);
  std::fclose(file);
}

}  // namespace
