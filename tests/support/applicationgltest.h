#pragma once
// A running application for the GL tests of what it owns: user folders of
// the test's own, the file system's mounts put back afterwards, a hidden GL
// context current, the log captured, and the application initialised as
// the drawing tests prepare it. Derived fixtures call SetUp first.
#include <gtest/gtest.h>

#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "vqapplication.h"

namespace testing_support {

class ApplicationGLTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    PrepareTestApplication(app_);
    ASSERT_EQ(app_.Init(), 0);
  }
  void TearDown() override { app_.Free(); }

  RedirectedUserFolders folders_;
  RestoredMounts mounts_;
  HiddenGLContext context_;
  LogCapture log_;
  vqApplication app_;
};

}  // namespace testing_support
