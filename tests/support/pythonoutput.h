#pragma once
// What a command of Debian's tools prints: tests use it to prove that
// standard readers accept the files we write, and to take fixtures from
// them (pictures from python3-pil, orders from GNU sort).
#include <cstdio>
#include <string>
#include <vector>

namespace testing_support {

// Everything the shell command prints on standard output; empty when it
// could not be started.
inline std::string CommandOutput(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string output;
  char buffer[256];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  if (pipe != nullptr) ::pclose(pipe);
  return output;
}

// The command's output, a line each, without the line ends.
inline std::vector<std::string> CommandOutputLines(const std::string& command) {
  const std::string output = CommandOutput(command);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = output.find('\n'); end != std::string::npos; end = output.find('\n', start)) {
    lines.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  if (start < output.size()) lines.push_back(output.substr(start));
  return lines;
}

// Runs /usr/bin/python3 -c '<script>' <path>; `script` must not hold a
// single quote. Empty when python3 could not be started.
inline std::string Python3Output(const std::string& script, const std::string& path) {
  return CommandOutput("/usr/bin/python3 -c '" + script + "' " + path);
}

}  // namespace testing_support
