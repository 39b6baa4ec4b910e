// The panels' texts as the application's frame draws them into the
// display's views (points are pixels: the display draws at 72 dots per
// inch): the confirmation prompt's title centred over the panel, its
// message at its left margin, each button's label centred in its button;
// the wrist menu's channel numbers under their check boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core.h"
#include "nqframework/nqrender/nqfbo.h"
#include "support/applicationgltest.h"
#include "support/glpixels.h"
#include "support/greycubeproject.h"
#include "support/tempfolder.h"
#include "taskmanager/taskmanager.h"
#include "virtualdisplay/confirmationprompt.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// The box of the bright (text) pixels in a rectangle of rows from the top.
struct Ink {
  int left = 1 << 30;
  int right = -1;
  int top = 1 << 30;
  int bottom = -1;
  int CentreX() const { return (left + right) / 2; }
  int CentreY() const { return (top + bottom) / 2; }
};

class PanelTextsGLTest : public testing_support::ApplicationGLTest {
 protected:
  void Frames() {
    for (int frame = 0; frame < 3; ++frame) {
      app_.Update(0.016f);
      app_.DrawAll();
      TaskManager::GetInstance().Update();
    }
  }
  Ink InkIn(int left, int top, int right, int bottom, int view = VirtualDisplay::kPrompt) const {
    NQ::FBO& surface = *app_.GetCore()->GetVirtualDisplay()->GetFrameBuffer(view);
    int width = 0;
    int height = 0;
    surface.GetSize(width, height);
    const testing_support::GLPixels pixels = testing_support::GLPixels::OfFramebuffer(surface.GetId(), width, height);
    Ink ink;
    for (int y = std::max(top, 0); y < std::min(bottom, height); ++y) {
      for (int x = std::max(left, 0); x < std::min(right, width); ++x) {
        const testing_support::Rgba pixel = pixels.At(x, height - 1 - y);
        if (pixel[0] < 200 || pixel[1] < 200 || pixel[2] < 200) continue;
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
    }
    return ink;
  }
};

// The panel is 976 pixels wide; the buttons of two span 60 to 460 and 500
// to 900, rows 327 to 417 of 447. Each label used to be centred on its
// button's lower left corner, and a label left of the panel's centre was
// pushed further left by the width from its pen to the centre.
TEST_F(PanelTextsGLTest, TheTitleAndTheButtonLabelsAreCentredAndTheMessageStartsAtItsMargin) {
  ConfirmationPrompt& prompt = *app_.GetCore()->GetConfirmationPrompt();
  prompt.SetTitleAndMessage("Are you sure you want to delete all tracking series?", "Delete Series?");
  prompt.SetDeclineText("Cancel");
  prompt.SetAcceptText("Delete");
  prompt.SetDeclineCallback([] {});
  prompt.SetAcceptCallback([] {});
  prompt.Show();
  Frames();
  struct Case {
    const char* what;
    int left, top, right, bottom;
    int centreX;
  };
  const Case cases[] = {
      {"title", 0, 0, 976, 60, 488},
      {"decline button", 60, 327, 460, 417, 260},
      {"accept button", 500, 327, 900, 417, 700},
  };
  for (const Case& c : cases) {
    const Ink ink = InkIn(c.left, c.top, c.right, c.bottom);
    ASSERT_GE(ink.right, ink.left) << c.what << ": no text";
    EXPECT_NEAR(ink.CentreX(), c.centreX, 6) << c.what;
    if (c.top > 0) {
      EXPECT_NEAR(ink.CentreY(), (c.top + c.bottom) / 2, 8) << c.what << ": rows " << ink.top << " to " << ink.bottom;
    }
  }
  const Ink message = InkIn(0, 60, 976, 320);
  EXPECT_NEAR(message.left, 60, 4);
  EXPECT_LT(message.top, 120) << "the message starts below the title";
}

// Four channels: the 175 x 50 surface holds a 28-point box per channel at
// 4 + 43.75 c points from the left, its number centred 8 points below it.
// The numbers sat on the surface's lower edge, centred on their boxes'
// left edges.
TEST_F(PanelTextsGLTest, TheWristMenusChannelNumbersAreCentredUnderTheirBoxes) {
  const testing_support::TempFolder folder;
  ASSERT_TRUE(app_.OpenProjectByPath(testing_support::ConvertGreyCubeProject(folder.Path(), "four", 4)));
  for (int frame = 0; frame < 100 && app_.GetCore()->GetCurrentProject() == nullptr; ++frame) Frames();
  Frames();
  for (int channel = 0; channel < 4; ++channel) {
    const int left = static_cast<int>(43.75f * static_cast<float>(channel));
    const Ink ink = InkIn(left, 33, left + 40, 50, VirtualDisplay::kWristMenu);
    ASSERT_GE(ink.right, ink.left) << "channel " << channel << ": no number";
    EXPECT_NEAR(ink.CentreX(), left + 18, 3) << "channel " << channel;
    EXPECT_NEAR(ink.CentreY(), 40, 3) << "channel " << channel;
  }
}

}  // namespace
