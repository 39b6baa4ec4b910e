// The proofread tool on a headset at project scale 0.5 over a Y-shaped
// skeleton: hovering by distance to a node's surface and readiness, trigger
// clicks that visit and save, teleports at leaves and on dial clicks, the
// dial hold that undoes, the highlight, and the scene's idle dial pair.
#include "toolchain/components/proofreadtool/proofreadtoollogic.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "projectfileio/metadatafixture.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/headsetrig.h"
#include "support/pythonoutput.h"
#include "swcmanager/swcmanager.h"
#include "toolchain/components/headsettoolproject.h"
#include "toolchain/components/proofreadtool/proofreadtoolscene.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

using testing_support::HeadsetRig;

// The Y: root leaf 1 - 2 - branch point 3 - 4 - leaf 5 (radius 3) and
// 3 - 6 - leaf 7 (radius 1), far enough apart that the nearest node is
// the one the tip is put beside.
constexpr int64_t kWalkRoot = 1;
constexpr int64_t kWalkBranch = 3;
constexpr int64_t kWalkThickLeaf = 5;
constexpr int64_t kWalkThinLeaf = 7;
// Project units to metres: 1 cm in the world is 0.01 / 0.5 = 0.02 project units, the reach that
// the hover tests probe just inside and just outside.
constexpr float kWalkScale = 0.5f;
constexpr glm::vec3 kWalkHand{0.3f, 0.0f, 1.1f};
// A power of two, so sums of it carry no rounding error and a hold of 1.0 s is exactly 64 frames.
constexpr float kWalkFrame = 1.0f / 64.0f;
// Beside the user, away from the menus the hand could point at.
constexpr glm::vec3 kWalkPlace{3.0f, 0.0f, 1.1f};

