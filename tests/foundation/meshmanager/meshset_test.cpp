// The mesh set without a display: its contents and name lists, expected
// and missing meshes, the drawing order, review mode, cut planes, picking,
// bounds, the sharing of mesh transforms and their replay from a narration.
#include "foundation/meshmanager/meshset.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "foundation/meshmanager/meshmanager.h"
#include "misc/colorpalette.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "projectfileio/dbaccessor.h"
#include "projects/baseproject.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "support/cubemesh.h"
#include "support/freshsettings.h"
#include "support/recordednarration.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace {

using testing_support::MakeCubeMesh;

// The least a concrete project needs, there to give the core a project whose mesh manager the
// tests can use. Rendering does nothing, so no test depends on a picture.
class MeshSetTestProject : public BaseProject {
 public:
  explicit MeshSetTestProject(Core* core) : BaseProject(core, false) {}
  ~MeshSetTestProject() override { LockGeometry(); }
  Type GetType() const override { return kVoxelProject; }
  void OnNonUIRender(int, bool, NQ::Camera*) override {}
};

// Runs a MeshSet against a real core, project, manager and database, so that sharing, review and
// narration go through their actual paths. The set is driven by hand: a test calls Update() itself
// with the eye position and frame time it wants.
class MeshSetTest : public testing::Test {
 protected:
  void SetUp() override {
    // The core is given the project here, and the fixture keeps plain pointers to it and its
    // manager. They are of use only until TearDown() takes the project away from the core.
    project_ = new MeshSetTestProject(&core_);
    core_.SetProject(project_);
    manager_ = project_->GetMeshManager();
    db_ = ProjectIO::DBAccessor::Create(folder_ / "p.vqg");
    manager_->InjectDB(db_, folder_ / "p_meshes", false);
    set_ = std::make_shared<MeshSet>(&core_, false, manager_);
  }
  void TearDown() override {
    // The set goes first, because it was built with pointers to the core and to the project's
    // manager.
    set_.reset();
    core_.SetProject(nullptr);
  }
  std::shared_ptr<SurfaceMesh> AddCube(const std::string& name, const glm::vec3& centre, float half = 0.5f) {
    std::shared_ptr<SurfaceMesh> mesh = MakeCubeMesh(name, centre, half);
    // AddMesh() gives the mesh the manager's opacity, so a test that wants another has to set it
    // after this call. The returned pointer is the very mesh in the set.
    set_->AddMesh(mesh);
    return mesh;
  }
  // Not sorted, unlike a plain list of contents would be: the order is itself under test, as it is
  // the order of drawing.
  std::vector<std::string> NamesInOrder() const {
    std::vector<std::string> names;
    for (const auto& mesh : set_->GetMeshes()) names.push_back(mesh->GetName());
    return names;
  }

  testing_support::FreshSettings settings_;
  testing_support::TempFolder folder_;
  testing_support::RedirectedUserFolders userFolders_;
  // Declared after the settings, temporary folder and redirected user folders, so the core starts
  // with them in place and is destroyed before they are undone.
  Core core_{glm::ivec2(96, 96), true, false};
  MeshSetTestProject* project_ = nullptr;
  MeshManager* manager_ = nullptr;
  ProjectIO::DBAccessor db_;
  std::shared_ptr<MeshSet> set_;
};

TEST_F(MeshSetTest, TwoMeshesOfOneNameAndTheRemovalOfTheEarlier) {
  MultiplayerClient* client = core_.GetMultiplayerClient();
  ASSERT_NE(client, nullptr);
  const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
  // Shared before any mesh of the name exists, so the entry that must vanish later is known to
  // have been there.
  client->UpdateMeshTransforms("twin", moved);
  NQSerialisation::MeshTransforms shared;
  core_.GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::IndependentMeshTransforms, shared);
  ASSERT_EQ(shared.count("twin"), 1u);

  const auto first = AddCube("twin", glm::vec3(0.0f));
  AddCube("other", glm::vec3(2.0f));
  const auto second = AddCube("twin", glm::vec3(4.0f));
  EXPECT_EQ(set_->FindMeshByName("twin"), first) << "the list's first mesh of the name";
  set_->RemoveMesh("twin");
  EXPECT_EQ(NamesInOrder(), (std::vector<std::string>{"other", "twin"}));
  EXPECT_EQ(set_->GetMeshes()[1], second) << "the earlier one goes";
  NQSerialisation::MeshTransforms after;
  core_.GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::IndependentMeshTransforms, after);
  EXPECT_EQ(after.count("twin"), 0u) << "the identity takes the name out of the shared map";
  // An empty or unknown name must change nothing; the size check below would show a mesh removed
  // by mistake.
  set_->RemoveMesh("");
  set_->RemoveMesh("unknown");
  EXPECT_EQ(set_->GetMeshes().size(), 2u);
}

