#pragma once
// Waiting in a test for what another thread does. The condition is polled
// every millisecond until it holds or the time runs out, so a test waits no
// longer than it must, and a fault shows as a failure that names what did
// not happen instead of a hang or a silent pass.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace testing_support {

// Success as soon as `condition` holds; once `timeout` has passed (the
// condition is asked once more then), failure "<what> did not happen within
// <timeout> ms". For EXPECT_TRUE / ASSERT_TRUE, or as a bool when not
// happening is an outcome. `condition` runs on the calling thread.
testing::AssertionResult WaitUntil(const std::function<bool()>& condition,
                                   std::chrono::milliseconds timeout, const std::string& what);
// The same with `step` (one frame of the engines under test) run before
// each question.
testing::AssertionResult StepUntil(const std::function<void()>& step, const std::function<bool()>& condition,
                                   std::chrono::milliseconds timeout, const std::string& what);

}  // namespace testing_support