// Builds a headset, a saved skeleton and an equipped tool for each test. The tests place the
// controller tip with PutTipAt or PutTipBeside, press buttons through Hold, then read the outcome
// from the skeleton, the project's position or the saved file. logic_ and scene_ are plain
// pointers obtained from tool_, so tool_ has to outlive their use.
class ProofreadToolTest : public testing::Test {
 protected:
  void SetUp() override {
    rig_ = std::make_unique<HeadsetRig>("HTC");
    ConfigManager::SetBoolVariable("demoMode", false);
    ConfigManager::SetBoolVariable("loopControl", false);
    ConfigManager::SetBoolVariable("componentColoring", false);
    ConfigManager::SetFloatVariable("radiusMultiplier", 1.0f);
    project_ = testing_support::StartHeadsetWithProject(*rig_, kWalkScale);
    // SavedVisits looks for the proofread file under this same name, so the two must change
    // together.
    project_->SetProjectName("Walk");
    project_->GetTransformation()->SetPosition(kWalkPlace);
    // Position first and radius last. All nodes lie in the plane z = 0, so moving along z from a
    // node keeps that node the nearest.
    const std::vector<std::pair<int64_t, glm::vec4>> vertices = {
        {1, {-8, 0, 0, 1}}, {2, {-4, 0, 0, 1}}, {3, {0, 0, 0, 1}}, {4, {8, 0, 0, 1}},
        {5, {16, 0, 0, 3}}, {6, {0, 8, 0, 1}},  {7, {0, 16, 0, 1}},
    };
    // The records go into the database before it is injected into the skeleton below.
    for (const auto& [id, at] : vertices)
      db_.PutExperimentRecord("swcVertices::" + std::to_string(id), SWCP::Vertex(id, 1, at.x, at.y, at.z, at.w));
    for (const auto& [parent, child] : std::vector<std::pair<int64_t, int64_t>>{{1, 2}, {2, 3}, {3, 4}, {4, 5}, {3, 6}, {6, 7}})
      db_.PutExperimentRecord("edge::" + std::to_string(parent) + "-" + std::to_string(child), SWCP::Edge(parent, child));
    skeleton_ = std::make_shared<SWCManager>(true);
    skeleton_->InjectDB(db_);
    project_->SetSWCManager(skeleton_);
    tool_ = rig_->GetToolchain().EquipTool("ProofreadTool");
    // A fatal failure in SetUp keeps the test body from running, so the tests can use these
    // pointers unchecked.
    ASSERT_TRUE(tool_);
    logic_ = tool_->GetComponent<ProofreadToolLogic>();
    scene_ = dynamic_cast<ProofreadToolScene*>(tool_->GetScene());
    ASSERT_NE(logic_, nullptr);
    ASSERT_NE(scene_, nullptr);
    rig_->Frame(0.02f);
    // Drops the pulses gathered so far, so that a test sees just those it causes.
    rig_->TakePulses(true);
  }
  // The node's centre in project coordinates.
  glm::vec3 Centre(int64_t id) const {
    // GetVertex answers the radius in x and the position in y, z and w, unlike the records written
    // in SetUp, where the radius comes last.
    const glm::vec4 vertex = skeleton_->GetVertex(id);
    return glm::vec3(vertex.y, vertex.z, vertex.w);
  }
  // Moves the hand so that the tip is at `point` (project coordinates).
  void PutTipAt(const glm::vec3& point) {
    const ITransformation& transformation = *project_->GetTransformation();
    // The hand is shifted by the gap between the wanted and the actual tip, in world coordinates.
    // The second pass takes up whatever gap is left after the first move. The frames have zero
    // length, so placing the tip lets no time pass.
    for (int pass = 0; pass < 2; ++pass) {
      const glm::vec3 tip = logic_->GetControllerTipPosition(tool_->GetController());
      hand_ += transformation.LocalToWorld(point) - tip;
      rig_->PoseHand(true, hand_);
      rig_->Frame(0.0f);
    }
    // This ends just the helper, not the calling test, but still marks the test as failed.
    ASSERT_LT(glm::distance(logic_->GetControllerTipPositionInProject(tool_->GetController()), point), 1e-3f);
  }
  // Just outside the node's surface by `metres` in the world, along z.
  void PutTipBeside(int64_t id, float metres) {
    const float radius = skeleton_->GetVertex(id).x;
    // The radius is already in project units while the gap is in metres and must be divided by the
    // scale: 0.015 m beside the branch point is 1 + 0.03 = 1.03 units from its centre.
    PutTipAt(Centre(id) + glm::vec3(0.0f, 0.0f, radius + metres / kWalkScale));
  }
  // Held for `seconds` (rounded up to whole frames) in frames of 1/64 s,
  // which add up exactly.
  void Hold(uint32_t button, float seconds) {
    rig_->Press(true, button);
    // 0.2 s takes 13 frames, or 0.203125 s; 0.8 s takes 52 frames, or 0.8125 s.
    for (float held = 0.0f; held < seconds; held += kWalkFrame) rig_->Frame(kWalkFrame);
    rig_->Unpress(true, button);
    // A frame of zero length follows the release, so the hold is not lengthened by it.
    rig_->Frame(0.0f);
  }
  glm::vec3 ProjectPosition() const { return project_->GetTransformation()->GetPosition(); }
  std::string SavedVisits() const {
    const std::string path =
        NQ::FileSystem::GetAbsolutePath(SWCManager::ProofreadFileName("Walk"), NQ::Location::LocalAppData).string();
    // The ids are sorted, so the order of visiting does not matter, and a null list prints as an
    // empty one. The text ends with print's newline, which the expected strings include.
    return testing_support::Python3Output(
        "import json,sys; print(sorted(n[\"id\"] for n in json.load(open(sys.argv[1]))[\"visitedNodes\"] or []))", path);
  }

  std::unique_ptr<HeadsetRig> rig_;
  testing_support::MetadataFixture fixture_;
  // Initialized from fixture_, which must therefore stay declared above it; members are built in
  // order of declaration and destroyed in reverse.
  ProjectIO::DBAccessor db_ = fixture_.Create();
  std::shared_ptr<SWCManager> skeleton_;
  VoxelProject* project_ = nullptr;
  std::shared_ptr<Tool> tool_;
  ProofreadToolLogic* logic_ = nullptr;
  ProofreadToolScene* scene_ = nullptr;
  // Carries over from one PutTipAt to the next, since each call corrects the hand's last place
  // rather than starting afresh.
  glm::vec3 hand_ = kWalkHand;
};

TEST_F(ProofreadToolTest, AClickOnANodeWithinACentimetreOfItsSurfaceVisitsAndSavesItAtOnce) {
  PutTipBeside(kWalkBranch, 0.015f);
  EXPECT_EQ(logic_->GetHoveredNode(), -1) << "1.5 cm from the surface";
  // A click here must have no effect, because no node is hovered.
  Hold(NQ::OpenVR::kAxis1Button, 0.2f);
  EXPECT_FALSE(skeleton_->IsVisited(kWalkBranch));

  // 0.008 m is 0.016 units, inside the reach of 0.02; the 0.03 units tried before were outside it.
  PutTipBeside(kWalkBranch, 0.008f);
  ASSERT_EQ(logic_->GetHoveredNode(), kWalkBranch);
  const glm::vec3 before = ProjectPosition();
  Hold(NQ::OpenVR::kAxis1Button, 0.2f);
  EXPECT_TRUE(skeleton_->IsVisited(kWalkBranch));
  // The root is listed although nobody clicked it: it counts as visited from the start. Node 2,
  // between the two, is not listed.
  EXPECT_EQ(SavedVisits(), "[1, 3]\n") << "python3's json reads the visits";
  EXPECT_EQ(ProjectPosition(), before) << "an inner node moves no one";
}

