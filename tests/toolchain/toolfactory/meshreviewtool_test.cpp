// The surface review tool on a headset over a grey-cube project whose two
// surfaces carry the review tags "a" and "b": grading and skipping, the
// spacing of a stroke's points, the eraser's reach, undo of the last
// stroke only, the hint and the untouched trigger with review mode off, and
// the colour read modulo 8.
#include "toolchain/toolfactory/meshreviewtoollogic.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshreview/meshreviewpointmanager.h"
#include "foundation/meshset/surfacemesh.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqvr/vivevr/openvrruntime.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "projectsettings.h"
#include "support/cubemesh.h"
#include "support/greycubeproject.h"
#include "support/headsetrig.h"
#include "support/tempfolder.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolfactory/meshreviewtoolmenuhandler.h"
#include "toolchain/toolfactory/meshreviewtoolscene.h"

namespace {

using testing_support::HeadsetRig;
using ReviewTestButton = NQ::VR::IController::Button;

constexpr float kReviewFrame = 0.01f;
const glm::vec3 kReviewHand(0.3f, 0.0f, 1.1f);

// Puts a headset, an opened project with two tagged surfaces and the equipped tool in place for
// each test. Review mode stays off after SetUp; a test that needs it calls StartReview, because
// one test is about the tool with the mode off.
class MeshReviewToolTest : public testing::Test {
 protected:
  void SetUp() override {
    rig_ = std::make_unique<HeadsetRig>("HTC");
    rig_->Pose(HeadsetRig::kHeadIndex, glm::vec3(0.0f, -0.5f, 1.6f));
    rig_->PoseHand(true, kReviewHand);
    rig_->Start();
    const std::string path = testing_support::ConvertGreyCubeProject(folder_.Path(), "review", 1);
    // The tag list is written to the project's database before the project is opened below, so
    // that it is there when the project loads.
    ProjectSettings::OpenStandardProject(path).GetDBAccessor().PutExperimentValue("meshTags",
                                                                                 std::vector<std::string>{"a", "b"});
    project_ = new VoxelProject(&rig_->GetCore());
    project_->Init();
    project_->OpenProjectFile(path.c_str(), false, false);
    rig_->GetCore().SetProject(project_);
    // The tests count on this scale: it is the divisor 2 in the expected point spacing of 0.025 /
    // 2 = 0.0125.
    project_->GetTransformation()->SetScale(2.0f);
    for (const char* tag : {"a", "b"}) {
      auto mesh = testing_support::MakeCubeMesh(std::string("cell_") + tag, glm::vec3(4.0f), 2.0f);
      mesh->tagNames = {tag};
      Set().AddMesh(mesh);
    }
    tool_ = rig_->GetToolchain().EquipTool("MeshReviewTool");
    ASSERT_TRUE(tool_);
    logic_ = tool_->GetComponent<MeshReviewToolLogic>();
    scene_ = dynamic_cast<MeshReviewToolScene*>(tool_->GetScene());
    handler_ = dynamic_cast<MeshReviewToolMenuHandler*>(tool_->GetMenuHandler());
    ASSERT_NE(logic_, nullptr);
    ASSERT_NE(scene_, nullptr);
    ASSERT_NE(handler_, nullptr);
    Set().Update(nullptr, glm::vec3(0.0f), 0.0f);
  }
  MeshSet& Set() const { return *project_->GetMeshSetPtr(); }
  MeshReviewPointManager& Points() const { return *project_->GetMeshReviewPointManager(); }
  NQ::VR::IControllerPtr Hand() const { return tool_->GetController(); }
  void StartReview() {
    Set().SetReviewMode(true);
    ASSERT_NE(Set().GetActiveTag(), nullptr);
  }
  // Counts the points of the active tag alone. Grading can make another tag active, so counts
  // taken before and after a grade do not compare.
  size_t PointCount() const { return Points().GetPoints(Set().GetActiveTag()).size(); }
  // Moves by an offset from the last position, as strokes do, and runs a frame of zero length so
  // that the new pose is taken in without time passing.
  void MoveHand(const glm::vec3& by) {
    hand_ += by;
    rig_->PoseHand(true, hand_);
    rig_->Frame(0.0f);
  }
  // A stroke of `steps` frames, the hand moving `step` each frame.
  void Stroke(int steps, const glm::vec3& step) {
    // With zero steps the trigger is pressed and released on the spot, which is how the eraser is
    // used below. Otherwise the hand moves before each frame, so the first frame already sees it
    // one step away from where the trigger went down.
    ASSERT_TRUE(logic_->OnButtonPress(Hand(), nullptr, ReviewTestButton::Trigger));
    for (int frame = 0; frame < steps; ++frame) {
      hand_ += step;
      rig_->PoseHand(true, hand_);
      rig_->Frame(kReviewFrame);
    }
    ASSERT_TRUE(logic_->OnButtonUnpress(Hand(), nullptr, ReviewTestButton::Trigger));
  }
  void Menu(const char* action, const std::string& argument) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    handler_->OnEvent(event);
  }

