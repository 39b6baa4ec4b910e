#pragma once
// What Debian's python3 prints for a one-line script run on a file: tests
// use it to prove that standard readers accept the files we write.
#include <cstdio>
#include <string>

namespace testing_support {

// Runs /usr/bin/python3 -c '<script>' <path>; `script` must not hold a
// single quote. Empty when python3 could not be started.
inline std::string Python3Output(const std::string& script, const std::string& path) {
  const std::string command = "/usr/bin/python3 -c '" + script + "' " + path;
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string output;
  char buffer[256];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  if (pipe != nullptr) ::pclose(pipe);
  return output;
}

}  // namespace testing_support
