/*
 * Reads one frame option per call and turns its word into 0 or 1, leaving the earlier value in
 * place when the word is unknown.
 */
#include "frameoptions.h"

#include <string>

namespace {

// A choice of two words; false for anything else.
bool FrameChoice(const std::string& word, const char* first, int firstValue, const char* second, int secondValue,
                 int& value) {
  if (word == first)
    value = firstValue;
  else if (word == second)
    value = secondValue;
  else
    return false;
  return true;
}

}  // namespace

bool TakeFrameOption(ArgumentList& args, FrameOptions& options) {
  std::string word;
  if (args.Option("--frame", "voxels or physical", word)) {
    if (!FrameChoice(word, "voxels", 0, "physical", 1, options.units)) {
      args.Fail("--frame takes voxels or physical, not " + word);
    }
  } else if (args.Option("--origin", "center or corner", word)) {
    if (!FrameChoice(word, "center", 0, "corner", 1, options.origin)) {
      args.Fail("--origin takes center or corner, not " + word);
    }
  } else {
    // Neither option matched, so the caller can try its own on this argument.
    return false;
  }
  // True even after a bad word: the option was recognised, and the failure travels in args.
  return true;
}
