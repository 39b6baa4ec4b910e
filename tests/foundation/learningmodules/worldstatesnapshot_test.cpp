// The scene snapshot the label-dragging and surface-selection exercises
// keep: its Base64 record and the mesh transforms it puts back.
#include "foundation/learningmodules/worldstatesnapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshset/surfacemesh.h"
#include "statesync/globalstaterecord.h"

using testing::HasSubstr;

namespace {

using StateSync::GlobalStateRecord;

// Builds a scene by hand, sends it through Encode and Decode, and compares both the single fields
// and the text encoded a second time. Node and Scene supply a filled snapshot, which the tests
// alter to hold odd values or a section that does not read. A text that does not read must throw
// and leave the target snapshot as it was. The last test does without the record: it puts mesh
// transforms into a Core's world state and applies them to a MeshSet.
StateRecords::DrawingNode Node(float value, uint16_t stroke) {
  StateRecords::DrawingNode node;
  node.values.fill(value);
  node.strokeID = stroke;
  // Values other than zero, one of them negative, so that a field lost or read without its sign
  // would show.
  node.action = 1;
  node.extra = -2;
  return node;
}

// A snapshot with one value of each kind the record has to carry: a number, a byte, a vector, a
// name, a map of tags and two strokes.
NarrationIndexEntry Scene() {
  NarrationIndexEntry snapshot;
  // Comes first, since it would wipe the fields set below.
  snapshot.state.ResetToDefaults();
  snapshot.state.SetField<uint32_t>(GlobalStateRecord::TimepointID, 1);
  snapshot.state.SetField<uint8_t>(GlobalStateRecord::RoiLocked, 1);
  snapshot.state.SetField<glm::vec3>(GlobalStateRecord::ROI, glm::vec3(4.0f, 5.0f, 6.0f));
  snapshot.state.SetSupplementalImageName("slide.png");
  snapshot.state.GetStateBuffer().SetSurfaceTagOpacities(StateBuffer::SurfaceTagOpacities, {{"bone", 0.25f}});
  // Strokes of different lengths, two points and one, so that the borders between strokes have to
  // survive and not just the points.
  snapshot.drawingNodes = {{Node(1.0f, 1), Node(2.0f, 1)}, {Node(3.0f, 2)}};
  return snapshot;
}

TEST(WorldStateSnapshotTest, TheBase64RecordBringsBackTheStateAndTheStrokes) {
  const NarrationIndexEntry scene = Scene();
  const std::string text = WorldStateSnapshot::Encode(scene);
  NarrationIndexEntry read;
  // Decode has to overwrite this with 0; a snapshot fresh from its constructor might not show
  // whether it did.
  read.fileOffset = 7;
  WorldStateSnapshot::Decode(text, read);
  EXPECT_EQ(read.fileOffset, 0u);
  EXPECT_EQ(read.state.GetField<uint32_t>(GlobalStateRecord::TimepointID), 1u);
  EXPECT_EQ(read.state.GetField<uint8_t>(GlobalStateRecord::RoiLocked), 1);
  EXPECT_EQ(read.state.GetField<glm::vec3>(GlobalStateRecord::ROI), glm::vec3(4.0f, 5.0f, 6.0f));
  EXPECT_EQ(read.state.GetSupplementalImageName(), "slide.png");
  NQSerialisation::SurfaceTagOpacities opacities;
  read.state.GetStateBuffer().ReadSection(StateBuffer::SurfaceTagOpacities, opacities);
  EXPECT_EQ(opacities, (NQSerialisation::SurfaceTagOpacities{{"bone", 0.25f}}));
  ASSERT_EQ(read.drawingNodes.size(), 2u);
  ASSERT_EQ(read.drawingNodes[0].size(), 2u);
  // The last of a point's ten floats, so the whole array must have been read.
  EXPECT_EQ(read.drawingNodes[0][1].values[9], 2.0f);
  EXPECT_EQ(read.drawingNodes[1][0].strokeID, 2);
  EXPECT_EQ(read.drawingNodes[1][0].extra, -2);
  // Covers the fields not compared one by one above.
  EXPECT_EQ(WorldStateSnapshot::Encode(read), text) << "the same record again";
}

// Odd values come back bit for bit: floats that are not plain numbers,
// texts with zero bytes, quotes and characters of several bytes, and
// empty lists, a stroke without points among them.
TEST(WorldStateSnapshotTest, OddValuesComeBackBitForBit) {
  // The explicit length keeps what follows the zero byte; without it the string would end after
  // "a". It counts six single bytes, a character of three bytes, a space and a character of four:
  // 6 + 3 + 1 + 4 = 14.
  const std::string odd = std::string("a\0\"b\\\n\xE2\x9C\x93 \xF0\x9F\xA7\xA0", 14);
  struct Case {
    const char* name;
    // Changes a fresh Scene() in place, so the cases do not affect each other.
    std::function<void(NarrationIndexEntry&)> fill;
  };
  const std::vector<Case> cases = {
      {"no strokes", [](NarrationIndexEntry& scene) { scene.drawingNodes.clear(); }},
      {"a stroke without points", [](NarrationIndexEntry& scene) { scene.drawingNodes = {{}, {Node(1.0f, 3)}}; }},
      {"floats that are not plain numbers", [](NarrationIndexEntry& scene) {
         // Values that == cannot judge: -0.0f equals 0.0f, and a NaN differs from itself. The
         // stroke number is the largest a uint16_t holds.
         StateRecords::DrawingNode node = Node(-0.0f, 65535);
         node.values[1] = std::numeric_limits<float>::quiet_NaN();
         node.values[2] = -std::numeric_limits<float>::infinity();
         node.values[3] = std::numeric_limits<float>::denorm_min();
         node.action = std::numeric_limits<int32_t>::min();
         scene.drawingNodes = {{node}};
         scene.state.SetField<float>(GlobalStateRecord::SurfaceGlobalOpacity, -0.0f);
       }},
      {"odd texts", [&odd](NarrationIndexEntry& scene) {
         scene.state.SetSupplementalImageName(odd);
         scene.state.GetStateBuffer().SetString(StateBuffer::OpenedProject, odd);
         // The odd text serves as a map key here, besides being the image name and the opened
         // project.
         scene.state.GetStateBuffer().SetSurfaceTagOpacities(StateBuffer::SurfaceTagOpacities,
                                                             {{odd, 1.0f}, {"", 0.0f}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NarrationIndexEntry scene = Scene();
    c.fill(scene);
    const std::string text = WorldStateSnapshot::Encode(scene);
    NarrationIndexEntry read;
    WorldStateSnapshot::Decode(text, read);
    // Also covers what is not compared below, such as the opacity of -0.0f and the tag names.
    EXPECT_EQ(WorldStateSnapshot::Encode(read), text);
    // The sizes are asserted, not just expected, because the loops index both snapshots by the
    // original's sizes.
    ASSERT_EQ(read.drawingNodes.size(), scene.drawingNodes.size());
    for (size_t stroke = 0; stroke < scene.drawingNodes.size(); ++stroke) {
      ASSERT_EQ(read.drawingNodes[stroke].size(), scene.drawingNodes[stroke].size());
      for (size_t point = 0; point < scene.drawingNodes[stroke].size(); ++point) {
        // Compares the bytes, since a NaN would fail a comparison by value even when it came back
        // unchanged.
        EXPECT_EQ(std::memcmp(read.drawingNodes[stroke][point].values.data(),
                              scene.drawingNodes[stroke][point].values.data(), sizeof(float) * 10), 0);
        EXPECT_EQ(read.drawingNodes[stroke][point].action, scene.drawingNodes[stroke][point].action);
      }
    }
    EXPECT_EQ(read.state.GetSupplementalImageName(), scene.state.GetSupplementalImageName());
    std::string opened;
    read.state.GetStateBuffer().ReadSection(StateBuffer::OpenedProject, opened);
    std::string expected;
    scene.state.GetStateBuffer().ReadSection(StateBuffer::OpenedProject, expected);
    EXPECT_EQ(opened, expected);
  }
}

// The scene's users' names as one name of 2 GB: a record that reads to its
// end, with a section that does not.
std::string TextWithASectionThatDoesNotRead() {
  NarrationIndexEntry scene = Scene();
  StateBuffer& buffer = scene.state.GetStateBuffer();
  // Read as a list of names: one name, with a length of 0x7F000000, or 2,130,706,432 bytes, far
  // more than the section holds.
  const uint32_t lie[2] = {1, 0x7F000000u};
  // Reserves a section of exactly the size of the pair: 8 - 4 = 4 spaces after a 4-byte length
  // make 8 bytes. The sizes the record keeps around the section therefore stay right.
  buffer.SetString(StateBuffer::UserNames, std::string(sizeof lie - sizeof(int32_t), ' '));
  // Written straight into the buffer, past the setter, so that the length inside the section no
  // longer agrees with its size.
  std::memcpy(buffer.m_data.GetPointer() + buffer.m_sectionOffsets[StateBuffer::UserNames], lie, sizeof lie);
  return WorldStateSnapshot::Encode(scene);
}

// Applying a scene puts its sections into the world state the whole
// application reads every frame: one that does not read is refused with
// the text, as a cut record is.
TEST(WorldStateSnapshotTest, ATextCutShortOrWithASectionThatDoesNotReadFailsAndLeavesTheSnapshotAlone) {
  const std::string text = WorldStateSnapshot::Encode(Scene());
  // Base64 carries three bytes in four characters, so the 40 characters kept in the second case
  // are 30 bytes of record. The last case is complete as a record and fails only when its sections
  // are read.
  for (const std::string& cut : {text.substr(0, text.size() - 8), text.substr(0, 40), std::string(),
                                 TextWithASectionThatDoesNotRead()}) {
    SCOPED_TRACE(cut.size());
    NarrationIndexEntry read;
    read.fileOffset = 7;
    try {
      WorldStateSnapshot::Decode(cut, read);
      // Reached only when Decode returns without throwing.
      ADD_FAILURE() << "a cut record is refused";
    } catch (const std::runtime_error& error) {
      EXPECT_THAT(error.what(), HasSubstr("IO Error. Failed on"));
    }
    // A successful Decode puts 0 here, so the 7 shows that the target is not touched before the
    // whole text has been accepted.
    EXPECT_EQ(read.fileOffset, 7u);
  }
}

TEST(WorldStateSnapshotTest, MeshesTakeTheirTransformsAndThoseWithoutOneTheIdentity) {
  Core core(glm::ivec2(96, 96), true, false);
  ASSERT_NE(core.GetWorldState(), nullptr);
  MeshSet meshes(&core, false);
  const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f));
  const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), 1.0f, glm::vec3(0.0f, 0.0f, 1.0f));
  auto listed = std::make_shared<SurfaceMesh>("listed");
  auto unlisted = std::make_shared<SurfaceMesh>("unlisted");
  // Turned away from the identity first, so that being put back is a visible change.
  unlisted->SetTransform(turned);
  meshes.AddMesh(listed);
  meshes.AddMesh(unlisted);

  // Only one of the two meshes is named; the other has to be found missing and reset.
  core.GetWorldState()->GetStateBuffer().SetMeshTransforms(StateBuffer::IndependentMeshTransforms,
                                                           {{"listed", moved}});
  WorldStateSnapshot::ApplyMeshTransforms(core, meshes);
  EXPECT_EQ(listed->GetTransform(), moved);
  EXPECT_EQ(unlisted->GetTransform(), glm::mat4(1.0f));

  // The first call left this mesh at the identity; without turning it again the last check would
  // hold even if nothing were applied.
  unlisted->SetTransform(turned);
  core.GetWorldState()->GetStateBuffer().SetMeshTransforms(StateBuffer::IndependentMeshTransforms, {});
  WorldStateSnapshot::ApplyMeshTransforms(core, meshes);
  EXPECT_EQ(listed->GetTransform(), glm::mat4(1.0f)) << "an empty section puts every mesh back";
  EXPECT_EQ(unlisted->GetTransform(), glm::mat4(1.0f));
}

}  // namespace
