#pragma once
// Ends a run of the process-wide tutorial, step by step through each
// step's own end event, so that no test leaves it active for the next.
#include "tutorial/tutorial.h"

namespace testing_support {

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
