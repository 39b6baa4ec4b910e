#include "frameoptions.h"

#include <cstring>

namespace {

// A choice of two words; false for anything else.
bool FrameChoice(const char* word, const char* first, int firstValue, const char* second, int secondValue,
                 int& value) {
  if (std::strcmp(word, first) == 0)
    value = firstValue;
  else if (std::strcmp(word, second) == 0)
    value = secondValue;
  else
    return false;
  return true;
}

}  // namespace

FrameOption TakeFrameOption(int argc, char** argv, int& i, FrameOptions& options) {
  const bool hasValue = i + 1 < argc;
  bool chosen = false;
  if (std::strcmp(argv[i], "--frame") == 0 && hasValue) {
    chosen = FrameChoice(argv[++i], "voxels", 0, "physical", 1, options.units);
  } else if (std::strcmp(argv[i], "--origin") == 0 && hasValue) {
    chosen = FrameChoice(argv[++i], "center", 0, "corner", 1, options.origin);
  } else {
    return FrameOption::NotOne;
  }
  return chosen ? FrameOption::Taken : FrameOption::Bad;
}
