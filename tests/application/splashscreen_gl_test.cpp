// The start-up splash on a real X display (run under Xvfb).
#include "splashscreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "executiondriver.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "support/gifwriter.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "support/waituntil.h"

// Last: X11's macros (None, Bool) clash with the headers above.
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xutil.h>

using testing_support::GifFrameSpec;
using testing_support::WaitUntil;

namespace {

constexpr int kSplashWidth = 40, kSplashHeight = 30;

// Top half red, bottom half blue, so a picture drawn upside down shows.
std::string RedOverBlueGif() {
  std::vector<uint8_t> indices(kSplashWidth * kSplashHeight, 1);
  // The raster has 1200 indices and the second half starts at 600, so rows 0 to 14 stay red and
  // rows 15 to 29 turn blue.
  std::fill(indices.begin() + kSplashWidth * kSplashHeight / 2, indices.end(), 2);
  const std::vector<uint8_t> palette = {0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255};
  return testing_support::WriteGif(kSplashWidth, kSplashHeight, palette, {GifFrameSpec{indices}});
}

// The colour (0xRRGGBB) the X server holds at (x, y) of the window.
uint32_t ScreenColour(GLFWwindow* window, int x, int y) {
  Display* display = glfwGetX11Display();
  XImage* image = XGetImage(display, glfwGetX11Window(window), x, y, 1, 1, AllPlanes, ZPixmap);
  // The failure value has bits above the low 24, which the mask below removes from real pixels, so
  // a failed read matches no expected colour.
  if (!image) return 0xDEADBEEF;
  const uint32_t colour = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
  XDestroyImage(image);
  return colour;
}

class SplashScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    folder_.WriteFile("SplashScreen.gif", RedOverBlueGif());
    NQ::FileSystem::AddResourcesSearchPath(folder_.Path());
  }
  // Declared first, so it exists before SetUp mounts the folder and is destroyed after folder_ and
  // context_.
  testing_support::RestoredMounts mounts_;
  testing_support::HiddenGLContext context_;
  testing_support::TempFolder folder_;
};

TEST_F(SplashScreenTest, ShowsTheImageUprightInTheMiddleOfTheMonitorUntilHidden) {
  SplashScreen splash;
  EXPECT_FALSE(splash.IsShown());
  splash.Show();
  ASSERT_TRUE(splash.IsShown());
  GLFWwindow* window = splash.GetWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(glfwGetWindowAttrib(window, GLFW_VISIBLE));
  EXPECT_FALSE(glfwGetWindowAttrib(window, GLFW_DECORATED));
  int width = 0, height = 0, x = 0, y = 0, areaX = 0, areaY = 0, areaWidth = 0, areaHeight = 0;
  glfwGetWindowSize(window, &width, &height);
  EXPECT_EQ(width, kSplashWidth);
  EXPECT_EQ(height, kSplashHeight);
  glfwGetMonitorWorkarea(glfwGetPrimaryMonitor(), &areaX, &areaY, &areaWidth, &areaHeight);
  // The window may reach its place some time after Show returns, so the position is polled. In a
  // work area of 1280 x 720 at the origin the splash belongs at (620, 345).
  EXPECT_TRUE(WaitUntil(
      [&] {
        glfwPollEvents();
        glfwGetWindowPos(window, &x, &y);
        return x == areaX + (areaWidth - kSplashWidth) / 2 && y == areaY + (areaHeight - kSplashHeight) / 2;
      },
      std::chrono::seconds(5), "the splash centred"));
  EXPECT_TRUE(WaitUntil(
      [&] {
        // Row 2 lies in the red half and row 27 in the blue one, so a flipped picture fails both
        // comparisons.
        return ScreenColour(window, kSplashWidth / 2, 2) == 0xFF0000 &&
               ScreenColour(window, kSplashWidth / 2, kSplashHeight - 3) == 0x0000FF;
      },
      std::chrono::seconds(5), "the splash's picture on screen"));

  splash.Hide();
  EXPECT_FALSE(splash.IsShown());
  EXPECT_EQ(splash.GetWindow(), nullptr);
  splash.Hide();  // a second Hide does nothing
}

TEST_F(SplashScreenTest, WithoutItsImageThereIsNoWindow) {
  for (const std::string& name : {std::string("Missing.gif"), std::string("NotAGif.gif")}) {
    // The second name has a GIF signature but no picture behind it, so the decoder has to refuse
    // it; the first name is never written.
    folder_.WriteFile("NotAGif.gif", "GIF89a but nothing else");
    SplashScreen splash(name);
    splash.Show();
    EXPECT_FALSE(splash.IsShown()) << name;
    EXPECT_EQ(splash.GetWindow(), nullptr) << name;
  }
}

TEST_F(SplashScreenTest, DestroyingAShownSplashStopsItsAnimation) {
  // Held by pointer so that the test picks the moment of destruction, with the splash still shown
  // and Hide never called.
  auto splash = std::make_unique<SplashScreen>();
  splash->Show();
  ASSERT_TRUE(splash->IsShown());
  splash.reset();  // must join the animation thread, not leave it drawing
}

TEST(SplashDriverTest, TheSplashShowsFromInitialisationUntilTheFirstFrame) {
  // The inner scope ends before the captured text is taken, so what the driver prints while it is
  // destroyed is captured too.
  testing::internal::CaptureStdout();
  {
    testing_support::RestoredMounts mounts;
    testing_support::RedirectedUserFolders folders;
    testing_support::LogCapture log;
    testing_support::TempFolder folder;
    folder.WriteFile("SplashScreen.gif", RedOverBlueGif());
    NQ::FileSystem::AddResourcesSearchPath(folder.Path());
    // Declared last, so the driver is destroyed first, while the folder, the log capture and the
    // redirected folders still exist.
    ExecutionDriver driver;
    ASSERT_EQ(driver.Initialize(), 0);
    EXPECT_TRUE(driver.IsSplashShown());
    // A single Update has to take the splash down; the log is then read for both messages while
    // the driver is alive.
    driver.Update();
    EXPECT_FALSE(driver.IsSplashShown());
    EXPECT_NE(log.Text().find("Show SplashScreen"), std::string::npos);
    EXPECT_NE(log.Text().find("Hide SplashScreen"), std::string::npos);
  }
  testing::internal::GetCapturedStdout();
}

}  // namespace
