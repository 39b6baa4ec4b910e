#pragma once
// One environment variable set, or unset, for the object's lifetime; the
// value it had before (or its absence) comes back when the object goes. Not
// for tests that run threads reading the environment while the object is
// made or destroyed.
#include <optional>
#include <string>

namespace testing_support {

class ScopedEnvironmentVariable {
 public:
  // A null `value` unsets the variable.
  ScopedEnvironmentVariable(std::string name, const char* value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  const std::string m_name;
  std::optional<std::string> m_previous;
};

}  // namespace testing_support
