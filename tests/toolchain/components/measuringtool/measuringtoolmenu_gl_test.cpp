// The measuring tool's menu in a running application: each deletion asks
// first, Cancel keeps everything and Delete removes only its own kind, on
// the project current when the answer comes; a setting changed on one
// hand's panel reaches the other hand's at its next update.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/measuringtoolmanager/manager/measuringtoolmanager.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/applicationgltest.h"
#include "support/freshsettings.h"
#include "support/headsetrig.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/measuringtool/measuringtoolmenuhandler.h"
#include "toolchain/components/measuringtool/measuringtoolscene.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// The cases run the measuring tool's menu inside a full application, with the simulated headset
// attached to the application's own core and toolchain. Act() hands a menu action to the tool's
// handler, which opens a prompt; Answer() publishes the chosen option to the prompt's display and
// lets the task manager run, after which the project's manager shows what is left. An answer needs
// an open prompt, so Act() has to come before Answer(). The last case uses the handlers of both
// hands to follow a changed setting from one panel to the other.
class MeasuringToolMenuGLTest : public testing_support::ApplicationGLTest {
 protected:
  void SetUp() override {
    ApplicationGLTest::SetUp();
    rig_ = std::make_unique<testing_support::HeadsetRig>("HTC", app_.GetCore(), app_.GetToolchain());
    rig_->Start();
    project_ = new VoxelProject(app_.GetCore());
    project_->Init();
    app_.GetCore()->SetProject(project_);
    tool_ = app_.GetToolchain()->EquipTool("MeasuringTool");
    ASSERT_TRUE(tool_);
    handler_ = dynamic_cast<MeasuringToolMenuHandler*>(tool_->GetMenuHandler());
    ASSERT_NE(handler_, nullptr);
  }
  void TearDown() override {
    // The rig was built on the core and toolchain of app_, so it goes first, while the application
    // it refers to still exists.
    rig_.reset();
    ApplicationGLTest::TearDown();
  }
  MeasuringToolManager& Manager() const { return *project_->GetMeasuringToolManager(); }
  void Act(const char* action) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    handler_->OnEvent(event);
  }
  // A missing prompt, an unknown name and an element that is no label all give "<no label>", so a
  // failed lookup shows up as a text mismatch and not as a crash.
  std::string PromptText(const char* name) const {
    GUIElement* root = app_.GetCore()->GetMenuStateMachine()->GetPromptRoot();
    const auto* label = dynamic_cast<const Label*>(root != nullptr ? root->FindChild(name) : nullptr);
    return label != nullptr ? label->GetText() : "<no label>";
  }
  void Answer(const char* option) {
    NQ::BasicEvents::GUIAction answer;
    answer.action = option;
    app_.GetCore()->GetEventManager()->Publish(answer, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
    // The update runs what the answer has queued; the cases read the counts right after this call.
    TaskManager::GetInstance().Update();
  }
  // Both kinds are cleared first, so each round starts with exactly two distances and two angles
  // whatever the round before deleted. The manager is called directly here, which brings up no
  // prompt.
  void Fill() {
    Manager().DeleteAllDistances();
    Manager().DeleteAllAngles();
    for (int k = 0; k < 2; ++k) {
      const float x = static_cast<float>(k);
      Manager().SaveDistanceMeasurement({{x, 0.0f, 0.0f}, {x, 1.0f, 0.0f}}, {0.0f, 1.0f});
      Manager().SaveAngleMeasurement({x + 1.0f, 0.0f, 0.0f}, {x, 0.0f, 0.0f}, {x, 1.0f, 0.0f});
    }
  }

  testing_support::FreshSettings settings_;
  std::unique_ptr<testing_support::HeadsetRig> rig_;
  VoxelProject* project_ = nullptr;
  std::shared_ptr<Tool> tool_;
  MeasuringToolMenuHandler* handler_ = nullptr;
};

