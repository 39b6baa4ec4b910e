// The exercise creator tool's menu as loaded and drawn: the list sized for
// its three kinds, the description of the chosen kind, the record button's
// label following the recorder on the next update, and the chosen kind's
// check box filled in the highlight colour in a picture of the menu.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "core.h"
#include "foundation/learningmodules/learningmodulerecorderstate.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "support/dataarchive.h"
#include "support/glcontext.h"
#include "support/menuwindowtarget.h"
#include "support/restoredmounts.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/exercisecreatortool/exercisecreatortoolmenuhandler.h"
#include "toolchain/tool.h"

namespace {

using testing_support::ColourDistance;
using testing_support::Rgba;

// The palette's "AccentDark", which the radio items take, as a plain
// target holds it (the loader keeps colours linear).
Rgba HighlightColour() {
  const glm::vec4 colour = GUILoader::GetInstance().GetColorVariable("AccentDark");
  // Raises the channel to the power 2.2 and rounds it to a byte: 0.5 gives 0.2176, times 255 is
  // 55.5 (just under), so 55. The input has to lie between 0 and 1, or the result does not fit the
  // byte.
  const auto channel = [](float value) { return static_cast<uint8_t>(std::lround(std::pow(value, 2.2f) * 255.0f)); };
  return {channel(colour.r), channel(colour.g), channel(colour.b), 255};
}

// The order of the members matters. The GL context comes first and so goes last, after the menu
// and the target that draw with it. The archive is mounted before the Core and the tool are built,
// and menu_ is destroyed before the tool whose handler filled it.
class ExerciseCreatorToolMenuGLTest : public testing::Test {
 protected:
  void TearDown() override {
    // Waits for background tasks while the fixture's members still exist, since they are destroyed
    // only after TearDown returns.
    TaskManager::GetInstance().WaitForAll();
    GUILoader::GetInstance().SetRootPath("");
  }
  void Act(const char* action, const std::string& argument = "") {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    handler_->OnEvent(event);
  }
  // The cast is to a reference, so a child of another type throws std::bad_cast and fails the test
  // instead of yielding a wrong text.
  std::string Text(const char* name) const { return dynamic_cast<Label&>(*menu_->FindChild(name)).GetText(); }
  // The centre pixels of the three kinds' check boxes.
  std::vector<Rgba> BoxCentres(RadioButton& radio) {
    // One drawing serves all the items, so the colours that are compared come from the same
    // picture.
    const testing_support::GLPixels pixels = target_.Draw(menu_.get());
    std::vector<Rgba> centres;
    for (int item = 0; item < radio.GetCount(); ++item) {
      centres.push_back(target_.At(pixels, radio.ItemCheckBox(item)->GetCenter()));
    }
    return centres;
  }

  testing_support::HiddenGLContext context_;
  testing_support::RedirectedUserFolders folders_;
  testing_support::RestoredMounts mounts_;
  // May come back null, which the test checks before it loads the menu.
  std::unique_ptr<testing_support::ScopedMount> archive_ = testing_support::MountTestDataArchiveInUse();
  Core core_{glm::ivec2(96, 96), true, false};
  Tool tool_{&core_, "ExerciseCreatorTool"};
  ExerciseCreatorToolMenuHandler* handler_ = tool_.AddComponent<ExerciseCreatorToolMenuHandler>();
  std::unique_ptr<GUIElement> menu_;
  // The size the layout assumes, so that the list's clipping falls where it is drawn.
  testing_support::MenuWindowTarget target_{1024, 640};
};

TEST_F(ExerciseCreatorToolMenuGLTest, TheListIsSizedTheChoiceIsHighlightedAndTheButtonFollowsTheRecorder) {
  ASSERT_TRUE(context_.Valid());
  ASSERT_NE(archive_, nullptr);
  tool_.SetIsRight(true);
  menu_ = handler_->LoadMenu();
  ASSERT_NE(menu_, nullptr);
  auto& scroll = dynamic_cast<ScrollWindow&>(*menu_->FindChild("exercise_types_scrollwindow"));
  EXPECT_FLOAT_EQ(scroll.GetInternalLength(), 210.0f);
  auto& radio = dynamic_cast<RadioButton&>(*menu_->FindChild("exercise_type_radio_button"));
  ASSERT_EQ(radio.GetCount(), 3);
  bool sized = false;
  // One matching anchor is enough, whatever others the list has. The exact comparison works
  // because a float holds 210 without rounding.
  for (const GUIAnchor& anchor : radio.GetAnchors()) {
    sized |= anchor.kind == kAnchorHeight && anchor.unit == kUnitPoints && anchor.value == 210.0f;
  }
  EXPECT_TRUE(sized) << "the radio list is 210 points high";
  EXPECT_EQ(Text("record_exercise_label"), "Record Question");
  EXPECT_EQ(Text("question_type_description"), ExerciseCreatorToolMenuHandler::GetDescription(0));

  const std::vector<Rgba> first = BoxCentres(radio);
  const Rgba highlight = HighlightColour();
  // Item 0 is chosen without any event, being the handler's default. A distance up to 6 counts as
  // the same colour and one above 30 as a different colour, so a value in between fails either
  // check.
  EXPECT_LE(ColourDistance(first[0], highlight), 6) << "the chosen kind's box is filled in the highlight colour";
  EXPECT_GT(ColourDistance(first[1], highlight), 30);
  EXPECT_GT(ColourDistance(first[2], highlight), 30);

  Act("select_exercise_type", "2");
  // The event only records the choice and marks the menu; the update is what brings the radio list
  // and the description in line.
  handler_->Update(0.0f);
  EXPECT_EQ(radio.GetSelectedIndex(), 2);
  EXPECT_EQ(Text("question_type_description"), ExerciseCreatorToolMenuHandler::GetDescription(2));
  const std::vector<Rgba> moved = BoxCentres(radio);
  EXPECT_LE(ColourDistance(moved[2], highlight), 6) << "the highlight moved to the third row";
  EXPECT_GT(ColourDistance(moved[0], highlight), 30);

  LearningModuleRecorderState& recorder = *core_.GetLearningModuleRecorderState();
  // The recorder starts at once, but the label is written only by the handler's update, so state
  // and label differ for a moment.
  Act("record_exercise");
  EXPECT_TRUE(recorder.IsRunning());
  EXPECT_EQ(Text("record_exercise_label"), "Record Question") << "until the next update";
  handler_->Update(0.0f);
  EXPECT_EQ(Text("record_exercise_label"), "Cancel Recording");
  Act("record_exercise");
  // The recorder gets its own frame of 16 ms first, so the handler's refresh reads the state after
  // the cancel.
  recorder.Update(0.016);
  handler_->Update(0.0f);
  EXPECT_FALSE(recorder.IsRunning());
  EXPECT_EQ(Text("record_exercise_label"), "Record Question");
  // The menu is destroyed before the tool that holds the handler, so the handler has to let go of
  // it while it still exists.
  handler_->ForgetMenu(menu_.get());
}

}  // namespace
