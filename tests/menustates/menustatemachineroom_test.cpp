// Two engines in one room of the session server that the first one runs
// (127.0.0.1, inside the test's own network namespace): the menu panels
// one user shows appear on the other's narrator display, and a user who
// is not the room's presenter does not share which menu it has open, and
// a transfer function edited on one engine reaches the other, and a
// project chosen in the main menu is only named to the room.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core.h"
#include "menustates/menuroom.h"
#include "datalibraries/volumelibrary.h"
#include "menustates/demomodemenustate.h"
#include "menustates/mainmenustate.h"
#include "menustates/menustatemachine.h"
#include "menustates/transferfunctionmenustate.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/multiplayertestpackets.h"
#include "multiplayer/multiplayerwire.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/statebuffer.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using VD = VirtualDisplay;
using R = StateSync::GlobalStateRecord;

class MenuRoomTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(room_.Enter()); }
  void TearDown() override { room_.Leave(); }

  void Step() { room_.Step(); }
  testing::AssertionResult StepUntil(const std::function<bool()>& condition, const std::string& what) {
    return room_.StepUntil(condition, what);
  }

  menuroom_test::MenuRoom room_;
  Core& first_ = room_.first;
  Core& second_ = room_.second;
};

TEST_F(MenuRoomTest, AUsersShownPanelsAppearOnTheOthersNarratorDisplay) {
  VirtualDisplay& shown = *first_.GetVirtualDisplay();
  for (int view = 0; view < VD::kViewCount; ++view) shown.SetViewVisible(view, false);
  for (int view : {VD::kMenuView, VD::kNavigationBar, VD::kRightToolMenu}) shown.SetViewVisible(view, true);
  first_.GetMenuStateMachine()->SetIsMenuOpen(true, false);
  const VirtualDisplay& mirror = *second_.GetNarratorVirtualDisplay();
  EXPECT_TRUE(StepUntil(
      [&] {
        return mirror.IsViewVisible(VD::kMenuView) && mirror.IsViewVisible(VD::kNavigationBar) &&
               mirror.IsViewVisible(VD::kRightToolMenu) && mirror.IsViewHidden(VD::kRightToolBar) &&
               mirror.IsViewHidden(VD::kLeftToolBar) && mirror.IsViewHidden(VD::kLeftToolMenu);
      },
      "views 0, 1 and 4 of the first user on the second's narrator display"));
  EXPECT_EQ(second_.GetWorldState()->GetField<uint32_t>(R::MenuPanelVisibility), 0b1011u);
}

TEST_F(MenuRoomTest, AUserWhoIsNotThePresenterKeepsItsMenuToItself) {
  MenuStateMachine& menus = *first_.GetMenuStateMachine();
  menus.OnMenuButton();
  ASSERT_TRUE(menus.IsMenuOpen());
  ASSERT_NE(menus.PushState(IState::kColorSwitchState), nullptr);
  ASSERT_TRUE(StepUntil(
      [&] { return second_.GetWorldState()->GetField<uint32_t>(R::AreMenusOpen) != 0; },
      "the menus-open bit, which every user shares"));
  menus.PopState();
  for (int frame = 0; frame < 50; ++frame) Step();
  EXPECT_EQ(second_.GetWorldState()->GetField<uint16_t>(R::NarrationMenuState), 0u);
  EXPECT_EQ(first_.GetWorldState()->GetField<uint16_t>(R::NarrationMenuState), 0u);
}

// The editor runs without a window: its opacity edits are what a drag on
// the histogram makes of the pointer.
TEST_F(MenuRoomTest, AnOpacityPointMovedOnOneEngineReachesTheOthersRoomState) {
  for (Core* core : {&first_, &second_}) {
    auto* project = new VoxelProject;
    project->Init();
    core->SetProject(project);
  }
  TransferFunctionMenuState editor(first_.GetMenuStateMachine());
  editor.GetTransferFunction()->SetPoints({{0.5f, {1.0f, 0.0f, 0.0f}}}, {{0.2f, 0.2f}});
  // While held the point moves for this user alone; the release within
  // its reach shares where it was put down.
  editor.EditOpacity(0.21f, 0.2f, true);
  editor.EditOpacity(0.25f, 0.22f, true);
  editor.EditOpacity(0.26f, 0.23f, false);
  const std::vector<StateRecords::TransferFunctionOpacity> moved{{0.26f, 0.23f}};
  const std::vector<StateRecords::TransferFunctionColor> colors{{0.5f, {1.0f, 0.0f, 0.0f}}};
  std::vector<StateRecords::TransferFunctionOpacity> opacities;
  std::vector<StateRecords::TransferFunctionColor> received;
  EXPECT_TRUE(StepUntil(
      [&] {
        const StateBuffer& room = second_.GetWorldState()->GetStateBuffer();
        room.ReadSection(StateBuffer::TransferFunctionOpacity, opacities);
        room.ReadSection(StateBuffer::TransferFunctionColors, received);
        return opacities == moved && received == colors;
      },
      "the moved point and the colours in the second engine's room state"));
}

TEST_F(MenuRoomTest, AProjectChosenInTheMainMenuIsOnlyNamedToTheRoom) {
  VolumeLibrary::LibraryEntry entry;
  entry.name = "Shared brain";
  entry.path = "/nowhere/brain.vqg";
  first_.GetVolumeLibrary()->PutEntry(entry, "", false);
  MenuStateMachine& menus = *first_.GetMenuStateMachine();
  auto* menu = dynamic_cast<MainMenuState*>(menus.PushState(IState::kMainMenuState));
  ASSERT_NE(menu, nullptr);
  const size_t depth = menus.GetDepth();
  menu->OpenProjects("Shared brain", "Shared heart");
  EXPECT_EQ(first_.GetProject(), nullptr) << "the room's answer opens it";
  EXPECT_EQ(menus.GetDepth(), depth);
  EXPECT_TRUE(StepUntil(
      [&] {
        std::string opened;
        std::string attached;
        second_.GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::OpenedProject, opened);
        second_.GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::AttachedProject, attached);
        return opened == "Shared brain" && attached == "Shared heart";
      },
      "both names at the other user"));
  EXPECT_EQ(second_.GetProject(), nullptr);
}

}  // namespace