  // Members are destroyed in reverse order: the tool reference goes before the rig, and the folder
  // with the project's files goes last.
  testing_support::TempFolder folder_;
  std::unique_ptr<HeadsetRig> rig_;
  VoxelProject* project_ = nullptr;
  std::shared_ptr<Tool> tool_;
  MeshReviewToolLogic* logic_ = nullptr;
  MeshReviewToolScene* scene_ = nullptr;
  MeshReviewToolMenuHandler* handler_ = nullptr;
  glm::vec3 hand_ = kReviewHand;
};

TEST_F(MeshReviewToolTest, GradingMovesOnAndTheLastUnreviewedSurfaceStaysCurrent) {
  StartReview();
  const std::shared_ptr<MeshTag> first = Set().GetActiveTag();
  logic_->GradeCurrentMesh(MeshReviewToolLogic::kGood);
  EXPECT_EQ(first->grade, MeshReviewToolLogic::kGood);
  const std::shared_ptr<MeshTag> second = Set().GetActiveTag();
  ASSERT_NE(second, first);
  EXPECT_TRUE(Points().GetIsDirty()) << "the review is stored at the next update";
  // Grade 0 marks a surface as unreviewed. The first one is graded by now, so skipping finds no
  // other candidate and must neither move on nor grade the current one.
  logic_->SkipCurrentMesh();
  EXPECT_EQ(Set().GetActiveTag(), second) << "no other unreviewed surface";
  EXPECT_EQ(second->grade, 0);
  logic_->GradeCurrentMesh(MeshReviewToolLogic::kBad);
  EXPECT_EQ(second->grade, MeshReviewToolLogic::kBad);
  EXPECT_EQ(Set().GetActiveTag(), second);
}

TEST_F(MeshReviewToolTest, StrokesAddAtMostOnePointAFrameSpacedByTheProjectsScale) {
  StartReview();
  // The spacing is 0.025 / 2 in the set's space.
  struct Case {
    float worldStep;
    int frames;
    size_t points;
  };
  // The length that one world unit has in the set's space; the fourth component 0 leaves the
  // translation out. Dividing by it turns the limit into a world distance: if a world unit
  // measured 2 in the set, 0.0125 there would be a hand movement of 0.00625.
  const float unit = glm::length(glm::vec3(glm::inverse(Set().GetWorldMatrix()) * glm::vec4(1.0f, 0.0f, 0.0f, 0.0f)));
  const float spacing = 0.025f / 2.0f / unit;
  // Four steps of 0.2 spacings add up to 0.8, still short of one spacing, so no point appears.
  // Five steps of 3 spacings give 5 points and not 15, because a frame adds one at most, however
  // far the hand went.
  for (const Case& c : std::vector<Case>{{spacing * 0.2f, 4, 0u}, {spacing * 3.0f, 5, 5u}}) {
    const size_t before = PointCount();
    Stroke(c.frames, glm::vec3(c.worldStep, 0.0f, 0.0f));
    EXPECT_EQ(PointCount() - before, c.points) << c.worldStep;
  }
  const std::vector<MeshReviewPointManager::ReviewPoint> points = Points().GetPoints(Set().GetActiveTag());
  for (size_t i = 1; i < points.size(); ++i) {
    EXPECT_GT(glm::distance(points[i].position, points[i - 1].position), 0.025f / 2.0f) << i;
    EXPECT_NEAR(glm::length(points[i].direction), 1.0f, 1e-5f) << "a finite pointing direction";
  }
}

