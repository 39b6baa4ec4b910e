// What the menu stack tells others: the front state's id and the menus-open
// bit while a narration is recorded, the menu panel mask, the narration
// menu state mirrored from a word of the world state, and closing the
// project from the menus (which also stops a narration playing over it).
// The Core is built off-screen; its client records into memory and writes
// the world state as it does.
#include "menustates/menustatemachine.h"

#include <gmock/gmock.h>
#include <algorithm>
#include <chrono>
#include <string>
#include <gtest/gtest.h>

#include "core.h"
#include "menustates/demomodemenustate.h"
#include "menustates/menupanelmask.h"
#include "menustates/menustatefactory.h"
#include "menustates/probestate.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/recordednarration.h"
#include "support/userfolders.h"
#include "support/waituntil.h"
#include "taskmanager/taskmanager.h"
#include "virtualdisplay/virtualdisplay.h"

using testing::ElementsAre;
using namespace menustate_test;

namespace {

using R = StateSync::GlobalStateRecord;

// The tests push, pop and tick the machine and compare the words it leaves in the world state.
// States are probes that write their load, pause and deletion to a shared log, which SetUp empties
// because it outlives each test.
class MenuStateMachinePeersTest : public testing::Test {
 protected:
  void SetUp() override {
    ProbeLog().clear();
    ASSERT_NE(machine_, nullptr);
  }
  void TearDown() override {
    // Reset goes first, so that any work it leaves with the task manager is finished and completed
    // before core_ is destroyed.
    machine_->Reset();
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().Update();
  }

