#include "tutorial/tutorial.h"

Tutorial& Tutorial::GetInstance() {
  static Tutorial instance;
  return instance;
}

// No run starts and no step stores flags until guided runs exist.
bool Tutorial::IsActive() const { return false; }

bool Tutorial::GetCurrentStepValue(const std::string&) const { return false; }
