// The ray caster tool's menu in a running application: the thresholds
// stored in ascending order and the other hand's panel marked, the
// thickness, volume and face-area texts in "units" for a project without
// a unit, the lock mode, the deletion of the saved sites only on "Delete",
// the refresh of a panel marked dirty, and the histogram's bars drawn
// between the thresholds.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guidoubleslider.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guihistogram.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "projects/raycaster.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/applicationgltest.h"
#include "support/glpixels.h"
#include "support/headsetrig.h"
#include "support/tempfolder.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/headsettoolproject.h"
#include "toolchain/components/raycastertool/raycastertoollogic.h"
#include "toolchain/components/raycastertool/raycastertoolmenuhandler.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

class RayCasterToolMenuGLTest : public testing_support::ApplicationGLTest {
 protected:
  void SetUp() override {
    ApplicationGLTest::SetUp();
    // Asserts in the base SetUp end just that function, so the rest is skipped here when the
    // application did not start.
    if (HasFatalFailure()) return;
    // The rig takes the application's core and toolchain instead of making its own, so the
    // headset's input drives the same engine that draws.
    rig_ = std::make_unique<testing_support::HeadsetRig>("HTC", app_.GetCore(), app_.GetToolchain());
    project_ = testing_support::StartHeadsetWithCube(*rig_, folder_.Path(), "rays");
    tool_ = app_.GetToolchain()->EquipTool("RayCasterTool");
    ASSERT_TRUE(tool_);
    ASSERT_TRUE(tool_->GetIsRight());
    logic_ = tool_->GetComponent<RayCasterToolLogic>();
    handler_ = dynamic_cast<RayCasterToolMenuHandler*>(tool_->GetMenuHandler());
    ASSERT_NE(logic_, nullptr);
    ASSERT_NE(handler_, nullptr);
    // The texts fall back to "units" when the project has no unit, which the text tests rely on.
    ASSERT_EQ(project_->GetProjectUnit(), "");
  }
  void TearDown() override {
    // The panel and the rig go before the application, whose core and toolchain the rig was given.
    menu_.reset();
    rig_.reset();
    ApplicationGLTest::TearDown();
  }
  // Hands the action to the handler as a widget would, without pointer input. A double slider
  // sends its two ends in `value` and `value2`.
  void Act(const char* action, const std::string& argument = "", float value = 0.0f, float value2 = 0.0f) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    event.value = value;
    event.value2 = value2;
    handler_->OnEvent(event);
  }
  // Needs `menu_` to be loaded and the name to belong to a label, since the cast is not checked.
  std::string Text(const char* name) const { return dynamic_cast<Label*>(menu_->FindChild(name))->GetText(); }
  RayCaster& Caster() const { return *project_->GetRayCaster(); }

  testing_support::TempFolder folder_;
  std::unique_ptr<testing_support::HeadsetRig> rig_;
  VoxelProject* project_ = nullptr;
  std::shared_ptr<Tool> tool_;
  RayCasterToolLogic* logic_ = nullptr;
  RayCasterToolMenuHandler* handler_ = nullptr;
  // Loaded by the tests and not by SetUp, so that a test can first set the state that a new panel
  // has to show.
  std::unique_ptr<GUIElement> menu_;
};

TEST(RayCasterToolMenuTexts, TheFaceAreaIsFourWidthsSquaredTimesTheLargestSideSquared) {
  // 4 * 0.1 * 0.1 * 500 * 500 = 10000; the next case is 4 * 0.015 * 0.015 * 8 * 8 = 0.0576, shown
  // as 0.06.
  EXPECT_EQ(RayCasterToolMenuHandler::AreaText(0.1f, 500.0f, "units"), "10000.00 units2");
  EXPECT_EQ(RayCasterToolMenuHandler::AreaText(0.015f, 8.0f, "um"), "0.06 um2");
}

