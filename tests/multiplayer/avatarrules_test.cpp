// The avatar manager's rules that need no GL, and the seat placement with a
// room of ten chairs.
#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <cmath>
#include <string>
#include <vector>

#include "avatarmanager/avatarmanager.h"
#include "avatarmanager/avatarseat.h"

namespace {

// The version goes between the name and its extension, and a query is cut off first. An empty
// result means the address gives no usable file name: two dots in a row, no extension or a percent
// sign.
TEST(AvatarRulesTest, CacheNamesAndVersions) {
  EXPECT_EQ(AvatarManager::CacheName("https://models.example/u/abc.glb", 3), "abc.3.glb");
  EXPECT_EQ(AvatarManager::CacheName("https://models.example/u/abc.glb?x=1", 4), "abc.4.glb");
  for (const char* unsafe : {"https://e/..glb", "https://e/a..b.glb", "https://e/noext", "https://e/a%2F.glb"}) {
    EXPECT_EQ(AvatarManager::CacheName(unsafe, 1), "") << unsafe;
  }
  EXPECT_EQ(AvatarManager::NextVersion(3, 0), 4);
  // Versions wrap within 0 to 255, so 255 is followed by 0. A second argument of -1 keeps the
  // version as it is.
  EXPECT_EQ(AvatarManager::NextVersion(255, 0), 0);
  EXPECT_EQ(AvatarManager::NextVersion(7, -1), 7);
}

TEST(AvatarRulesTest, EmotionTargetsAndBlink) {
  EXPECT_EQ(AvatarManager::TargetsFor(Avatar::Angry, true).indices, (std::array<int, 4>{0, 5, 3, 4}));
  EXPECT_EQ(AvatarManager::TargetsFor(Avatar::Angry, false).indices, (std::array<int, 4>{0, 30, 41, 42}));
  // An emotion value outside the enumeration must fall back to the neutral targets instead of
  // indexing past a table.
  EXPECT_EQ(AvatarManager::TargetsFor(static_cast<Avatar::Emotion>(9), false).indices,
            AvatarManager::TargetsFor(Avatar::Neutral, false).indices);
  EXPECT_FLOAT_EQ(AvatarManager::BlinkWeight(0.2f), 1.0f);
  EXPECT_FLOAT_EQ(AvatarManager::BlinkWeight(0.5f), 0.0f);
}

// One triangle with a sparse position accessor over a view.
tinygltf::Model Triangle(uint8_t sparseIndex) {
  tinygltf::Model model;
  tinygltf::Buffer buffer;
  // Three positions of 12 bytes, one byte of sparse index, then the 12 bytes of the one replacing
  // position: 49 bytes in all.
  buffer.data.resize(36 + 1 + 12);
  buffer.data[36] = sparseIndex;
  model.buffers.push_back(buffer);
  tinygltf::BufferView positions;
  positions.buffer = 0;
  positions.byteLength = 36;
  // Copied from the positions view to keep buffer 0; offset and length are then set anew, so the
  // three views lie end to end.
  tinygltf::BufferView indices = positions;
  indices.byteOffset = 36;
  indices.byteLength = 1;
  tinygltf::BufferView values = positions;
  values.byteOffset = 37;
  values.byteLength = 12;
  model.bufferViews = {positions, indices, values};
  tinygltf::Accessor accessor;
  accessor.bufferView = 0;
  accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
  accessor.type = TINYGLTF_TYPE_VEC3;
  accessor.count = 3;
  accessor.sparse.isSparse = true;
  accessor.sparse.count = 1;
  accessor.sparse.indices.bufferView = 1;
  accessor.sparse.indices.byteOffset = 0;
  accessor.sparse.indices.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  accessor.sparse.values.bufferView = 2;
  accessor.sparse.values.byteOffset = 0;
  model.accessors.push_back(accessor);
  // The scene starts without nodes, so a test can add its own hierarchy to a model that is
  // otherwise valid.
  tinygltf::Scene scene;
  model.scenes.push_back(scene);
  return model;
}

TEST(AvatarRulesTest, ModelsWithRangesOutsideTheirDataAreRefused) {
  std::string error;
  // With three positions the sparse index may be 0 to 2, so 2 is the last accepted value and 3 the
  // first refused.
  EXPECT_TRUE(AvatarManager::ValidateModel(Triangle(2), error)) << error;
  EXPECT_FALSE(AvatarManager::ValidateModel(Triangle(3), error));
  EXPECT_NE(error.find("sparse index"), std::string::npos);
  tinygltf::Model longView = Triangle(0);
  // The view now claims 64 bytes of a buffer that has 49.
  longView.bufferViews[0].byteLength = 64;
  EXPECT_FALSE(AvatarManager::ValidateModel(longView, error));
  tinygltf::Model badNode = Triangle(0);
  tinygltf::Node node;
  // Child 5 does not exist in a model whose only node is this one.
  node.children = {5};
  badNode.nodes.push_back(node);
  EXPECT_FALSE(AvatarManager::ValidateModel(badNode, error));
}

TEST(AvatarRulesTest, ModelsWhoseNodesAreNoTreeAreRefused) {
  // A chain of nodes each naming the next twice would be drawn 2^depth
  // times a frame; a scene naming a child, or a node twice, draws it again.
  struct TreeCase {
    const char* what;
    std::vector<std::vector<int>> children;  // of each node
    std::vector<int> scene;
    bool valid;
  };
  const TreeCase cases[] = {
      {"a tree", {{1, 2}, {}, {}}, {0}, true},
      {"a child named twice by its parent", {{1, 1}, {}}, {0}, false},
      {"a child of two parents", {{2}, {2}, {}}, {0, 1}, false},
      {"a scene naming a child", {{1}, {}}, {0, 1}, false},
      {"a scene naming a root twice", {{}}, {0, 0}, false},
      {"a cycle under the scene", {{1}, {0}}, {0}, false},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.what);
    tinygltf::Model model = Triangle(0);
    // Nodes are added in table order, so the numbers in a case are the node indices themselves.
    for (const std::vector<int>& children : c.children) {
      tinygltf::Node node;
      node.children = children;
      model.nodes.push_back(node);
    }
    model.scenes[0].nodes = c.scene;
    std::string error;
    EXPECT_EQ(AvatarManager::ValidateModel(model, error), c.valid) << error;
    if (!c.valid) {
      EXPECT_NE(error.find("the node hierarchy is no tree"), std::string::npos) << error;
    }
  }
}

