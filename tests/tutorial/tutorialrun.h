#pragma once
// The process-wide tutorial in tests: steps loaded from a text of the
// test's own, and a run ended step by step through each step's own end
// event, so that no test leaves it active for the next.
#include <string>
#include <utility>

#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "support/scopedmount.h"
#include "support/tempfolder.h"
#include "tutorial/tutorial.h"

namespace testing_support {

// Loads `xml` as the only "Tutorial.xml" (a mounted data archive's would
// come first), then puts the mounts back as they were.
inline void LoadTutorialSteps(const std::string& xml) {
  TempFolder folder;
  folder.WriteFile("Tutorial.xml", xml);
  NQ::FileSystem::Mounts saved = NQ::FileSystem::GetMounts();
  NQ::FileSystem::RestoreMounts({});
  {
    const ScopedMount mount(folder.Path());
    Tutorial::GetInstance().LoadTutorialFile();
  }
  NQ::FileSystem::RestoreMounts(std::move(saved));
}

inline void FinishTutorialRun() {
  Tutorial& tutorial = Tutorial::GetInstance();
  while (tutorial.IsActive()) {
    if (static_cast<size_t>(tutorial.GetCurrentStep()) >= tutorial.GetSteps().size()) {
      tutorial.Update(0.0f);
    } else {
      tutorial.NotifyEvent(tutorial.GetSteps()[tutorial.GetCurrentStep()].endevent);
    }
  }
}

}  // namespace testing_support
