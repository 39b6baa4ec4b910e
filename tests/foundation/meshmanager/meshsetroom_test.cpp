// Mesh transforms shared in a room: two engines in a room of the session
// server the first one runs (127.0.0.1, inside the test's own network
// namespace), each with a mesh set holding a mesh of the same name.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "multiplayer/localroom.h"
#include "multiplayer/multiplayerclient.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "support/cubemesh.h"
#include "support/userfolders.h"
#include "support/waituntil.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kMeshRoomCode = "m35h35";

class MeshSetRoomTest : public testing::Test {
 protected:
  void SetUp() override {
    multiplayer_test::OpenLocalRoom(first_, second_, kMeshRoomCode);
    // Both users must be in the room before the meshes are added. On a timeout ASSERT_TRUE leaves
    // SetUp, and googletest then skips the test body but still runs TearDown.
    ASSERT_TRUE(StepUntil(
        [&] { return multiplayer_test::IsInLocalRoom(first_) && multiplayer_test::IsInLocalRoom(second_); },
        "both users in the room"));
    // Two separate mesh objects under one name, so a transform set on firstMesh_ cannot show on
    // secondMesh_ through a shared pointer.
    firstMesh_ = testing_support::MakeCubeMesh("shared.obj", glm::vec3(0.0f), 1.0f);
    secondMesh_ = testing_support::MakeCubeMesh("shared.obj", glm::vec3(0.0f), 1.0f);
    firstSet_->AddMesh(firstMesh_);
    secondSet_->AddMesh(secondMesh_);
  }
  void TearDown() override { multiplayer_test::CloseLocalRoom(first_, second_); }

  // One frame of both engines: the clients, then the mesh sets.
  void Step() {
    // The 0.011 s handed to the clients and sets equals the sleep that ends the step, so engine
    // time roughly keeps up with real time.
    for (Core* core : {&first_, &second_}) core->GetMultiplayerClient()->Update(0.011f);
    for (MeshSet* set : {firstSet_.get(), secondSet_.get()}) set->Update(nullptr, glm::vec3(0.0f), 0.011f);
    for (Core* core : {&first_, &second_}) core->GetWorldState()->SetIsRemoteState(false);
    std::this_thread::sleep_for(11ms);
  }
  testing::AssertionResult StepUntil(const std::function<bool()>& condition, const std::string& what) {
    return testing_support::StepUntil([this] { Step(); }, condition, 20s, what);
  }
  // Looks in the engine's state buffer, not at a mesh, so a name gone from the shared map is told
  // apart from a transform that merely changed.
  static bool HasSharedTransform(const Core& core, const std::string& name) {
    NQSerialisation::MeshTransforms shared;
    core.GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::IndependentMeshTransforms, shared);
    return shared.count(name) != 0;
  }

  // The order matters: the folders are redirected before an engine is built, and the sets are
  // destroyed before the engines and managers whose addresses they were given.
  testing_support::RedirectedUserFolders folders_;
  Core first_{glm::ivec2(96, 96), true, false};
  Core second_{glm::ivec2(96, 96), true, false};
  MeshManager firstManager_;
  MeshManager secondManager_;
  std::unique_ptr<MeshSet> firstSet_ = std::make_unique<MeshSet>(&first_, false, &firstManager_);
  std::unique_ptr<MeshSet> secondSet_ = std::make_unique<MeshSet>(&second_, false, &secondManager_);
  std::shared_ptr<SurfaceMesh> firstMesh_;
  std::shared_ptr<SurfaceMesh> secondMesh_;
};

TEST_F(MeshSetRoomTest, AMovedMeshMovesForTheOtherUserAndARemovedOneLeavesTheSharedMap) {
  const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, -2.0f, 3.0f));
  firstMesh_->SetTransform(moved);
  firstSet_->ShareMeshTransforms();
  // ASSERT, because a second mesh that never moved could pass the identity check at the end
  // without showing anything.
  ASSERT_TRUE(StepUntil([&] { return secondMesh_->GetTransform() == moved; }, "the second user's mesh moved"));
  // The second set keeps its own mesh of that name, which has to fall back to the identity once
  // the shared entry is gone.
  firstSet_->RemoveMesh("shared.obj");
  EXPECT_TRUE(StepUntil([&] { return !HasSharedTransform(second_, "shared.obj"); },
                        "the name gone from the second user's shared map"));
  EXPECT_TRUE(StepUntil([&] { return secondMesh_->GetTransform() == glm::mat4(1.0f); },
                        "the second user's mesh back at the identity"));
}

}  // namespace