ChairTransforms TenChairs() {
  ChairTransforms chairs;
  for (int i = 0; i < 10; ++i) {
    glm::mat4 chair(1.0f);
    // Chair i stands at (i, 10 + i, 0), so a position read back tells which chair was taken.
    chair[3] = glm::vec4(static_cast<float>(i), 10.0f + i, 0.0f, 1.0f);
    chairs.push_back(chair);
  }
  return chairs;
}

TEST(AvatarSeatTest, SeatsFollowTheChairTableAndSkipTheLocalUser) {
  const ChairTransforms chairs = TenChairs();
  glm::mat4 placed(1.0f);
  // Slot 4 lies after the local user's slot 3 and moves down to seat 3, while slot 2 below keeps
  // its number. The result is the chair's position raised by 1.1.
  PlaceInSeat(placed, 4, 3, chairs);
  EXPECT_EQ(glm::vec3(placed[3]), glm::vec3(9.0f, 19.0f, 1.1f)) << "slot 4 takes seat 3, chair 9";
  placed = glm::mat4(1.0f);
  PlaceInSeat(placed, 2, 3, chairs);
  EXPECT_EQ(glm::vec3(placed[3]), glm::vec3(6.0f, 16.0f, 1.1f)) << "slot 2 takes seat 2, chair 6";
  // Nine chairs are too few for the table, which gives the origin rather than a read past the end.
  // Seat 12 gives the same place as seat 0.
  EXPECT_EQ(GetSeatPosition(1, ChairTransforms(9)), glm::vec3(0.0f));
  EXPECT_EQ(GetSeatPosition(12, chairs), GetSeatPosition(0, chairs));
}

TEST(AvatarSeatTest, SeatsStraightBeforeTheFocusTurnByHalfACircleOrNot) {
  // Chairs on the focus point's x: d = 0.
  ChairTransforms chairs = TenChairs();
  for (glm::mat4& chair : chairs) chair[3].x = GetSeatFocusPoint().x;
  // The local user has slot 0, so these slots take seats 4, 5 and 6, on both sides of the change
  // after seat 5.
  for (int slot : {5, 6, 7}) {
    glm::mat4 placed(1.0f);
    PlaceInSeat(placed, slot, 0, chairs);
    // The first column of a rotation about z holds its cosine and sine. The absolute value is
    // compared below because half a circle may come out as plus or minus pi.
    const float angle = std::atan2(placed[0][1], placed[0][0]);
    const int seat = slot - 1;
    EXPECT_NEAR(std::fabs(angle), seat <= 5 ? 3.14159265f : 0.0f, 1e-5) << seat;
  }
}

}  // namespace