TEST_F(MeshSetTest, AnnouncedMeshesAreExpectedWithTheirBoxesAndBounds) {
  const MeshSet::Box empty = set_->GetBounds();
  // The empty box is inverted, with a huge minimum and a hugely negative maximum, so the first
  // real box replaces both under min and max. Callers have to expect this when there are no
  // meshes.
  EXPECT_EQ(empty.first, glm::vec3(1.0e12f));
  EXPECT_EQ(empty.second, glm::vec3(-1.0e24f));
  EXPECT_FALSE(set_->HasMeshes());
  set_->AddPendingMeshes({{"meshBoundingBoxes::x::y", {glm::vec3(-1, 0, 0), glm::vec3(1, 2, 3)}},
                          {"plain", {glm::vec3(5, 5, 5), glm::vec3(6, 6, 6)}}});
  EXPECT_TRUE(set_->HasMeshes()) << "announced meshes count";
  // Only the part after the last "::" is the name, so a full database key with two separators
  // gives "y", while "plain" has none and stays whole.
  EXPECT_EQ(set_->GetPendingMeshNames(), (std::vector<std::string>{"y", "plain"}));
  EXPECT_EQ(set_->GetStoredBoxes().count("y"), 1u);
  const MeshSet::Box bounds = set_->GetBounds();
  EXPECT_EQ(bounds.first, glm::vec3(-1, 0, 0));
  EXPECT_EQ(bounds.second, glm::vec3(6, 6, 6));
  // An arrival takes the name off the pending list but adds no mesh by itself. Only the second
  // call, marked as new, raises the new count, which is why HasMeshes() is false again at the end.
  set_->OnMeshArrived("y", false);
  set_->OnMeshArrived("plain", true);
  EXPECT_TRUE(set_->GetPendingMeshNames().empty());
  EXPECT_EQ(set_->GetNewMeshCount(), 1u);
  EXPECT_FALSE(set_->HasMeshes());
}

TEST_F(MeshSetTest, AnArrivalOnAWorkerLeavesTheOpacityRefreshToTheNextUpdate) {
  const auto mesh = AddCube("a", glm::vec3(0.0f));
  set_->AddPendingMeshName("late");
  mesh->opacity = 0.25f;
  std::thread worker([this] { set_->OnMeshArrived("late", false); });
  // Joining first makes the read of the opacity below free of a race with the worker.
  worker.join();
  EXPECT_EQ(mesh->opacity, 0.25f) << "opacities belong to the render thread";
  set_->Update(nullptr, glm::vec3(0.0f), 0.0f);
  // The mesh has no tags and no stored opacity, so the refresh replaces the test's 0.25 with the
  // manager's 1.
  EXPECT_EQ(mesh->opacity, 1.0f);
  // On the render thread the refresh is at once, even for a name never
  // expected.
  mesh->opacity = 0.5f;
  set_->OnMeshArrived("never", false);
  EXPECT_EQ(mesh->opacity, 1.0f);
}

