/*
 * Both waits are one polling loop on the caller's thread. It measures with the steady clock, so
 * changes to the system time do not stretch or cut a wait.
 */
#include "support/waituntil.h"

#include <thread>

namespace testing_support {

testing::AssertionResult WaitUntil(const std::function<bool()>& condition,
                                   std::chrono::milliseconds timeout, const std::string& what) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Read before asking, so that the last question comes after the deadline.
    const bool late = std::chrono::steady_clock::now() >= deadline;
    // Asked at least once, even with a timeout of 0, and success wins over lateness. A condition
    // that blocks is not interrupted.
    if (condition()) return testing::AssertionSuccess();
    if (late) {
      return testing::AssertionFailure() << what << " did not happen within " << timeout.count()
                                         << " ms";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

testing::AssertionResult StepUntil(const std::function<void()>& step, const std::function<bool()>& condition,
                                   std::chrono::milliseconds timeout, const std::string& what) {
  // The step runs at least once, even if the condition holds already. Capturing by reference works
  // because WaitUntil is done with the lambda when it returns.
  return WaitUntil(
      [&] {
        step();
        return condition();
      },
      timeout, what);
}

}  // namespace testing_support