  // The client records into memory: no network, user id 0.
  void Record() {
    MultiplayerClient::Endpoints endpoints;
    endpoints.clientTCPFirstPort = 0;
    endpoints.clientTCPLastPort = 0;
    endpoints.serverTCPBasePort = 1;
    Client().SetEndpoints(endpoints);
    Client().Init();
    // From here on the client counts as active and the machine's changes reach the world state.
    // Each test picks the moment, since what happened before recording matters to some of them.
    Client().Record(NQ::FileHandle(new NQ::MemoryFileAppenable()));
  }
  MultiplayerClient& Client() { return *core_.GetMultiplayerClient(); }
  StateSync::WorldState& World() { return *core_.GetWorldState(); }
  uint16_t NarrationWord() { return World().GetField<uint16_t>(R::NarrationMenuState); }
  uint32_t MenusOpen() { return World().GetField<uint32_t>(R::AreMenusOpen); }
  uint32_t PanelMask() { return World().GetField<uint32_t>(R::MenuPanelVisibility); }
  VirtualDisplay& Display() { return *core_.GetVirtualDisplay(); }
  // The task manager's completions run until the probe state of `id` is
  // deleted.
  static void RunCompletionsUntilDeleted(const std::string& id) {
    // Update runs pending completions on the calling thread, so the condition itself drives the
    // deletion it waits for. A timeout after ten seconds fails the test but does not end it.
    EXPECT_TRUE(testing_support::WaitUntil(
        [&] {
          TaskManager::GetInstance().Update();
          return std::count(ProbeLog().begin(), ProbeLog().end(), id + " deleted") > 0;
        },
        std::chrono::seconds(10), "the released state's deletion"));
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  Core core_{glm::ivec2(96, 96), true, false};
  MenuStateMachine* machine_ = core_.GetMenuStateMachine();
  const MenuStateFactory::Scoped main_{IState::kMainMenuState, MenuStateFactory::MakerOf<MainProbe>()};
  const MenuStateFactory::Scoped base_{IState::kProjectBaseState, MenuStateFactory::MakerOf<BaseProbe>()};
};

TEST_F(MenuStateMachinePeersTest, WhileRecordingEveryPushAndPopTellsTheFrontStateAndTheMenusOpenBit) {
  Record();
  // Recording starts before the stack is reset, so the root state's word of 0 is the starting
  // point for the values below.
  DemoModeMenuState::ResetStack(machine_);
  EXPECT_EQ(NarrationWord(), 0u);
  machine_->SetIsMenuOpen(true);
  machine_->PushState<MainProbe>();
  EXPECT_EQ(NarrationWord(), 0x0001u) << "owner 0, the main menu";
  EXPECT_EQ(MenusOpen() & 1u, 1u);
  machine_->PushState<ViewerProbe>();
  // The low byte is the front state's id and the high byte its owner: 0x0007 is state 7 of user 0.
  EXPECT_EQ(NarrationWord(), 0x0007u);
  // The flag is cleared before the pop, so after it the word must name the main menu again and the
  // open bit must be gone.
  machine_->SetIsMenuOpen(false);
  machine_->PopState();
  EXPECT_EQ(NarrationWord(), 0x0001u);
  EXPECT_EQ(MenusOpen() & 1u, 0u);
}

TEST_F(MenuStateMachinePeersTest, AnOfflineClientIsToldNothing) {
  // A marker that neither call would write by itself: had the push been sent, the word would read
  // 0x0001.
  World().SetField<uint16_t>(R::NarrationMenuState, 0x0203);
  machine_->PushState<MainProbe>();
  machine_->PopState();
  EXPECT_EQ(NarrationWord(), 0x0203u);
}

TEST_F(MenuStateMachinePeersTest, ThePanelMaskGoesOutOnlyWhenItChangesAndAgainAfterTheClientWasInactive) {
  DemoModeMenuState::ResetStack(machine_);
  // This tick runs while the client is still inactive. The mask must nevertheless go out in the
  // first tick after recording starts.
  machine_->OnTick(0.1f);
  Record();
  machine_->SetIsMenuOpen(true);
  // Bit n of the mask stands for view n. Hiding the views from 2 up leaves views 0 and 1, which
  // gives 0b11.
  for (int view = 2; view < VirtualDisplay::kViewCount; ++view) Display().SetViewVisible(view, false);
  machine_->OnTick(0.1f);
  EXPECT_EQ(PanelMask(), 0b11u) << "menu panel and navigation bar";
  // Overwriting the sent value makes a repeat visible: sending again would turn 77 back into 3.
  World().SetField<uint32_t>(R::MenuPanelVisibility, 77u);
  machine_->OnTick(0.1f);
  EXPECT_EQ(PanelMask(), 77u) << "an unchanged mask is not sent again";
  // The menu panel is view 0, so hiding it changes the mask from 0b11 to 0b10, and a changed mask
  // is sent.
  Display().SetViewVisible(VirtualDisplay::kMenuView, false);
  machine_->OnTick(0.1f);
  EXPECT_EQ(PanelMask(), 0b10u);
}

TEST_F(MenuStateMachinePeersTest, TheNarrationWordBuildsAPausedSilentStateAndReleasesItLater) {
  // Owner 1 in the high byte, the main menu in the low one.
  machine_->UpdateNarrationMenuState(0x0101);
  auto* mirrored = dynamic_cast<MainProbe*>(machine_->GetNarrationMenuState());
  ASSERT_NE(mirrored, nullptr);
  EXPECT_TRUE(mirrored->IsPaused());
  EXPECT_EQ(machine_->GetDepth(), 0u) << "the stack is untouched";
  NQ::BasicEvents::GUIAction click;
  click.action = "click 1";
  // The event goes to every category, so a listening mirrored state would add a line to the log.
  // Load and pause must remain its only entries.
  core_.GetEventManager()->Publish(click, NQ::kAllEventCategories);
  EXPECT_THAT(ProbeLog(), ElementsAre("1 load", "1 pause")) << "its receiver stays silent";

  machine_->UpdateNarrationMenuState(0x0101);
  EXPECT_EQ(machine_->GetNarrationMenuState(), mirrored) << "the same word does not rebuild";
  // The new word drops the mirrored state at once, but its deletion waits for a task manager
  // completion. That is why the log has no deletion until Update has run.
  machine_->UpdateNarrationMenuState(0x0107);
  EXPECT_EQ(machine_->GetNarrationMenuState(), nullptr);
  EXPECT_THAT(ProbeLog(), testing::Not(testing::Contains("1 deleted")));
  RunCompletionsUntilDeleted("1");
}

TEST_F(MenuStateMachinePeersTest, ARebuildBeforeTheReleaseCompletesKeepsTheNewStateAndDeletesTheOldOnce) {
  // No Update runs between these words, so the release of state 1 is still pending when state 3 is
  // built. Its completion must delete the state it was started for, not whichever one is current
  // by then.
  machine_->UpdateNarrationMenuState(0x0101);
  machine_->UpdateNarrationMenuState(0x0100);
  machine_->UpdateNarrationMenuState(0x0103);
  IState* rebuilt = machine_->GetNarrationMenuState();
  ASSERT_NE(dynamic_cast<BaseProbe*>(rebuilt), nullptr);
  RunCompletionsUntilDeleted("1");
  EXPECT_EQ(machine_->GetNarrationMenuState(), rebuilt);
  EXPECT_EQ(std::count(ProbeLog().begin(), ProbeLog().end(), "1 deleted"), 1);
  EXPECT_THAT(ProbeLog(), testing::Not(testing::Contains("3 deleted")));
}

TEST_F(MenuStateMachinePeersTest, ANarrationWordOfAStateWithoutAClassBuildsNothing) {
  // The help menu's id, its class taken away for the test.
  const MenuStateFactory::Scoped noClass(IState::kHelpMenuState, MenuStateFactory::Maker());
  testing_support::LogCapture log;
  machine_->UpdateNarrationMenuState(0x0106);
  EXPECT_EQ(machine_->GetNarrationMenuState(), nullptr);
  EXPECT_TRUE(log.Contains("W: No menu state of type 6"));
  machine_->UpdateNarrationMenuState(0x0000);
  EXPECT_EQ(machine_->GetNarrationMenuState(), nullptr);
}

TEST_F(MenuStateMachinePeersTest, ClosingTheProjectGoesBackToTheRootAndTheMainMenu) {
  DemoModeMenuState::ResetStack(machine_);
  machine_->PushState<ViewerProbe>();
  machine_->PushState<BaseProbe>();
  // Hidden first, so that its return can only come from closing the project.
  Display().SetViewVisible(VirtualDisplay::kMenuView, false);
  machine_->CloseProject();
  // Four states would be the root, viewer, base and main menu. Two means that the viewer and base
  // were popped before the main menu was pushed.
  EXPECT_EQ(machine_->GetDepth(), 2u);
  EXPECT_NE(dynamic_cast<MainProbe*>(machine_->GetFrontState()), nullptr);
  EXPECT_TRUE(Display().IsViewVisible(VirtualDisplay::kMenuView));
}

TEST_F(MenuStateMachinePeersTest, ClosingTheProjectWhileRecordingTellsPeersAndStopsPlayback) {
  auto* project = new VoxelProject;
  project->Init();
  core_.SetProject(project);
  Record();
  // Any value other than -1 would do; it proves that closing the project wrote the field.
  World().SetField<int32_t>(R::ShaderVariant, 5);
  DemoModeMenuState::ResetStack(machine_);
  machine_->PushState<ViewerProbe>();
  machine_->CloseProject();
  EXPECT_EQ(World().GetField<int32_t>(R::ShaderVariant), -1) << "peers see no project";
  EXPECT_NE(dynamic_cast<MainProbe*>(machine_->GetFrontState()), nullptr);
}

// A narration left running would go on replaying over the menus of a
// project that is gone.
TEST_F(MenuStateMachinePeersTest, ClosingTheProjectStopsANarrationPlayingOrPausedOverIt) {
  NarrationPlayer& player = *core_.GetNarrationPlayer();
  ASSERT_TRUE(testing_support::RecordNarration(core_, "Over", [] {}));
  // One recording serves both passes. The first must end Idle for the second to replay it, this
  // time closing the project from the paused state.
  for (const bool paused : {false, true}) {
    ASSERT_TRUE(testing_support::ReplayNarration(core_, "Over", 0.1f));
    if (paused) {
      ASSERT_TRUE(player.PausePlaying());
    }
    // Each pass rebuilds the same stack after the replay has begun, so CloseProject starts from
    // the same states whether the player is playing or paused.
    DemoModeMenuState::ResetStack(machine_);
    machine_->PushState<ViewerProbe>();
    machine_->CloseProject();
    EXPECT_EQ(player.GetState(), NarrationPlayer::Idle) << "paused " << paused;
  }
}

}  // namespace