TEST_F(MeshSetTest, ExpectedAndMissingMeshesShowTheirStoredBoxesAsWireEdges) {
  set_->AddPendingMesh("coming", glm::vec3(0.0f), glm::vec3(1.0f));
  set_->AddPendingMesh("lost", glm::vec3(2.0f), glm::vec3(3.0f));
  set_->AddPendingMeshName("no box");
  set_->AddMissingMeshName("lost");
  // Takes "lost" off the pending list. Its box is then drawn once, as missing, and not a second
  // time as expected.
  set_->OnMeshArrived("lost", false);
  GeometryRenderer front(0);
  set_->Update(&front, glm::vec3(0.0f), 0.0f);
  const auto& lines = front.GetIndices(GeometryRenderer::GlowLines);
  ASSERT_EQ(lines.size(), 2u * 12u * 2u) << "twelve edges per box, none for a name without one";
  const auto& vertices = front.GetVertices();
  const struct {
    size_t firstLine;
    glm::ivec4 colour;
  } boxes[] = {{0, {158, 43, 17, 255}}, {12, {160, 0, 0, 255}}};
  for (const auto& box : boxes) {
    for (size_t edge = 0; edge < 12; ++edge) {
      const GeometryVertex& vertex = vertices[lines[(box.firstLine + edge) * 2]];
      EXPECT_FLOAT_EQ(vertex.size, 0.002f);
      EXPECT_EQ(glm::ivec4(vertex.color[0], vertex.color[1], vertex.color[2], vertex.color[3]), box.colour);
    }
  }
}

TEST_F(MeshSetTest, OpaqueMeshesDrawFirstFartherFirstThenTranslucentBackToFrontAndNewOnesLast) {
  const struct {
    const char* name;
    float x;
    float opacity;
  } meshes[] = {{"glass near", 1, 0.5f}, {"rock near", 2, 1.0f}, {"glass far", 9, 0.0f},
                {"rock far", 8, 1.0f},   {"glass mid", 5, 0.3f}};
  for (const auto& m : meshes) AddCube(m.name, glm::vec3(m.x, 0, 0), 0.25f)->opacity = m.opacity;
  // Opaque and farthest away at 20, so it would be drawn first by the ordinary rules. Only its
  // being new puts it last.
  const auto fresh = AddCube("new", glm::vec3(20, 0, 0), 0.25f);
  fresh->SetNew(true);
  fresh->opacity = 1.0f;
  // The flag on the mesh is not enough, as the set keeps its own count of new meshes, raised here.
  // The call also refreshes all opacities at once, so the test's values must be set after it.
  set_->OnMeshArrived("new", true);
  // AddMesh took the manager's opacities; the test's are set again.
  for (const auto& mesh : set_->GetMeshes()) {
    for (const auto& m : meshes) {
      if (mesh->GetName() == m.name) mesh->opacity = m.opacity;
    }
  }
  // Sorts as seen from the origin: rocks at 8 and 2, then glass at 9, 5 and 1. The glass with
  // opacity 0 keeps its place among the translucent ones.
  set_->Update(nullptr, glm::vec3(0.0f), 0.0f);
  EXPECT_EQ(NamesInOrder(),
            (std::vector<std::string>{"rock far", "rock near", "glass far", "glass mid", "glass near", "new"}));
}

