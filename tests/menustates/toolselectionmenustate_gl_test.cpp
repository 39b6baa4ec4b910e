// The tool selection menu over the fixture's 26 tools: the grid's places,
// the hand a press equips, the look of hidden and held tools, and closing
// the menu view without leaving the state.
#include "menustates/toolselectionmenustate.h"

#include <gtest/gtest.h>

#include "menustates/toolmachinefixture.h"
#include "nqframework/nqgui/guiwidget.h"
#include "toolchain/tool.h"

namespace toolmachine_test {
namespace {

class ToolSelectionMenuTest : public ToolMachineTest {
 protected:
  void SetUp() override {
    ToolMachineTest::SetUp();
    // The controllers come before the menu is opened, so both hands already hold their default
    // tools when the grid is first shown.
    GiveHands();
    display_.SetViewVisible(VD::kMenuView, true);
    Act("tools");
    // Another state in front makes the cast null, and the assertion then ends the set-up before a
    // test can use the pointer.
    state_ = dynamic_cast<ToolSelectionMenuState*>(machine_->GetFrontState());
    ASSERT_NE(state_, nullptr);
    ASSERT_NE(state_->GetToolList(), nullptr);
  }
  // Looks up the shown name, whereas Press takes the tool's id: the tool at index 8 is "Tool 8"
  // here and "AutoTrackingTool" there.
  GUIElement* Button(const char* displayName) const { return state_->GetToolList()->FindChild(displayName); }
  // Hands the event straight to the state, past the machine that Act goes through.
  void Press(const char* tool, int32_t cursor) {
    NQ::BasicEvents::GUIAction press;
    press.action = "toolbuttom_action";
    press.argument = tool;
    press.cursor = cursor;
    state_->OnEvent(press);
  }

  ToolSelectionMenuState* state_ = nullptr;
};

TEST_F(ToolSelectionMenuTest, EightButtonsFillARowAndTheNinthStartsTheNext) {
  EXPECT_EQ(state_->GetToolList()->GetChildCount(), 26u);
  // The template's spacing: its width (110) plus its last anchor (10).
  const float spacing = 120.0f;
  struct Place {
    const char* button;
    float left;
    float top;
  };
  // The column is the index modulo 8 and the row the index divided by 8, with rows 1.2 times as
  // far apart as columns. Tool 17 is in column 1 of row 2, so its left is 120 and its top 2 * 120
  // * 1.2 = 288.
  const Place places[] = {{"Tool 1", spacing, 0.0f},
                          {"Tool 7", 7 * spacing, 0.0f},
                          {"Tool 8", 0.0f, spacing * 1.2f},
                          {"Tool 17", spacing, 2 * spacing * 1.2f}};
  for (const Place& place : places) {
    GUIElement* button = Button(place.button);
    ASSERT_NE(button, nullptr) << place.button;
    EXPECT_FLOAT_EQ(AnchorOf(*button, kAnchorLeft), place.left) << place.button;
    EXPECT_FLOAT_EQ(AnchorOf(*button, kAnchorTop), place.top) << place.button;
  }
  EXPECT_EQ(dynamic_cast<GUIWidget*>(Button("Tool 8"))->GetArgument(), "AutoTrackingTool");
}

TEST_F(ToolSelectionMenuTest, ThePressingCursorChoosesTheHand) {
  // Cursor 1 equips the other hand and cursor 0 the main one; the hand that did not press keeps
  // its tool.
  Press("T5", 1);
  EXPECT_EQ(toolchain_->GetOtherHandToolName(), "T5");
  EXPECT_EQ(toolchain_->GetToolName(), "transformTool");
  Press("T6", 0);
  EXPECT_EQ(toolchain_->GetToolName(), "T6");
  EXPECT_EQ(machine_->GetFrontState(), state_) << "the menu stays";
}

TEST_F(ToolSelectionMenuTest, HiddenToolsAreDarkButPressableAndHeldToolsAreMarkedAndAccented) {
  // The looks are read after a tick, here and again after the press below, since the state brings
  // them up to date with the held tools there.
  machine_->OnTick(0.0f);
  GUIElement* hidden = Button("Hidden Tool");
  EXPECT_EQ(ColourOf(hidden), Stored(glm::vec4(0.3f, 0.3f, 0.3f, 1.0f)));
  EXPECT_TRUE(dynamic_cast<GUIWidget*>(hidden)->IsActive());
  EXPECT_EQ(ColourOf(Button("Tool 5")), Stored(glm::vec4(0.7f, 0.7f, 0.7f, 1.0f)));
  GUIElement* both = Button("Tool 1");
  EXPECT_TRUE(both->FindChild("RightToolLabel")->IsVisible()) << "both hands start with transformTool";
  EXPECT_TRUE(both->FindChild("LeftToolLabel")->IsVisible());
  EXPECT_EQ(ColourOf(both), Variable("AccentBrightSolid"));
  // This replaces transformTool in one hand, so the left label has to move from "Tool 1" to the
  // hidden tool's button.
  Press("HiddenTool", 1);
  machine_->OnTick(0.0f);
  EXPECT_EQ(toolchain_->GetOtherHandToolName(), "HiddenTool");
  EXPECT_FALSE(both->FindChild("LeftToolLabel")->IsVisible());
  EXPECT_TRUE(hidden->FindChild("LeftToolLabel")->IsVisible());
}

TEST_F(ToolSelectionMenuTest, CloseMenuHidesThePanelAndTheStateStaysInFront) {
  NQ::BasicEvents::GUIAction close;
  close.action = "close_menu";
  state_->OnEvent(close);
  EXPECT_FALSE(display_.IsViewVisible(VD::kMenuView));
  EXPECT_EQ(machine_->GetFrontState(), state_);
  Act("tools");
  EXPECT_TRUE(display_.IsViewVisible(VD::kMenuView));
  // The pointer is compared to show that the action reopened the view on the existing state and
  // did not push a second one.
  EXPECT_EQ(machine_->GetFrontState(), state_) << "the same grid shows again";
}

}  // namespace
}  // namespace toolmachine_test
