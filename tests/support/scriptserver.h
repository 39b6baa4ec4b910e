#pragma once
// A Python fixture server for a test: /usr/bin/python3 SCRIPT FOLDER run as
// a child, which prints the numbers the test needs (its ports) on its first
// line and runs until its standard input closes. The server is stopped
// (killed when it does not end within two seconds) when the object goes.
#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

class ScriptServer {
 public:
  // `count` whole numbers are read from the server's first line; Numbers()
  // stays empty when the server could not be started or said less.
  ScriptServer(const std::string& script, const std::string& folder, int count);
  ~ScriptServer();
  ScriptServer(const ScriptServer&) = delete;
  ScriptServer& operator=(const ScriptServer&) = delete;

  const std::vector<int>& Numbers() const { return m_numbers; }

 private:
  pid_t m_pid = -1;
  int m_stdin = -1;
  std::vector<int> m_numbers;
};

}  // namespace testing_support
