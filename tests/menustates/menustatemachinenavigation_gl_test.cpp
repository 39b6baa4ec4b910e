// The persistent menus' actions on the real layouts: the navigation bar's
// open-or-toggle, the tool slots and drop-downs, the tool list's choice,
// the locks and the pin, the exit prompt's texts and moving the menus.
#include <gtest/gtest.h>

#include "menustates/menustatefactory.h"
#include "menustates/probestate.h"
#include "menustates/toolmachinefixture.h"
#include "interactiveobject/interactivepoint.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "toolchain/components/defaulttoolobjectmover.h"
#include "toolchain/tool.h"

namespace toolmachine_test {
namespace {

// The tests send actions by name, as the layout's buttons do, and then check the toolchain's
// slots, the display's views and the look of the buttons. Only the main menu state is replaced by
// a probe.
class NavigationActionsTest : public ToolMachineTest {
 protected:
  const MenuStateFactory::Scoped main_{IState::kMainMenuState,
                                       MenuStateFactory::MakerOf<menustate_test::MainProbe>()};
  // Returns the first texture of the button's icon, or null when the icon has no material or the
  // material has no textures. The button must have a child named Icon.
  NQ::TexturePtr IconTexture(int view, const char* button) const {
    GUIElement* icon = Part(view, button)->FindChild("Icon");
    const auto& material = icon->GetRenderProxy().GetMaterial();
    return material != nullptr && !material->GetTextures().empty() ? material->GetTextures().front() : nullptr;
  }
};

TEST_F(NavigationActionsTest, AMenusButtonWithItsMenuInFrontOnlyTogglesTheMenuPanel) {
  // The panel starts hidden, so the first press has to bring the menu to the front and also show
  // its panel.
  display_.SetViewVisible(VD::kMenuView, false);
  Act("projects");
  EXPECT_TRUE(machine_->IsGivenState(IState::kMainMenuState));
  EXPECT_TRUE(display_.IsViewVisible(VD::kMenuView));
  // Taken after the first press, so the two later presses, one hiding and one showing the panel,
  // must both leave the stack alone.
  const size_t depth = machine_->GetDepth();
  Act("projects");
  EXPECT_FALSE(display_.IsViewVisible(VD::kMenuView));
  Act("projects");
  EXPECT_TRUE(display_.IsViewVisible(VD::kMenuView));
  EXPECT_EQ(machine_->GetDepth(), depth) << "never a second main menu";
}

// No project is set here, so both actions must be ignored: nothing is pushed and no exit prompt
// appears.
TEST_F(NavigationActionsTest, TheProjectActionsNeedAProject) {
  const size_t depth = machine_->GetDepth();
  Act("image_settings");
  Act("exit_project");
  EXPECT_EQ(machine_->GetDepth(), depth);
  EXPECT_FALSE(display_.IsViewVisible(VD::kPrompt));
}

TEST_F(NavigationActionsTest, TheCurrentSlotsButtonTogglesItsMenuAnotherSlotsOpensItAndSwitches) {
  GiveHands();
  // Button names count slots from 1 while the toolchain counts from 0, so tool2_right means index
  // 1. The first press finds that slot current; the second starts from slot 0 and has to switch.
  toolchain_->SelectToolSlot(true, 1);
  Act("tool2_right");
  EXPECT_EQ(toolchain_->GetRightSlotIndex(), 1u) << "the slot stays";
  EXPECT_EQ(toolchain_->GetToolName(), "CutplaneTool");
  toolchain_->SelectToolSlot(true, 0);
  Act("tool2_right");
  EXPECT_EQ(toolchain_->GetRightSlotIndex(), 1u);
  EXPECT_EQ(toolchain_->GetToolName(), "CutplaneTool");
  EXPECT_EQ(toolchain_->GetLeftSlotIndex(), 0u) << "the other hand keeps its slot";
}

TEST_F(NavigationActionsTest, ADropDownOpensTheListForItsSlotUntilTheListHides) {
  GiveHands();
  Act("tool1_dropdown_left");
  EXPECT_EQ(toolchain_->GetLeftSlotIndex(), 0u);
  EXPECT_TRUE(display_.IsViewVisible(VD::kToolList));
  EXPECT_FALSE(display_.GetIsToolListPrimary());
  // A list opened for the left hand is the secondary one, and its items carry the secondary
  // action. That is how a later choice reaches the correct hand.
  EXPECT_EQ(dynamic_cast<GUIWidget*>(Item("Tool 4"))->GetAction(), "tool_list_buttom_action_secondary");
  EXPECT_TRUE(Part(VD::kLeftToolBar, "ToolListDropdownButton1")->IsSelected());
  EXPECT_FALSE(Part(VD::kRightToolBar, "ToolListDropdownButton1")->IsSelected());
  Act("close_tool_list");
  EXPECT_FALSE(display_.IsViewVisible(VD::kToolList));
  // The test reports the closing itself. The drop-down's selected look is checked only after this
  // call, not straight after the view has gone.
  machine_->ToolListClosed();
  EXPECT_FALSE(Part(VD::kLeftToolBar, "ToolListDropdownButton1")->IsSelected());
}

TEST_F(NavigationActionsTest, AChoiceFromTheListEquipsTheSlotAndNoneMovesOnToTheNextTool) {
  GiveHands();
  // The drop-down comes first because a choice goes to the slot it selected: tool3 is index 2,
  // where T9 then lands.
  Act("tool3_dropdown_right");
  Act("tool_list_buttom_action_primary", "T9");
  EXPECT_EQ(toolchain_->GetToolName(), "T9");
  EXPECT_EQ(toolchain_->GetRightSlotIndex(), 2u);
  EXPECT_FALSE(display_.IsViewVisible(VD::kToolList));
  Act("tool2_dropdown_left");
  // Choosing None stores the None tool in slot 1, but the hand does not stay on it and ends at
  // slot 0, whose tool is transformTool.
  Act("tool_list_buttom_action_secondary", "None");
  EXPECT_EQ(toolchain_->GetSlotTool(false, 1)->GetName(), "None");
  EXPECT_EQ(toolchain_->GetLeftSlotIndex(), 0u) << "on to the next slot with a tool";
  EXPECT_EQ(toolchain_->GetOtherHandToolName(), "transformTool");
}

TEST_F(NavigationActionsTest, TheToolMenuLocksSwitchTheirIconAndThePinItsColour) {
  NQ::TextureManager& textures = NQ::TextureManager::GetInstance();
  Act("lock_right_tool_menu");
  EXPECT_TRUE(display_.IsViewLocked(VD::kRightToolMenu));
  // Pointers are compared, which works because the texture manager hands out the same texture for
  // the same name.
  EXPECT_EQ(IconTexture(VD::kRightToolMenu, "LockButtonRight"), textures.GetTexture("lock_visible.pvr", false));
  Act("lock_right_tool_menu");
  EXPECT_FALSE(display_.IsViewLocked(VD::kRightToolMenu));
  EXPECT_EQ(IconTexture(VD::kRightToolMenu, "LockButtonRight"), textures.GetTexture("visible.pvr", false));
  // The right menu is unlocked by now, so locking the left one shows that the two locks are
  // separate.
  Act("lock_left_tool_menu");
  EXPECT_TRUE(display_.IsViewLocked(VD::kLeftToolMenu));
  EXPECT_FALSE(display_.IsViewLocked(VD::kRightToolMenu));
  Act("lock_menu_position");
  EXPECT_TRUE(display_.GetIsLocationLocked());
  EXPECT_EQ(ColourOf(Part(VD::kNavigationBar, "PinIcon")), Variable("Accent"));
  Act("lock_menu_position");
  EXPECT_EQ(ColourOf(Part(VD::kNavigationBar, "PinIcon")), Variable("OffWhite"));
}

TEST_F(NavigationActionsTest, GrabbingTheBarHandsTheMoverTheDisplaysHandleUntilTheRelease) {
  GiveHands();
  auto handle = std::make_shared<InteractivePoint>();
  bool dragged = false;
  // The flag follows the handle's two drag callbacks: true between a start and its end, false
  // otherwise.
  handle->SetOnDragStart([&dragged] { dragged = true; });
  handle->SetOnDragEnd([&dragged] { dragged = false; });
  display_.SetHandleObject(handle);
  NQ::BasicEvents::GUIPress press;
  press.action = "move_menu";
  // Cursor 0 stands for the right hand, so the press looks for a mover on that hand's active tool.
  press.cursor = 0;
  machine_->OnEvent(press);
  EXPECT_FALSE(dragged) << "the right hand's tool has no object mover";
  // With the mover added, the identical press succeeds, so the tool's component is what decides
  // whether a drag can start.
  DefaultToolObjectMover* mover = toolchain_->GetActiveToolForController(right_)->AddComponent<DefaultToolObjectMover>();
  machine_->OnEvent(press);
  EXPECT_TRUE(dragged);
  EXPECT_TRUE(mover->IsHolding());
  // The grab refers to its target weakly, so it must be locked before it can be compared with the
  // handle.
  EXPECT_EQ(mover->GetGrabState().target.lock(), handle);
  // A press starts the drag, while the action of the same name ends it.
  Act("move_menu");
  EXPECT_FALSE(dragged);
}

}  // namespace
}  // namespace toolmachine_test
