/*
 * Reads the variable's old value before changing it and writes it back on destruction, both
 * through one helper in which null means absent.
 */
#include "support/scopedenvironment.h"

#include <cstdlib>
#include <utility>

namespace testing_support {
namespace {

void Assign(const std::string& name, const char* value) {
  if (value != nullptr) {
    setenv(name.c_str(), value, 1);
  } else {
    unsetenv(name.c_str());
  }
}

}  // namespace

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, const char* value)
    : m_name(std::move(name)) {
  // Copied into a string first, because setenv may invalidate the text getenv returned.
  if (const char* previous = std::getenv(m_name.c_str())) m_previous = previous;
  Assign(m_name, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
  Assign(m_name, m_previous ? m_previous->c_str() : nullptr);
}

}  // namespace testing_support