TEST_F(MeasuringToolMenuGLTest, EachDeletionAsksAndRemovesOnlyItsOwnKind) {
  struct Case {
    const char* action;
    const char* title;
    const char* message;
    // These are the counts left after Delete, out of two each: "measuring_undo" leaves 1 distance
    // and 2 angles, "angle_clear" leaves 2 and 0.
    size_t distances;
    size_t angles;
  };
  const Case cases[] = {
      {"measuring_undo", "Delete the last measurement?",
       "The last measurement will be deleted from the Velquor project.", 1, 2},
      {"measuring_clear", "Delete all measurements?", "All measurements will be deleted from the Velquor project.", 0,
       2},
      {"angle_undo", "Delete the last angle?", "The last angle will be deleted from the Velquor project.", 2, 1},
      {"angle_clear", "Delete all angles?", "All angles will be deleted from the Velquor project.", 2, 0}};
  auto* const scene = dynamic_cast<MeasuringToolScene*>(tool_->GetScene());
  ASSERT_NE(scene, nullptr);
  for (const Case& c : cases) {
    Fill();
    Act(c.action);
    EXPECT_EQ(PromptText("promptTitle"), c.title) << c.action;
    EXPECT_EQ(PromptText("promptLabel"), c.message) << c.action;
    EXPECT_EQ(PromptText("option1Label"), "Cancel") << c.action;
    EXPECT_EQ(PromptText("option2Label"), "Delete") << c.action;
    Answer("promptOption1");
    EXPECT_EQ(Manager().GetDistanceMeasurements().size(), 2u) << c.action << ": Cancel keeps them";
    EXPECT_EQ(Manager().GetAngleMeasurements().size(), 2u) << c.action;
    // The 3.0 is a marker. An expected count of 2 distances means the action was for angles and
    // the marker must survive; with 1 or 0 a distance was deleted and the total must be back at
    // zero.
    scene->SetTotalDistance(3.0f);
    // Cancel has closed the first prompt, so the action is sent again to get a new one for Delete.
    Act(c.action);
    Answer("promptOption2");
    EXPECT_EQ(Manager().GetDistanceMeasurements().size(), c.distances) << c.action;
    EXPECT_EQ(Manager().GetAngleMeasurements().size(), c.angles) << c.action;
    EXPECT_EQ(scene->GetTotalDistance(), c.distances == 2 ? 3.0f : 0.0f)
        << c.action << ": a distance deletion resets the readout";
  }
}

TEST_F(MeasuringToolMenuGLTest, ASettingChangedOnOneHandTicksTheOtherHandsBoxAtItsNextUpdateOnly) {
  const std::shared_ptr<Tool> left = app_.GetToolchain()->EquipToolOtherHand("MeasuringTool");
  ASSERT_TRUE(left);
  auto* const right = dynamic_cast<MeasuringToolMenuHandler*>(tool_->GetMenuHandler());
  auto* const other = dynamic_cast<MeasuringToolMenuHandler*>(left->GetMenuHandler());
  ASSERT_NE(right, nullptr);
  ASSERT_NE(other, nullptr);
  // The setting is cleared before the menus are loaded, so both boxes start unticked and a later
  // tick can come from nothing but the event.
  ConfigManager::SetBoolVariable("measureLineSegments", false);
  // The test owns both menus, while the handlers go on refreshing them in Update(), so they have
  // to stay alive until the last update.
  const std::unique_ptr<GUIElement> rightMenu = right->LoadMenu();
  const std::unique_ptr<GUIElement> leftMenu = other->LoadMenu();
  ASSERT_TRUE(rightMenu);
  ASSERT_TRUE(leftMenu);
  auto box = [](const std::unique_ptr<GUIElement>& menu) {
    return dynamic_cast<CheckBox*>(menu->FindChild("measure_line_segments_checkbox"));
  };
  ASSERT_NE(box(rightMenu), nullptr);
  ASSERT_NE(box(leftMenu), nullptr);
  NQ::BasicEvents::GUIAction action;
  action.action = "measure_line_segments";
  action.state = true;
  right->OnEvent(action);
  EXPECT_TRUE(ConfigManager::GetBoolVariable("measureLineSegments"));
  // The changing hand updates first on purpose: its update must not use up the notice meant for
  // the other hand, whose box is ticked by its own update further down.
  right->Update(0.02f);
  EXPECT_FALSE(box(rightMenu)->IsChecked()) << "the own panel is not refreshed by its own change";
  EXPECT_FALSE(box(leftMenu)->IsChecked()) << "not before the other hand's update";
  other->Update(0.02f);
  EXPECT_TRUE(box(leftMenu)->IsChecked());
  // Both flags are down once the other hand has refreshed, so later updates have nothing left to
  // do.
  EXPECT_EQ(Manager().GetAreMenusDirty(), std::make_pair(false, false));
}

}  // namespace