TEST_F(ProofreadToolTest, APressHeldASecondMarksNothing) {
  PutTipBeside(kWalkBranch, 0.0f);
  ASSERT_EQ(logic_->GetHoveredNode(), kWalkBranch);
  // The hold lasts exactly one second, so this checks that the limit itself no longer counts as a
  // click. The 0.9 s hold below becomes 58 frames, or 0.90625 s, and still does.
  Hold(NQ::OpenVR::kAxis1Button, 1.0f);
  EXPECT_FALSE(skeleton_->IsVisited(kWalkBranch));
  Hold(NQ::OpenVR::kAxis1Button, 0.9f);
  EXPECT_TRUE(skeleton_->IsVisited(kWalkBranch));
}

TEST_F(ProofreadToolTest, OnlyReadyNodesAreHoveredAndTheDistanceIsToTheSurface) {
  // The tip is at the very centre of the leaf, so distance cannot be why nothing is hovered.
  PutTipAt(Centre(kWalkThickLeaf));
  EXPECT_EQ(logic_->GetHoveredNode(), -1) << "a leaf is not ready before its branch point";
  // Visiting the branch point makes both leaves ready, even though nodes 4 and 6 on the way to
  // them are unvisited.
  skeleton_->SetVisited(kWalkBranch);
  // 0.5 m from the centre at scale 0.5: 1 unit, outside the thin leaf's
  // reach (radius 1 plus 0.02) but inside the thick one's (radius 3).
  PutTipAt(Centre(kWalkThickLeaf) + glm::vec3(0.0f, 0.0f, 3.01f));
  EXPECT_EQ(logic_->GetHoveredNode(), kWalkThickLeaf);
  PutTipAt(Centre(kWalkThinLeaf) + glm::vec3(0.0f, 0.0f, 3.01f));
  EXPECT_EQ(logic_->GetHoveredNode(), -1);
  // 1.01 units is within the thin leaf's radius of 1 plus 0.02, so the miss before it was due to
  // distance and not to readiness.
  PutTipAt(Centre(kWalkThinLeaf) + glm::vec3(0.0f, 0.0f, 1.01f));
  EXPECT_EQ(logic_->GetHoveredNode(), kWalkThinLeaf);
}

TEST_F(ProofreadToolTest, TheHoveredNodeIsALitVioletSphereThatStaysWithThisUser) {
  skeleton_->SetVisited(kWalkBranch);
  PutTipBeside(kWalkThickLeaf, 0.005f);
  ASSERT_EQ(logic_->GetHoveredNode(), kWalkThickLeaf);
  GeometryRenderer& renderer = *rig_->GetCore().GetGeometryRenderer();
  // Taken before drawing, to compare with the text afterwards.
  const std::string shared = rig_->GetCore().GetUserGeometrySync()->GetText();
  // Empties the renderer so that the single vertex counted below can come only from
  // DrawHoveredNode.
  renderer.Clear(false);
  logic_->DrawHoveredNode();
  ASSERT_EQ(renderer.GetVertices().size(), 1u);
  ASSERT_EQ(renderer.GetIndices(GeometryRenderer::LitSpheres).size(), 1u);
  const GeometryVertex& sphere = renderer.GetVertices()[0];
  // The vector has length 1 (0.57735 is one over the square root of 3) and w = 0 leaves out
  // translation, so k is how much the skeleton's transform stretches that direction.
  const float k = glm::length(skeleton_->GetTransform() * glm::vec4(glm::vec3(0.57735026f), 0.0f));
  // Project scale times the leaf's radius times 2.5: 0.5 * 3 * 2.5 = 3.75, then times k.
  EXPECT_FLOAT_EQ(sphere.size, kWalkScale * 3.0f * 2.5f * k);
  EXPECT_EQ(sphere.color, (std::array<uint8_t, 4>{90, 20, 255, 255}));
  EXPECT_LT(glm::distance(sphere.position, project_->GetTransformation()->LocalToWorld(Centre(kWalkThickLeaf))), 1e-4f);
  EXPECT_EQ(rig_->GetCore().GetUserGeometrySync()->GetText(), shared) << "not in the shared geometry";
}