TEST_F(MeshSetTest, PickingTakesTheNearestVisibleUnclippedMesh) {
  // Along +x from the origin: cubes at 2, 4 and 6 (faces at 1.5, 3.5, 5.5).
  const auto a = AddCube("a", glm::vec3(2, 0, 0));
  const auto b = AddCube("b", glm::vec3(4, 0, 0));
  const auto c = AddCube("c", glm::vec3(6, 0, 0));
  const glm::vec3 origin(0.0f), along(1, 0, 0);
  MeshSet::Hit hit = set_->FindNearestMesh(origin, along);
  EXPECT_EQ(hit.second, a);
  EXPECT_NEAR(hit.first, 1.5f, 1e-5f);

  a->opacity = 0.0f;
  EXPECT_EQ(set_->FindNearestMesh(origin, along).second, b) << "opacity 0 is skipped";
  a->opacity = 1.0f;
  a->SetVisible(false);
  EXPECT_EQ(set_->FindNearestMesh(origin, along).second, b) << "hidden meshes are skipped";
  a->SetVisible(true);

  // A plane keeping x >= 3: a's hit at 1.5 lies on the removed side.
  set_->SetCutPlane(glm::vec4(1, 0, 0, -3), 0);
  // A point is kept where x - 3 is not negative: a's hit gives 1.5 - 3 = -1.5 and is dropped, b's
  // gives 3.5 - 3 = 0.5 and counts. The plane has no effect until the count includes its slot.
  set_->SetCutPlaneCount(1);
  hit = set_->FindNearestMesh(origin, along);
  EXPECT_EQ(hit.second, b);
  EXPECT_NEAR(hit.first, 3.5f, 1e-5f);
  // Keeping x >= 4 cuts b open: its far face at 4.5, seen through the cut,
  // is picked, not the cube behind it.
  set_->SetCutPlane(glm::vec4(1, 0, 0, -4), 0);
  hit = set_->FindNearestMesh(origin, along);
  EXPECT_EQ(hit.second, b);
  EXPECT_NEAR(hit.first, 4.5f, 1e-5f);
  // The plane stays stored in slot 0; the count alone decides which slots clip.
  set_->SetCutPlaneCount(0);
  EXPECT_EQ(set_->FindNearestMesh(origin, along).second, a) << "no active plane clips nothing";

  // Review mode: only meshes carrying the active tag.
  auto tag = std::make_shared<MeshTag>(MeshTag{"cortex", 0, 0.0f});
  // The tag goes to the farthest cube, so picking it proves that a and b were passed over and not
  // merely farther away.
  c->SetTags({tag});
  set_->SetActiveTag(tag);
  set_->SetReviewMode(true);
  EXPECT_EQ(set_->FindNearestMesh(origin, along).second, c);
  set_->SetReviewMode(false);

  const MeshSet::Hit none = set_->FindNearestMesh(origin, glm::vec3(0, 1, 0));
  EXPECT_EQ(none.second, nullptr);
  // Without a hit the distance is the largest float, so a caller comparing distances needs no
  // special case, but one using the mesh must check for null.
  EXPECT_EQ(none.first, 3.4028235e38f);
}

TEST_F(MeshSetTest, AtEqualDistancesTheEarlierMeshWins) {
  const auto first = AddCube("first", glm::vec3(3, 0, 0));
  AddCube("second", glm::vec3(3, 0, 0));
  // Both faces lie at 2.5. A later mesh has to be strictly nearer to replace the one found, so the
  // result does not flip between coinciding meshes.
  EXPECT_EQ(set_->FindNearestMesh(glm::vec3(0.0f), glm::vec3(1, 0, 0)).second, first);
}

TEST_F(MeshSetTest, CutPlaneSlotsAndCountsStayInTheirRange) {
  set_->SetCutPlane(glm::vec4(0, 0, 1, -2), 10);
  set_->SetCutPlane(glm::vec4(0, 0, 1, -2), -1);
  // Slots run from 0 to 9, so both calls above must be ignored and not moved to the nearest slot;
  // any point other than zero would show a write.
  for (const glm::vec4& point : set_->GetPlanePoints()) EXPECT_EQ(point, glm::vec4(0.0f));
  EXPECT_EQ(set_->GetPlanePoints().size(), 10u);
  set_->SetCutPlaneCount(11);
  EXPECT_EQ(set_->GetCutPlaneCount(), 10);
  set_->SetCutPlaneCount(-3);
  EXPECT_EQ(set_->GetCutPlaneCount(), 0);
  // Planes are kept in the set's frame: a base matrix moves their points.
  set_->SetBaseMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(-10, 0, 0)));
  set_->SetCutPlane(glm::vec4(1, 0, 0, -3), 9);
  // The plane is x = 3 in the world, and the base matrix shifts the set by -10, so in the set's
  // frame it lies at 3 + 10 = 13. A point has w = 1 and is shifted; a direction has w = 0 and is
  // not.
  EXPECT_EQ(set_->GetPlanePoints()[9], glm::vec4(13, 0, 0, 1));
  EXPECT_EQ(set_->GetPlaneDirections()[9], glm::vec4(1, 0, 0, 0));
}

