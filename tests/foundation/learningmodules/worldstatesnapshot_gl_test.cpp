// A scene captured from a real project, carried through its Base64 record
// and put back after the scene changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core.h"
#include "foundation/drawings/manager/drawingmanager.h"
#include "foundation/learningmodules/worldstatesnapshot.h"
#include "foundation/meshmanager/meshmanager.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "projects/itransformation.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "projects/voxelprojectglfixture.h"
#include "statesync/globalstaterecord.h"
#include "statesync/istateprocessor.h"
#include "taskmanager/taskmanager.h"

namespace {

using StateSync::GlobalStateRecord;

class WorldStateSnapshotGLTest : public testing_support::VoxelProjectGLFixture {};

DrawingNodes::Stroke Stroke(float value, uint16_t id, size_t points) {
  StateRecords::DrawingNode node;
  node.values.fill(value);
  node.strokeID = id;
  return DrawingNodes::Stroke(points, node);
}

TEST_F(WorldStateSnapshotGLTest, ACapturedSceneComesBackThroughItsRecord) {
  VoxelProject* project = OpenMain(*s_project);
  ASSERT_NE(project, nullptr);
  ASSERT_EQ(project->GetFrameCount(), 2);
  project->SetPlayState(false, false);
  project->LoadFrame(1, false);
  const BoundingBox bounds = project->GetTransformation()->GetBoundingBox();
  const glm::vec3 low = bounds.minimum + 0.25f * (bounds.maximum - bounds.minimum);
  const glm::vec3 high = bounds.minimum + 0.75f * (bounds.maximum - bounds.minimum);
  ROIManager& roi = *project->GetROIManager();
  roi.SetRoiBB(low, high);
  roi.SetLocked(true);
  project->GetMeshManager()->SetTagOpacities({{"bone", 0.25f}});
  DrawingManager& drawings = *project->GetDrawingManager();
  drawings.SetCurrentUserDrawings({Stroke(1.0f, 1, 3), Stroke(2.0f, 2, 2)});

  NarrationIndexEntry captured;
  WorldStateSnapshot::Capture(TheCore(), captured);
  EXPECT_EQ(captured.fileOffset, 0u);
  EXPECT_EQ(captured.state.GetField<uint32_t>(GlobalStateRecord::TimepointID), 1u);
  EXPECT_EQ(captured.state.GetField<uint8_t>(GlobalStateRecord::RoiLocked), 1);
  NarrationIndexEntry snapshot;
  WorldStateSnapshot::Decode(WorldStateSnapshot::Encode(captured), snapshot);

  project->LoadFrame(0, false);
  roi.SetRoiBB(bounds.minimum, bounds.maximum);
  roi.SetLocked(false);
  project->GetMeshManager()->SetTagOpacities({});
  drawings.SetCurrentUserDrawings({});
  TheCore().GetWorldState()->ResetToDefaults();
  WorldStateSnapshot::Apply(TheCore(), snapshot);
  TaskManager::GetInstance().WaitForAll();

  EXPECT_EQ(project->GetCurrentFrameId(), 1);
  EXPECT_FALSE(project->IsPlaying());
  EXPECT_NEAR(glm::distance(roi.GetMin(), low), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(roi.GetMax(), high), 0.0f, 1e-5f);
  EXPECT_TRUE(roi.GetLocked());
  EXPECT_EQ(project->GetMeshManager()->GetTagOpacities(), (std::map<std::string, float>{{"bone", 0.25f}}));
  ASSERT_EQ(drawings.GetCurrentUserDrawings().size(), 2u);
  EXPECT_EQ(drawings.GetCurrentUserDrawings()[0].size(), 3u);
  EXPECT_EQ(drawings.GetCurrentUserDrawings()[1][0].strokeID, 2);
}

// The state types that begin the entries of a recording (each entry: f64
// time, u32 length, that many bytes of records).
std::vector<uint32_t> EntryTypes(NQ::FileHandle recording) {
  std::vector<uint32_t> types;
  recording.Seek(0);
  NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForReading(recording);
  while (recording.Tell() < recording.GetSize()) {
    double time = 0.0;
    uint32_t length = 0;
    NQSerialisation::ReadDouble(s, time);
    NQSerialisation::ReadUInt(s, length);
    const uint64_t end = recording.Tell() + length;
    if (length >= sizeof(uint32_t)) {
      uint32_t type = 0;
      NQSerialisation::ReadUInt(s, type);
      types.push_back(type);
    }
    recording.Seek(end);
  }
  return types;
}

// The scene keeps the slide's name, and that is all it needs of the slide:
// telling the room its slide through the client would send an image of no
// bytes under that name (the setter's form for "no image here"), which the
// server keeps and hands every user who joins later.
TEST_F(WorldStateSnapshotGLTest, CapturingASceneTellsTheRoomNothingOfItsSlide) {
  ASSERT_NE(OpenMain(*s_project), nullptr);
  MultiplayerClient& client = *TheCore().GetMultiplayerClient();
  NQ::FileHandle recording(new NQ::MemoryFileAppenable());
  client.Record(recording);
  NarrationIndexEntry captured;
  WorldStateSnapshot::Capture(TheCore(), captured);
  client.Update(0.0f);
  client.Disconnect();
  const std::vector<uint32_t> types = EntryTypes(recording);
  EXPECT_FALSE(types.empty()) << "the scene's other values went through the client";
  EXPECT_EQ(std::count(types.begin(), types.end(), uint32_t{IStateProcessor::SupplementalImage}), 0);
}

}  // namespace
