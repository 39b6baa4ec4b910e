// Console lines stay whole when the process's standard output and standard
// error go to one file, as "command > log 2>&1" makes them, and several
// threads write at once.
#include "misc/consoleline.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include "support/tempfolder.h"

namespace {

constexpr int kLines = 3000;
const char* const kErrorLine = "W: recvfrom";

// In a child of its own: standard output and error both into `path`, the
// output fully buffered as for a file, one thread printing console lines
// while another writes whole lines to standard error.
void WriteBothStreams(const std::string& path) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
  if (file < 0 || dup2(file, STDOUT_FILENO) < 0 || dup2(file, STDERR_FILENO) < 0) _exit(2);
  std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
  std::thread console([] {
    for (int i = 0; i < kLines; ++i) PrintConsoleLine("Error at recvfrom(): %d", i);
  });
  for (int i = 0; i < kLines; ++i) std::fputs("W: recvfrom\n", stderr);
  console.join();
  std::fflush(stdout);
  _exit(0);
}

TEST(ConsoleLineTest, LinesStayWholeBesideStandardErrorInOneFile) {
  testing_support::TempFolder folder;
  const std::string path = (folder / "console.txt").string();
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) WriteBothStreams(path);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::istringstream text(folder.ReadFile("console.txt"));
  int consoleLines = 0;
  int errorLines = 0;
  for (std::string line; std::getline(text, line);) {
    if (line == kErrorLine) {
      ++errorLines;
      continue;
    }
    ASSERT_EQ(line, "Error at recvfrom(): " + std::to_string(consoleLines)) << "a line was cut into";
    ++consoleLines;
  }
  EXPECT_EQ(consoleLines, kLines);
  EXPECT_EQ(errorLines, kLines);
}

}  // namespace