TEST_F(MeshSetTest, ComputedBoundsHoldTheOriginAndEachMeshsSphere) {
  MeshSet::Box box = set_->ComputeBoundingBox();
  EXPECT_EQ(box.first, glm::vec3(0.0f));
  EXPECT_EQ(box.second, glm::vec3(0.0f));
  AddCube("unit", glm::vec3(3, 4, 5), 0.5f);
  box = set_->ComputeBoundingBox();
  // The sphere's radius is the half size times 1.733, just above the square root of 3, so the
  // cube's corners fall inside: 0.8665 against 0.8660. The unit cube therefore reaches 3.8665 in
  // x.
  const float r = 1.733f * 0.5f;
  EXPECT_EQ(box.first, glm::vec3(0.0f)) << "the origin stays inside";
  EXPECT_NEAR(box.second.x, 3 + r, 1e-5f);
  EXPECT_NEAR(box.second.y, 4 + r, 1e-5f);
  EXPECT_NEAR(box.second.z, 5 + r, 1e-5f);
  AddCube("far", glm::vec3(-8, 0, 0), 0.5f);
  // A second mesh can only widen the box: -8 - 0.8665 = -8.8665 becomes the new minimum.
  EXPECT_NEAR(set_->ComputeBoundingBox().first.x, -8 - r, 1e-5f);
}

TEST_F(MeshSetTest, ReviewWalksTheUnreviewedTagsInNameOrder) {
  db_.PutExperimentValue("meshTags", std::vector<std::string>{"B", "A"});
  // SetUp() injected the database before these tags were stored, so the manager has to read it
  // again to have records for them.
  manager_->InjectDB(db_, folder_ / "p_meshes", false);
  const auto tags = manager_->GetTagRecords();
  ASSERT_EQ(tags.size(), 2u);
  set_->SetReviewMode(true);
  EXPECT_TRUE(set_->IsReviewMode());
  EXPECT_EQ(set_->GetActiveTag(), tags.at("B")) << "the last unreviewed tag in name order";
  EXPECT_TRUE(set_->SelectNextUnreviewedTag());
  EXPECT_EQ(set_->GetActiveTag(), tags.at("A"));
  // A grade other than 0 marks the tag as reviewed. After this only B is left, so the next
  // selection must go back to it.
  set_->SetActiveTagGrade(2);
  EXPECT_EQ(tags.at("A")->grade, 2);
  EXPECT_TRUE(set_->SelectNextUnreviewedTag());
  EXPECT_EQ(set_->GetActiveTag(), tags.at("B"));
  set_->SetActiveTagGrade(1);
  EXPECT_FALSE(set_->SelectNextUnreviewedTag()) << "every tag is reviewed";
  // Review time grows with the frames while the tag is under review.
  set_->Update(nullptr, glm::vec3(0.0f), 0.5f);
  // The failed selection above left B active, so both frames count for it: 0.5 + 0.25 = 0.75.
  set_->Update(nullptr, glm::vec3(0.0f), 0.25f);
  EXPECT_FLOAT_EQ(tags.at("B")->reviewTime, 0.75f);
}

TEST(MeshSetReviewColorTest, TheNameHashPicksThePaletteEntry) {
  // FNV-1a of "brain.obj" is 0x9620c1cdaf02222c; its low word as a signed
  // number is -1358814676, palette entry 12.
  EXPECT_EQ(MeshSet::ReviewColor("brain.obj"), GetVec3Color(12) / 255.0f);
  // The signed hash goes in as it is and must lead to the same entry as 12, so negative indices
  // have to work in the palette. Its channels run to 255, hence the division.
  EXPECT_EQ(MeshSet::ReviewColor("brain.obj"), GetVec3Color(-1358814676) / 255.0f);
}