TEST_F(MeshReviewToolTest, UndoRemovesOnlyTheLastStroke) {
  StartReview();
  // Every step is long enough to leave a point, so the strokes add 3 and 2. Undo has to take back
  // the 2 and leave the 3.
  Stroke(3, glm::vec3(0.05f, 0.0f, 0.0f));
  const size_t first = PointCount();
  ASSERT_EQ(first, 3u);
  Stroke(2, glm::vec3(0.0f, 0.05f, 0.0f));
  ASSERT_EQ(PointCount(), 5u);
  logic_->UndoLastStroke();
  EXPECT_EQ(PointCount(), first);
}

TEST_F(MeshReviewToolTest, TheEraserRemovesTheNearestPointOnlyWithinTwoCentimetres) {
  StartReview();
  Stroke(1, glm::vec3(0.05f, 0.0f, 0.0f));
  ASSERT_EQ(PointCount(), 1u);
  // Choice 7 is the eraser, so from here on the trigger removes points instead of adding them.
  Menu("select_review_color", "7");
  // The tip 0.03 away: too far.
  MoveHand(glm::vec3(0.03f, 0.0f, 0.0f));
  Stroke(0, glm::vec3(0.0f));
  EXPECT_EQ(PointCount(), 1u);
  // Back by half of the 0.03, which leaves the tip 0.015 from the point and so within the reach of
  // 0.02.
  MoveHand(glm::vec3(-0.015f, 0.0f, 0.0f));
  Stroke(0, glm::vec3(0.0f));
  EXPECT_EQ(PointCount(), 0u);
}

TEST_F(MeshReviewToolTest, WithReviewModeOffTheTriggerIsLeftAloneAndAHintShows) {
  EXPECT_FALSE(logic_->OnButtonPress(Hand(), nullptr, ReviewTestButton::Trigger));
  EXPECT_FALSE(logic_->IsStrokeActive());
  GeometryRenderer& renderer = *rig_->GetCore().GetGeometryRenderer();
  // Emptied first, so that a vertex found at the tip was drawn by the update that follows and not
  // by an earlier frame.
  renderer.Clear(false);
  logic_->Update(kReviewFrame);
  const glm::vec3 tip = logic_->GetControllerTipPosition(Hand());
  bool atTip = false;
  for (const GeometryVertex& vertex : renderer.GetVertices()) atTip = atTip || glm::distance(glm::vec3(vertex.position), tip) < 1e-5f;
  EXPECT_TRUE(atTip);
}

TEST_F(MeshReviewToolTest, ColourChoicesAreReadModuloEightAndNonNumbersAreRefused) {
  struct Case {
    const char* argument;
    int index;
  };
  // The order of the cases matters, since they share one scene: 9 becomes 9 - 8 = 1, and the
  // refused inputs at the end expect the 3 that was chosen just before them.
  for (const Case& c : std::vector<Case>{{"9", 1}, {"7", 7}, {"3", 3}, {"x", 3}, {"", 3}}) {
    Menu("select_review_color", c.argument);
    EXPECT_EQ(scene_->GetColorIndex(), c.index) << c.argument;
  }
  EXPECT_EQ(MeshReviewToolScene::ReadoutLines(0, 1).at(1).text, "Color: <c#a0a010ff>Orange</c>");
  EXPECT_EQ(MeshReviewToolScene::ReadoutLines(0, 7).at(1).text, "<c#aa2222ff>ERASER MODE</c>");
  EXPECT_EQ(MeshReviewToolScene::ReadoutLines(0, 0).at(0).text, "Action: <c#a0a010ff>Count</c>");
}

}  // namespace
