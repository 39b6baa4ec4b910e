// GL diagnostics on a real context (Mesa under Xvfb).
#include "nqframework/nqrender/gldiagnostics.h"

#include <epoxy/gl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/glcontext.h"
#include "support/logcapture.h"

namespace {

using testing::ElementsAre;
using testing_support::HiddenGLContext;
using testing_support::LogCapture;

// Members are constructed in order, so the context exists before log capture starts and outlives
// it. A fatal failure in SetUp makes googletest skip the test body, so no GL call runs without a
// valid context.
class GLDiagnosticsTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(context_.Valid()); }
  HiddenGLContext context_;
  LogCapture log_;
};

// Mesa keeps only the first error until it is read; drivers with one flag
// per code report the second as well.
TEST_F(GLDiagnosticsTest, DrainsEveryPendingErrorAndNamesIt) {
  glEnable(0x1234);          // GL_INVALID_ENUM
  glViewport(0, 0, -1, -1);  // GL_INVALID_VALUE
  EXPECT_TRUE(CheckGLErrors(true));
  // The first call must have emptied the error state, so a second one finds nothing.
  EXPECT_FALSE(CheckGLErrors(true));
  const std::vector<std::string> calls = log_.Calls();
  // Each error is logged in three calls: prefix, name and newline. Fewer than three would put
  // begin() + 3 past the end.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_THAT(std::vector<std::string>(calls.begin(), calls.begin() + 3), ElementsAre("GL: ", "GL_INVALID_ENUM", "\n"));
  if (calls.size() > 3) {
    EXPECT_THAT(calls, ElementsAre("GL: ", "GL_INVALID_ENUM", "\n", "GL: ", "GL_INVALID_VALUE", "\n"));
  }
}

TEST_F(GLDiagnosticsTest, SilentDrainLogsNothing) {
  glEnable(0x1234);
  EXPECT_TRUE(CheckGLErrors(false));
  // Asks GL directly, to show that the silent call really consumed the error and did not merely
  // keep quiet about it.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(log_.Calls().empty());
}

// Runs without the fixture because mapping a code to its name needs no context.
TEST(GLErrorNameTest, KnownCodesAndTheRest) {
  EXPECT_STREQ(GLErrorName(0x0502), "GL_INVALID_OPERATION");
  EXPECT_STREQ(GLErrorName(0x0503), "GL_STACK_OVERFLOW");
  EXPECT_STREQ(GLErrorName(0x0504), "GL_STACK_UNDERFLOW");
  EXPECT_STREQ(GLErrorName(0x0505), "GL_OUT_OF_MEMORY");
  EXPECT_STREQ(GLErrorName(0x0506), "GL_INVALID_FRAMEBUFFER_OPERATION");
  EXPECT_STREQ(GLErrorName(0x0507), "GL_CONTEXT_LOST");
  EXPECT_STREQ(GLErrorName(0x0508), "Unknown error");
}

// The list is read and logged once per context, whatever contexts of
// earlier tests read before.
TEST_F(GLDiagnosticsTest, ExtensionsMatchExactNamesAndAreListedOncePerContext) {
  // Takes a name the driver itself reports, so the test does not depend on a particular extension.
  // Cutting its last letter leaves a prefix, which a plain substring search would wrongly accept.
  const std::string first = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, 0));
  EXPECT_TRUE(CheckExtension(first.c_str()));
  EXPECT_FALSE(CheckExtension(first.substr(0, first.size() - 1).c_str()));
  EXPECT_FALSE(CheckExtension("GL_VELQUOR_no_such_extension"));
  EXPECT_EQ(HasGeometryShaders(), CheckExtension("GL_ARB_geometry_shader4"));
  EXPECT_EQ(HasShader4(), CheckExtension("GL_EXT_gpu_shader4"));
  EXPECT_EQ(HasSPIRV(), CheckExtension("GL_ARB_gl_spirv") && CheckExtension("GL_ARB_spirv_extensions"));
  auto listings = [this](const std::string& line) {
    const auto calls = log_.Calls();
    return std::count(calls.begin(), calls.end(), line);
  };
  // Still one listing after all the queries above, so later ones were answered from the stored
  // list.
  EXPECT_EQ(listings("Available OpenGL extensions:"), 1);
  EXPECT_EQ(listings("\t- " + first), 1);
  // Creating a second context makes it current, and the next query has to read and log the list
  // anew.
  HiddenGLContext second;
  EXPECT_TRUE(CheckExtension(first.c_str()));
  EXPECT_FALSE(CheckExtension("GL_VELQUOR_no_such_extension"));
  EXPECT_EQ(listings("Available OpenGL extensions:"), 2);
  EXPECT_EQ(listings("\t- " + first), 2);
}

TEST_F(GLDiagnosticsTest, KnowsWhetherAContextIsCurrent) {
  EXPECT_TRUE(HasCurrentGLContext());
  HiddenGLContext::ReleaseCurrent();
  EXPECT_FALSE(HasCurrentGLContext());
  // Makes the context current again before the fixture is torn down.
  context_.MakeCurrent();
}

}  // namespace