TEST_F(MeshSetTest, RemovingNewMeshesDropsTheLastOnesOnly) {
  AddCube("stored", glm::vec3(0.0f));
  for (const char* name : {"new 1", "new 2"}) {
    // Flag and count are both set, as for a real import, which leaves two new meshes at the end of
    // the list.
    AddCube(name, glm::vec3(1.0f))->SetNew(true);
    set_->OnMeshArrived(name, true);
  }
  // With the count down from 2 to 1, RemoveNewMeshes() takes a single mesh off the end. "new 1"
  // stays although it still carries its flag, so the count decides and not the flag.
  set_->DecrementNewMeshCount();
  set_->RemoveNewMeshes();
  EXPECT_EQ(NamesInOrder(), (std::vector<std::string>{"stored", "new 1"}));
  EXPECT_EQ(set_->GetNewMeshCount(), 0u);
  set_->DecrementNewMeshCount();
  // The count stops at zero; an unsigned value that went below it would wrap to a huge number of
  // meshes to remove.
  EXPECT_EQ(set_->GetNewMeshCount(), 0u);
  EXPECT_FALSE(manager_->IsBusy());
}

// The narrator moved the mesh; the replay moves it the same way, and once
// the narration has ended the mesh keeps what this user does with it.
TEST_F(MeshSetTest, ANarrationsReplayMovesTheMeshesAsRecordedAndLetsGoWhenItEnds) {
  const std::shared_ptr<SurfaceMesh> mesh = AddCube("shared.obj", glm::vec3(0.0f));
  const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, -2.0f, 3.0f));
  ASSERT_TRUE(testing_support::RecordNarration(core_, "Tour", [&] {
    mesh->SetTransform(moved);
    set_->ShareMeshTransforms();
  }));
  // Both the mesh and the shared map are put back, so the recorded move can reach the mesh only
  // through the replay.
  mesh->SetTransform(glm::mat4(1.0f));
  core_.GetWorldState()->GetStateBuffer().SetMeshTransforms(StateBuffer::IndependentMeshTransforms, {});
  ASSERT_TRUE(testing_support::ReplayNarration(core_, "Tour", 0.5f));
  // The replay changes the shared state; it is the set's Update() that carries the transform over
  // to the mesh.
  set_->Update(nullptr, glm::vec3(0.0f), 0.01f);
  EXPECT_EQ(mesh->GetTransform(), moved);

  NarrationPlayer& player = *core_.GetNarrationPlayer();
  ASSERT_TRUE(player.StopPlaying());
  const glm::mat4 local = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 0.0f, 0.0f));
  // Differs from the transform still in the shared map, so an Update() that went on following that
  // map would be noticed.
  mesh->SetTransform(local);
  set_->Update(nullptr, glm::vec3(0.0f), 0.01f);
  EXPECT_EQ(mesh->GetTransform(), local) << "the replayed transform is still shared, but nothing leads";
}

// The narrator's tag rule (the highest opacity of a mesh's tags) holds
// while the replay plays, whatever this user's setting; the replay used
// the setting and showed the mesh at its lowest tag's opacity.
TEST_F(MeshSetTest, ANarrationsReplayKeepsTheTagRuleItWasRecordedWith) {
  const std::shared_ptr<SurfaceMesh> mesh = AddCube("tagged.obj", glm::vec3(0.0f));
  mesh->tagNames = {"faint", "plain"};
  // "plain" gets no opacity of its own and counts as 1, so the two rules give different results
  // for this mesh: 1 for the highest, 0.3 for the lowest.
  manager_->SetTagOpacity("faint", 0.3f, false);
  ConfigManager::SetBoolVariable("useHighestMeshTagOpacity", true);
  ASSERT_TRUE(testing_support::RecordNarration(core_, "Rule", [&] {
    core_.GetMultiplayerClient()->UpdateUseHighestTagOpacity(true);
  }));
  // Now the opposite of what was recorded, so the 1 expected during the replay cannot come from
  // the user's setting.
  ConfigManager::SetBoolVariable("useHighestMeshTagOpacity", false);
  ASSERT_TRUE(testing_support::ReplayNarration(core_, "Rule", 0.5f));
  EXPECT_FLOAT_EQ(manager_->GetMeshOpacity(mesh), 1.0f);
  ASSERT_TRUE(core_.GetNarrationPlayer()->StopPlaying());
  EXPECT_FLOAT_EQ(manager_->GetMeshOpacity(mesh), 0.3f) << "once it ends, the user's own rule";
}

}  // namespace
