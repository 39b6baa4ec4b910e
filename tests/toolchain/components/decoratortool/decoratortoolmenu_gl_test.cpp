// The decorator tool's menu in a running application: clearing all arrows
// or all boxes behind the prompt, each leaving the other kind, and the
// mode radio after a wrist selection with the grip held.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core.h"
#include "foundation/decorations/manager/decoratortoolmanager.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/annotationtoolapplication.h"
#include "toolchain/components/decoratortool/decoratortoollogic.h"
#include "toolchain/components/decoratortool/decoratortoolmenuhandler.h"
#include "toolchain/tool.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// The tests start the application with the decorator tool, send it menu actions by name, and
// compare the manager's containers, the logic's state and the radio button with the result each
// action should have. StartWith has to run first in SetUp, because handler_ is taken from tool_
// right after it. handler_ is a raw pointer that the fixture never deletes.
class DecoratorToolMenuGLTest : public testing_support::AnnotationToolApplication {
 protected:
  void SetUp() override {
    StartWith("DecoratorTool");
    // The cast gives null for any other kind of menu handler. The fatal assertion then makes gtest
    // skip the test body, so no test goes through a null handler_.
    handler_ = dynamic_cast<DecoratorToolMenuHandler*>(tool_->GetMenuHandler());
    ASSERT_NE(handler_, nullptr);
  }
  DecoratorToolManager& Manager() const { return *project_->GetDecoratorToolManager(); }
  void Decorate() {
    Manager().PushArrow(glm::vec4(0, 0, 0, 1), glm::vec4(1, 0, 0, 1), 0.01f, glm::ivec4(255));
    Manager().PushBox(glm::vec4(0, 0, 0, 1), glm::vec4(1, 1, 1, 1), 0.01f, glm::ivec4(255));
  }

  DecoratorToolMenuHandler* handler_ = nullptr;
};

TEST_F(DecoratorToolMenuGLTest, ClearingArrowsOrBoxesAsksFirstAndLeavesTheOtherKind) {
  struct Case {
    const char* action;
    const char* title;
    const char* message;
    bool arrows;
  };
  for (const Case& c : {Case{"arrows_clear", "Delete all arrows?", "All arrows will be deleted from the Velquor project.", true},
                        Case{"boxes_clear", "Delete all boxes?", "All boxes will be deleted from the Velquor project.", false}}) {
    // Both cases share one project. The arrow case ends with one box left, so without clearing,
    // Decorate would make it two and the Cancel check for one box would fail.
    Manager().ClearArrows();
    Manager().ClearBoxes();
    Decorate();
    Act(c.action);
    EXPECT_TRUE(app_.GetCore()->GetVirtualDisplay()->IsViewVisible(VirtualDisplay::kPrompt)) << c.action;
    EXPECT_EQ(PromptText("promptTitle"), c.title);
    EXPECT_EQ(PromptText("promptLabel"), c.message);
    Press("promptOption1");
    EXPECT_EQ(Manager().GetArrowContainer().size(), 1u) << c.action << ": Cancel";
    EXPECT_EQ(Manager().GetBoxContainer().size(), 1u) << c.action << ": Cancel";
    // Cancel has answered the first prompt, so the action is sent again to get a new one to
    // confirm.
    Act(c.action);
    Press("promptOption2");
    EXPECT_EQ(Manager().GetArrowContainer().size(), c.arrows ? 0u : 1u) << c.action;
    EXPECT_EQ(Manager().GetBoxContainer().size(), c.arrows ? 1u : 0u) << c.action;
  }
}

TEST_F(DecoratorToolMenuGLTest, AWristSelectionWithTheGripHeldKeepsDeleteModeAndShowsArrow) {
  // mode points into the tree that menu holds, so menu has to stay alive until the last check.
  std::unique_ptr<GUIElement> menu = handler_->LoadMenu();
  ASSERT_TRUE(menu);
  auto* const mode = dynamic_cast<RadioButton*>(menu->FindChild("decorator_mode_radio_button"));
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->GetCount(), 2);
  Act("select_decorator_mode", "1");
  EXPECT_EQ(mode->GetSelectedIndex(), 1) << "the logic brings the radio in step";
  auto* const logic = tool_->GetComponent<DecoratorToolLogic>();
  // The grip stays down to the end of the test, so the later change from box to arrow deletion
  // happens within delete mode, with the radio going from index 1 to 0.
  rig_->Press(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.02f);
  ASSERT_EQ(logic->GetState(), DecoratorToolLogic::kDeleteBoxState);
  Act("wrist_selection_action");
  EXPECT_EQ(logic->GetState(), DecoratorToolLogic::kDeleteArrowState);
  EXPECT_EQ(mode->GetSelectedIndex(), 0);
}

}  // namespace