TEST_F(RayCasterToolMenuGLTest, ThresholdsDraggedPastEachOtherAreStoredAscendingAndMarkTheOtherPanel) {
  menu_ = handler_->LoadMenu();
  ASSERT_TRUE(menu_);
  // Both flags are cleared first, so that a flag found set afterwards comes from the action.
  Caster().SetAreMenusDirty({false, false});
  Act("ray_distance_thresholds", "", 0.7f, 0.2f);
  EXPECT_EQ(Caster().GetRayThresholds(), glm::vec2(0.2f, 0.7f));
  // The first flag belongs to the right panel and the second to the left. The hand that made the
  // change has shown it already, so its own flag stays clear.
  EXPECT_EQ(Caster().GetAreMenusDirty(), std::make_pair(false, true)) << "the right hand marks the left";
  // The panel's own histogram follows at once, with the sorted pair, without waiting for a
  // refresh.
  EXPECT_EQ(dynamic_cast<Histogram*>(menu_->FindChild("IntensityVsDisHistogram"))->GetXThresholds(),
            glm::vec2(0.2f, 0.7f));
}

TEST_F(RayCasterToolMenuGLTest, AProjectWithoutAUnitShowsUnitsInAllThreeTexts) {
  Caster().SetTransform(glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)));  // a 2 x 4 x 6 box
  // The thresholds keep half of the 4 along the rays: the thickness is 2 and the volume 2 * 2 * 6
  // = 24.
  Caster().SetRayThresholds({0.25f, 0.75f});
  menu_ = handler_->LoadMenu();
  ASSERT_TRUE(menu_);
  EXPECT_EQ(Text("ThicknessText"), "Thickness: 2.00 units");
  EXPECT_EQ(Text("VolumeText"), "Volume: 24.00 cubic units");
  // The area text uses the 0.1 given: 4 * 0.01 * 64 = 2.56. The logic's width is snapped: 0.1 of 8
  // voxels is 0.8, which becomes one voxel, or 0.125.
  Act("boxScale", "", 0.1f);
  EXPECT_EQ(Text("boxScaleValue"), "2.56 units2") << "the cube's largest side is 8";
  EXPECT_NEAR(logic_->GetBoxWidth(), 0.125f, 1e-6f) << "snapped to one voxel of eight";
}

TEST_F(RayCasterToolMenuGLTest, TheLockModeRadioShowsAndSetsTheLogicsMode) {
  // Set before the panel is loaded, so the radio button must take its selection from the logic.
  logic_->SetLockMode(RayCasterToolLogic::kSagittal);
  menu_ = handler_->LoadMenu();
  auto* const radio = dynamic_cast<RadioButton*>(menu_->FindChild("ray_lock_radio_button"));
  ASSERT_NE(radio, nullptr);
  EXPECT_EQ(radio->GetCount(), 4);
  EXPECT_EQ(radio->GetSelectedIndex(), RayCasterToolLogic::kSagittal);
  // The mode arrives as text in the argument and is read as the number of the mode.
  Act("select_ray_lock_mode", "3");
  EXPECT_EQ(logic_->GetLockMode(), RayCasterToolLogic::kCoronal);
  Act("select_ray_map_mode", "3");
  EXPECT_EQ(Caster().GetMapMode(), 3);
}

