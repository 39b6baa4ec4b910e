// What the transfer-function editor tells the room, on a full Core whose
// client records into memory (no network) and writes the world state as it
// does: every change, the steps of a drag included, while a narration is
// being recorded; nothing while a narration plays or is paused, nor while
// the client is neither connected nor recording a narration. The editor is
// driven through its opacity edits, without a window.
#include "menustates/transferfunctionmenustate.h"

#include <gtest/gtest.h>

#include <vector>

#include "core.h"
#include "foundation/voxels/renderschemes/transferfunction.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "support/freshsettings.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"

namespace {

class TransferFunctionMenuPeersTest : public testing::Test {
 protected:
  void SetUp() override {
    auto* project = new VoxelProject;
    project->Init();
    core_.SetProject(project);
    menu_ = std::make_unique<TransferFunctionMenuState>(core_.GetMenuStateMachine());
    ASSERT_NE(menu_->GetTransferFunction(), nullptr);
    menu_->SetNarrationStateSource([this] { return narration_; });
  }
  void TearDown() override {
    menu_.reset();
    core_.GetMultiplayerClient()->Deinit();
    TaskManager::GetInstance().WaitForAll();
  }

  void Record() {
    MultiplayerClient& client = *core_.GetMultiplayerClient();
    MultiplayerClient::Endpoints endpoints;
    endpoints.clientTCPFirstPort = 0;
    endpoints.clientTCPLastPort = 0;
    endpoints.serverTCPBasePort = 1;
    client.SetEndpoints(endpoints);
    client.Init();
    client.Record(NQ::FileHandle(new NQ::MemoryFileAppenable()));
    ASSERT_EQ(client.GetState(), MultiplayerClient::Recording);
  }
  // What the recorded world state holds of the function.
  std::vector<StateRecords::TransferFunctionOpacity> RecordedOpacities() const {
    std::vector<StateRecords::TransferFunctionOpacity> opacities;
    core_.GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::TransferFunctionOpacity, opacities);
    return opacities;
  }
  std::vector<StateRecords::TransferFunctionColor> RecordedColors() const {
    std::vector<StateRecords::TransferFunctionColor> colors;
    core_.GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::TransferFunctionColors, colors);
    return colors;
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  Core core_{glm::ivec2(96, 96), true, false};
  std::unique_ptr<TransferFunctionMenuState> menu_;
  int narration_ = 0;
};

TEST_F(TransferFunctionMenuPeersTest, WhileANarrationIsRecordedEveryStepOfADragIsRecorded) {
  Record();
  TransferFunction& function = *menu_->GetTransferFunction();
  function.SetPoints({{0.5f, {1.0f, 0.0f, 0.0f}}}, {{0.2f, 0.2f}});
  narration_ = TransferFunctionMenuState::kNarrationRecording;
  menu_->EditOpacity(0.21f, 0.2f, true);
  EXPECT_EQ(RecordedOpacities(), (std::vector<StateRecords::TransferFunctionOpacity>{{0.21f, 0.2f}}))
      << "the press";
  menu_->EditOpacity(0.25f, 0.22f, true);
  EXPECT_EQ(RecordedOpacities(), (std::vector<StateRecords::TransferFunctionOpacity>{{0.25f, 0.22f}}))
      << "a step of the drag";
  menu_->EditOpacity(0.3f, 0.25f, false);
  EXPECT_EQ(RecordedOpacities(), (std::vector<StateRecords::TransferFunctionOpacity>{{0.3f, 0.25f}}))
      << "the release";
  EXPECT_EQ(RecordedColors(), function.GetColorPoints()) << "the colours go with every change";
}

TEST_F(TransferFunctionMenuPeersTest, NothingIsToldWithoutARecordedNarrationOrWhileOnePlays) {
  Record();
  TransferFunction& function = *menu_->GetTransferFunction();
  function.SetPoints({}, {{0.2f, 0.2f}});
  for (int narration : {0, TransferFunctionMenuState::kNarrationPlaying, TransferFunctionMenuState::kNarrationPaused}) {
    narration_ = narration;
    menu_->EditOpacity(0.21f, 0.2f, true);
    menu_->EditOpacity(0.22f, 0.2f, false);
    menu_->UpdateTransferFunction(true);
    EXPECT_TRUE(RecordedOpacities().empty()) << "narration state " << narration;
  }
}

}  // namespace
