#pragma once
// A progress bar for tests: records each opening (with its text) and
// closing and each message in order, and every fraction reported.
#include <string>
#include <vector>

#include "datalibraries/iprogressbar.h"

namespace testing_support {

struct ProgressRecorder : IProgressBar {
  void OpenProgressBar(const std::string& text) override { calls.push_back("open " + text); }
  void UpdateProgressBar(float fraction) override { fractions.push_back(fraction); }
  void CloseProgressBar() override { calls.push_back("close"); }
  void ShowProgressMessage(const std::string& text) override { calls.push_back("message " + text); }
  std::vector<std::string> calls;
  std::vector<float> fractions;
};

}  // namespace testing_support