TEST_F(RayCasterToolMenuGLTest, TheSavedSitesGoOnlyWhenDeleteIsChosen) {
  menu_ = handler_->LoadMenu();
  Caster().SetTransform(glm::scale(glm::mat4(1.0f), glm::vec3(0.1f)));
  // Saving needs a pending cast; setting the flag by hand yields a site without running one.
  Caster().SetCastPending(true);
  Caster().SaveSite();
  ASSERT_EQ(Caster().GetSites().size(), 1u);
  // The order matters: the first option must leave the site in place, or the second would have
  // nothing to delete.
  for (const char* option : {"promptOption1", "promptOption2"}) {
    Act("deleteSavedSites");
    EXPECT_EQ(Caster().GetSites().size(), 1u) << "nothing before the choice";
    NQ::BasicEvents::GUIAction press;
    press.action = option;
    // The choice is published to the prompt's view, as a click on it would be, and not handed to
    // the menu handler.
    app_.GetCore()->GetEventManager()->Publish(press, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
    // A few task manager updates let the choice take effect before the sites are counted.
    for (int i = 0; i < 5; ++i) TaskManager::GetInstance().Update();
    EXPECT_EQ(Caster().GetSites().size(), std::string(option) == "promptOption1" ? 1u : 0u) << option;
  }
}

TEST_F(RayCasterToolMenuGLTest, APanelMarkedDirtyRefreshesAtItsUpdateAndClearsOnlyItsFlag) {
  menu_ = handler_->LoadMenu();
  auto* const slider = dynamic_cast<DoubleSlider*>(menu_->FindChild("RayThresholdsSlider"));
  ASSERT_NE(slider, nullptr);
  // Set on the caster directly, past the handler, so the slider keeps its old values until the
  // update refreshes the panel.
  Caster().SetRayThresholds({0.3f, 0.6f});
  Caster().SetShowRays(false);
  Caster().SetAreMenusDirty({true, true});
  handler_->Update(0.02f);
  EXPECT_FLOAT_EQ(slider->GetMinValue(), 0.3f);
  EXPECT_FLOAT_EQ(slider->GetMaxValue(), 0.6f);
  // The right hand's panel clears the first flag; the left one still has its refresh to do.
  EXPECT_EQ(Caster().GetAreMenusDirty(), std::make_pair(false, true));
}

// The histogram of a cast whose rays are bright over the first quarter of
// their length, the only element of the menu shown, drawn over the whole
// of a 200 x 100 target: the range between the thresholds fills the width.
TEST_F(RayCasterToolMenuGLTest, TheHistogramDrawsTheCastsBarsBetweenTheThresholds) {
  constexpr int kWidth = 200;
  constexpr int kHeight = 100;
  std::vector<float> steps(256, 0.0f);
  // 64 of 256 steps is a quarter, the number from which the expected widths below follow.
  std::fill(steps.begin(), steps.begin() + 64, 1.0f);
  Caster().SetRayResults({steps}, {}, {std::vector<float>(256, 1.0f)});
  NQ::FBO target;
  ASSERT_EQ(target.Init(kWidth, kHeight, false, false, true, false), 0);
  // Columns of the middle row that are not black.
  const auto litColumns = [&](const glm::vec2& thresholds) {
    // The thresholds are set before the panel is loaded, so the new histogram starts with them.
    Caster().SetRayThresholds(thresholds);
    menu_ = handler_->LoadMenu();
    GUIElement* const histogram = menu_->FindChild("IntensityVsDisHistogram");
    EXPECT_NE(histogram, nullptr);
    // An ASSERT cannot be used in a lambda that returns a value. The -1 keeps the null pointer
    // from being used, and the failure is already recorded.
    if (histogram == nullptr) return -1;
    // Just the menu's direct children are switched, so other widgets cannot light columns that
    // would be counted as bars.
    for (size_t child = 0; child < menu_->GetChildCount(); ++child)
      menu_->GetChild(child)->SetVisible(menu_->GetChild(child) == histogram);
    // The layout's anchors are dropped and replaced by zero distance on all four sides, so the
    // histogram fills the target and a column stands for a fixed share of the range.
    histogram->ClearAnchors();
    for (int kind : {kAnchorLeft, kAnchorRight, kAnchorTop, kAnchorBottom}) histogram->AddAnchor(kind, kUnitPercent, 0);
    target.Bind();
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    GUIViewport viewport;
    // The aspect of 2 matches 200 x 100 pixels and the projection below, which spans -2 to 2 by -1
    // to 1.
    viewport.aspect = 2.0f;
    viewport.widthPx = kWidth;
    viewport.heightPx = kHeight;
    menu_->Layout(viewport, 0.0f, true);
    menu_->Draw(glm::ortho(-2.0f, 2.0f, -1.0f, 1.0f, -1.0f, 1.0f), true);
    const testing_support::GLPixels pixels = testing_support::GLPixels::OfFramebuffer(target.GetId(), kWidth, kHeight);
    int lit = 0;
    for (int x = 0; x < kWidth; ++x) {
      // Row 25 of the 100 is sampled. The three channels must add up to more than 60, so nearly
      // black pixels do not count as lit.
      const testing_support::Rgba pixel = pixels.At(x, kHeight / 4);
      if (pixel[0] + pixel[1] + pixel[2] > 60) ++lit;
    }
    return lit;
  };
  // The bright quarter covers 50 of 200 columns over the whole range, 100 when the range ends at
  // 0.5, and a third, 66, when it ends at 0.75. The tolerance of 6 absorbs the edges of the bars.
  const int whole = litColumns({0.0f, 1.0f});
  EXPECT_NEAR(whole, kWidth / 4, 6) << "a quarter of the whole length";
  EXPECT_NEAR(litColumns({0.0f, 0.5f}), kWidth / 2, 6) << "half of the first half";
  EXPECT_EQ(litColumns({0.5f, 1.0f}), 0) << "the dark far half";
  EXPECT_NEAR(litColumns({0.75f, 0.0f}), kWidth / 3, 6) << "thresholds in either order";
}

// The user's path: the cube centred on the controller, a trigger release
// casts through it while the application draws, and the panel marked by
// the cast shows the measured box.
TEST_F(RayCasterToolMenuGLTest, AReleaseCastsThroughTheCubeWhileTheApplicationDrawsAndThePanelFollows) {
  menu_ = handler_->LoadMenu();
  // Column 3 of the matrix is the controller's position; with the cube centred there, the box at
  // the hand cuts through it.
  project_->GetTransformation()->SetPosition(logic_->GetControllerWorldMatrix(tool_->GetController())[3]);
  // One frame of the whole loop: headset input, application, the panel's handler, then drawing.
  // The cast is finished over several of these, so each part has to run.
  const auto frame = [&] {
    rig_->Frame(0.02f);
    app_.Update(0.02f);
    handler_->Update(0.02f);
    app_.DrawAll();
  };
  frame();
  // The trigger goes through the back end like a real press, with a frame after the press and one
  // after the release so that both are seen.
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  frame();
  rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
  frame();
  ASSERT_TRUE(Caster().GetCastPending()) << "the release cast";
  // The limit of 100 frames turns a cast that does not finish into a failed expectation instead of
  // an endless loop.
  for (int i = 0; i < 100 && RayCasterToolLogic::IsCasting(*project_); ++i) frame();
  EXPECT_FALSE(RayCasterToolLogic::IsCasting(*project_)) << "the driver delivered";
  EXPECT_TRUE(Caster().HasResults());
  float brightest = 0.0f;
  for (const glm::vec4& entry : Caster().GetIntensityProfile()) brightest = std::max(brightest, entry.x);
  EXPECT_GT(brightest, 0.0f) << "the grey cube was sampled";
  // One more frame lets the handler refresh the panel once the results are in, before its text is
  // read.
  frame();
  const glm::vec3 box = Caster().GetBoxSize();
  // The maximum distance is a fraction of the largest side and counts to both sides of the centre:
  // with 0.08 that is 2 * 8 * 0.08 = 1.28.
  EXPECT_NEAR(box.y, 2.0f * 8.0f * RayCasterToolLogic::kDefaultMaxDistance, 1e-3f) << "along the rays";
  char thickness[64];
  // Formatted from the measured box with two decimals, as the panel does, so the comparison does
  // not hang on the last digits of the float.
  std::snprintf(thickness, sizeof thickness, "Thickness: %.2f units", box.y);
  EXPECT_EQ(Text("ThicknessText"), thickness) << "the panel refreshed after the cast";
}

}  // namespace