TEST_F(ProofreadToolTest, ALeafCarriesTheViewerOnAndAnInnerNodeDoesNot) {
  skeleton_->SetVisited(kWalkBranch);
  PutTipBeside(kWalkThickLeaf, 0.0f);
  ASSERT_EQ(logic_->GetHoveredNode(), kWalkThickLeaf);
  const glm::vec3 before = ProjectPosition();
  Hold(NQ::OpenVR::kAxis1Button, 0.2f);
  EXPECT_TRUE(skeleton_->IsVisited(kWalkThickLeaf));
  EXPECT_GT(glm::distance(ProjectPosition(), before), 1e-3f) << "the next branch is brought to the viewer";
}

TEST_F(ProofreadToolTest, ADialClickTeleportsAndAHoldUndoesEveryThreeQuartersOfASecondWithAPulse) {
  skeleton_->SetVisited(kWalkBranch);
  skeleton_->SetVisited(kWalkThickLeaf);
  // The root, the branch point and the thick leaf.
  ASSERT_EQ(skeleton_->GetVisitedCount(), 3);
  glm::vec3 before = ProjectPosition();
  Hold(NQ::OpenVR::kAxis0Button, 0.5f);
  EXPECT_GT(glm::distance(ProjectPosition(), before), 1e-3f) << "a click after 0.5 s";
  EXPECT_EQ(skeleton_->GetVisitedCount(), 3);

  before = ProjectPosition();
  // Clears pulses left by the click, so the check below sees the undo's pulse alone.
  rig_->TakePulses(true);
  // 0.8125 s passes the 0.75 s mark once.
  Hold(NQ::OpenVR::kAxis0Button, 0.8f);
  EXPECT_EQ(skeleton_->GetVisitedCount(), 2) << "one undo";
  EXPECT_EQ(rig_->TakePulses(true), std::vector<uint16_t>{2000});
  EXPECT_EQ(ProjectPosition(), before) << "a hold does not teleport";

  // Brings the count back to 3. The next hold lasts 103 frames, about 1.61 s, and passes both 0.75
  // s and 1.5 s, which leaves the root alone.
  skeleton_->SetVisited(kWalkThickLeaf);
  Hold(NQ::OpenVR::kAxis0Button, 1.6f);
  EXPECT_EQ(skeleton_->GetVisitedCount(), 1) << "two undos";
  EXPECT_EQ(ProjectPosition(), before);
  // The undone state has reached the file too, not just the skeleton in memory.
  EXPECT_EQ(SavedVisits(), "[1]\n");
}

TEST_F(ProofreadToolTest, WithoutAProjectReleasesAreNotTakenAndNothingIsHovered) {
  PutTipBeside(kWalkBranch, 0.0f);
  // A node must be hovered first, so that the -1 below shows Update dropping it once the project
  // is gone.
  ASSERT_EQ(logic_->GetHoveredNode(), kWalkBranch);
  rig_->GetCore().SetProject(nullptr);
  // The trigger press is still taken without a project, while its release and a grip press are
  // not.
  EXPECT_TRUE(logic_->OnButtonPress(tool_->GetController(), nullptr, NQ::VR::IController::Button::Trigger));
  logic_->Update(0.1f);
  EXPECT_EQ(logic_->GetHoveredNode(), -1);
  EXPECT_FALSE(logic_->OnButtonUnpress(tool_->GetController(), nullptr, NQ::VR::IController::Button::Trigger));
  EXPECT_FALSE(logic_->OnButtonPress(tool_->GetController(), nullptr, NQ::VR::IController::Button::Grip));
}

TEST_F(ProofreadToolTest, TheScenesDialPairIsSetUpAndNeverFollowsTheFinger) {
  const TouchpadDialPair& dials = scene_->GetDials();
  EXPECT_EQ(dials.steps[0], 4);
  EXPECT_EQ(dials.steps[1], 50);
  EXPECT_TRUE(dials.inertia[0]);
  EXPECT_FALSE(dials.inertia[1]);
  EXPECT_TRUE(dials.wrap);
  EXPECT_EQ(dials.activeIndex, 0);
  const int step = dials.currentStep[0];
  rig_->SetStick(true, glm::vec2(0.9f, 0.0f));
  rig_->Touch(true, NQ::OpenVR::kAxis0Button);
  // The finger circles at radius 0.9 by 0.2 radians a frame, up to 59 * 0.2 = 11.8 radians or
  // almost two turns, far more than one step of a four-step dial.
  for (int frame = 0; frame < 60; ++frame) {
    rig_->SetStick(true, 0.9f * glm::vec2(std::cos(0.2f * frame), std::sin(0.2f * frame)));
    rig_->Frame(0.02f);
  }
  EXPECT_FALSE(scene_->AreDialsActive());
  EXPECT_FALSE(dials.touching);
  EXPECT_EQ(dials.currentStep[0], step);
}

}  // namespace
