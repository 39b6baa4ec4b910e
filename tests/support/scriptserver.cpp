/*
 * Runs the script with its standard input and output on two pipes and parses the first line it
 * prints. The write end of the input pipe stays open for the object's life, and closing it in the
 * destructor is the child's signal to end.
 */
#include "support/scriptserver.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace testing_support {

ScriptServer::ScriptServer(const std::string& script, const std::string& folder, int count) {
  int in[2];
  int out[2];
  if (pipe(in) != 0) return;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The child must not keep the write end of its own input, or it would never see end of file
  // there.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()),
                  const_cast<char*>(folder.c_str()), nullptr};
  const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's copy of the output's write end closed, a child that exits without printing
  // ends the read below instead of blocking it.
  close(in[0]);
  close(out[1]);
  m_stdin = in[1];
  if (spawned != 0) {
    m_pid = -1;
    close(out[0]);
    return;
  }
  // The whole first line before the pipe closes: a server whose output is
  // unbuffered (PYTHONUNBUFFERED) writes a line's pieces one by one, and a
  // pipe closed after the first number breaks its next write.
  FILE* stream = fdopen(out[0], "r");
  std::string line;
  for (int c = stream != nullptr ? std::fgetc(stream) : EOF; c != EOF && c != '\n'; c = std::fgetc(stream)) {
    line.push_back(static_cast<char>(c));
  }
  if (stream != nullptr) std::fclose(stream);
  std::istringstream numbers(line);
  std::vector<int> read;
  int number = 0;
  while (static_cast<int>(read.size()) < count && numbers >> number) read.push_back(number);
  // All or nothing: with a count of 2, the line "8080" leaves the numbers empty.
  if (static_cast<int>(read.size()) == count) m_numbers = read;
}

ScriptServer::~ScriptServer() {
  if (m_stdin >= 0) close(m_stdin);
  if (m_pid <= 0) return;
  for (int i = 0; i < 200; ++i) {
    if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(m_pid, SIGKILL);
  // Collects the killed child so that no zombie process remains.
  waitpid(m_pid, nullptr, 0);
}

}  // namespace testing_support
