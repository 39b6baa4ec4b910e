#include "online/httpsfixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

extern char** environ;

namespace testing_support {

namespace {
const char* const kScript = VELQUOR_TESTS_SOURCE_DIR "/online/https_fixture_server.py";
}

HttpsFixtureServer::HttpsFixtureServer() {
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string folder = m_folder.Path().string();
  char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(kScript),
                  const_cast<char*>(folder.c_str()), nullptr};
  const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  m_stdin = in[1];
  if (spawned != 0) {
    m_pid = -1;
    close(out[0]);
    return;
  }
  FILE* ports = fdopen(out[0], "r");
  if (ports == nullptr || std::fscanf(ports, "%d %d", &m_port, &m_secondPort) != 2) m_port = 0;
  if (ports != nullptr) std::fclose(ports);
}

HttpsFixtureServer::~HttpsFixtureServer() {
  if (m_stdin >= 0) close(m_stdin);
  if (m_pid <= 0) return;
  for (int i = 0; i < 200; ++i) {
    if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(m_pid, SIGKILL);
  waitpid(m_pid, nullptr, 0);
}

std::string HttpsFixtureServer::CaFile() const { return (m_folder.Path() / "ca.pem").string(); }
std::string HttpsFixtureServer::Base() const { return "https://127.0.0.1:" + std::to_string(m_port); }
std::string HttpsFixtureServer::SecondBase() const {
  return "https://127.0.0.2:" + std::to_string(m_secondPort);
}

}  // namespace testing_support
