// The base of opened projects without a display: managers and renderers by
// Core, the bounding box and frustum fades, spinning, placement and the
// background geometry swap; and the parts of a voxel project that need no
// file or GL.
#include "projects/baseproject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/countingpointmanager/manager/countproofreader.h"
#include "foundation/labels/manager/labelmanager.h"
#include "foundation/decorations/manager/decoratortoolmanager.h"
#include "foundation/drawings/manager/drawingmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "foundation/meshmanager/meshmanager.h"
#include "scene/roommanager.h"
#include "projects/usercoordinateframetransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/freshsettings.h"
#include "support/glmexpect.h"
#include "support/logcapture.h"
#include "swcmanager/swcmanager.h"
#include "taskmanager/taskmanager.h"

namespace {

// A project kind of its own with a frame of its own, as a concrete project
// makes in its Init.
class PlainProject : public BaseProject {
 public:
  PlainProject(Core* core, bool isAttached) : BaseProject(core, isAttached) {
    m_pTransformation = new UserCoordinateFrameTransformation();
    m_pTransformation->SetBoundingBox(BoundingBox{glm::vec3(-50.0f, -20.0f, -10.0f), glm::vec3(50.0f, 20.0f, 10.0f)});
  }
  ~PlainProject() override {
    LockGeometry();
    delete m_pTransformation;
  }
  Type GetType() const override { return kVoxelProject; }
  void OnNonUIRender(int, bool, NQ::Camera*) override {}
};

class BaseProjectTest : public testing::Test {
 protected:
  void SetUp() override { ConfigManager::SetBoolVariable("showBoundingBox", true); }
  void TearDown() override { TaskManager::GetInstance().WaitForAll(); }

  testing_support::FreshSettings settings_;
  Core core_{glm::ivec2(96, 96), true, false};
};

TEST_F(BaseProjectTest, WithoutACoreThereAreNoManagersOrRenderers) {
  PlainProject project(nullptr, false);
  EXPECT_EQ(project.GetSWCManager(), nullptr);
  EXPECT_EQ(project.GetROIManager(), nullptr);
  EXPECT_EQ(project.GetMeshManager(), nullptr);
  EXPECT_EQ(project.GetDrawingManager(), nullptr);
  EXPECT_EQ(project.GetGrFront(), nullptr);
  PlainProject withCore(&core_, false);
  EXPECT_NE(withCore.GetGrFront(), nullptr);
  EXPECT_NE(withCore.GetSWCManager(), nullptr);
}

// The frame update takes the mesh manager's queued request (here dropped:
// no extractor is registered in these tests).
TEST_F(BaseProjectTest, TheFrameUpdateDrivesTheMeshManager) {
  PlainProject project(&core_, false);
  MeshManager* meshes = project.GetMeshManager();
  ASSERT_NE(meshes, nullptr);
  EXPECT_EQ(meshes->GetCore(), &core_);
  ASSERT_TRUE(meshes->CreateMesh(ProjectIO::Project(), nullptr, {1}, 0, false));
  project.Update(0.016f);
  EXPECT_FALSE(meshes->IsBusy());
}

// The counting parts come with a Core; the frame draws the points into the
// front renderer and, while proofreading, runs the proofreader too.
TEST_F(BaseProjectTest, TheFrameUpdateDrivesCountingAndProofreading) {
  PlainProject offline(nullptr, false);
  EXPECT_EQ(offline.GetCountingPointManager(), nullptr);
  EXPECT_EQ(offline.GetCountProofreader(), nullptr);
  PlainProject project(&core_, false);
  CountingPointManager* counting = project.GetCountingPointManager();
  ASSERT_NE(counting, nullptr);
  ASSERT_NE(project.GetCountProofreader(), nullptr);
  counting->InsertPoint(glm::vec3(1.0f, 2.0f, 3.0f), 3);
  project.Update(0.016f);
  const std::vector<GeometryVertex>& vertices = project.GetGrFront()->GetVertices();
  EXPECT_TRUE(std::any_of(vertices.begin(), vertices.end(), [](const GeometryVertex& v) {
    return v.position == glm::vec3(1.0f, 2.0f, 3.0f) && v.color == GeometryColor{0, 240, 15, 255};
  }));
  // Without a room (a headless Core) proofreading still times its region.
  counting->SetupProofreading();
  counting->StartProofreading();
  ASSERT_EQ(counting->GetState(), 1);
  project.Update(0.5f);
  ASSERT_EQ(core_.GetRoom(), nullptr);
  EXPECT_EQ(project.GetCountProofreader()->GetRegionTimes().at(0), 0.5f);
}

// The placed labels come with a Core; the frame draws them into the front
// renderer at the project's size ratio (scale 1 over the largest side, 100).
TEST_F(BaseProjectTest, TheFrameUpdateDrawsThePlacedLabels) {
  PlainProject offline(nullptr, false);
  EXPECT_EQ(offline.GetLabelManager(), nullptr);
  PlainProject project(&core_, false);
  LabelManager* labels = project.GetLabelManager();
  ASSERT_NE(labels, nullptr);
  ConfigManager::SetBoolVariable("showLabels", true);
  labels->LoadLabels({"Cell"});
  labels->PlaceLabel(glm::vec3(4.0f, 5.0f, 6.0f), 2.0f);
  project.Update(0.016f);
  const std::vector<GeometryVertex>& vertices = project.GetGrFront()->GetVertices();
  EXPECT_TRUE(std::any_of(vertices.begin(), vertices.end(), [](const GeometryVertex& v) {
    return v.position == glm::vec3(4.0f, 5.0f, 6.0f) && v.size == 0.02f;
  }));
}

// The decorations and drawings come with a Core; the frame draws the
// arrows into the front renderer, and without a current project the
// strokes are let go.
TEST_F(BaseProjectTest, TheFrameUpdateDrivesTheDecorationsAndTheDrawings) {
  PlainProject offline(nullptr, false);
  EXPECT_EQ(offline.GetDecoratorToolManager(), nullptr);
  EXPECT_EQ(offline.GetDrawingManager(), nullptr);
  PlainProject project(&core_, false);
  DecoratorToolManager* decorations = project.GetDecoratorToolManager();
  ASSERT_NE(decorations, nullptr);
  ASSERT_NE(project.GetDrawingManager(), nullptr);
  decorations->PushArrow({0, 0, 7, 1}, {0, 0, 0, 1}, 0.5f, {1, 2, 3, 255});
  project.GetDrawingManager()->AddStroke({DrawingNodes::MakeNode({}, {}, {}, 1, 1, DrawingNodes::kPointAdded, 1)});
  project.Update(0.016f);
  const std::vector<GeometryVertex>& vertices = project.GetGrFront()->GetVertices();
  EXPECT_TRUE(std::any_of(vertices.begin(), vertices.end(), [](const GeometryVertex& v) {
    return v.position == glm::vec3(0.0f, 0.0f, 7.0f) && v.color == GeometryColor{1, 2, 3, 255};
  }));
  EXPECT_TRUE(project.GetDrawingManager()->GetCurrentUserDrawings().empty());
}

TEST_F(BaseProjectTest, TheCastsAnswerOnlyForTheirKind) {
  PlainProject plain(&core_, false);
  VoxelProject voxel(nullptr, false);
  EXPECT_EQ(BaseProject::ToVoxelProject(nullptr), nullptr);
  EXPECT_EQ(BaseProject::ToVoxelProject(&plain), nullptr);
  EXPECT_EQ(BaseProject::ToVoxelProject(&voxel), &voxel);
  EXPECT_EQ(BaseProject::ToSparseVoxelProject(&voxel), nullptr);
  EXPECT_EQ(voxel.GetType(), BaseProject::kVoxelProject);
}

// A host may run a frame of a project it made without a Core, or before
// Init built its frame: nothing moves on, and the log says why.
TEST_F(BaseProjectTest, AVolumeProjectWithoutACoreOrBeforeItsInitUpdatesNothing) {
  VoxelProject bare(nullptr, false);
  VoxelProject uninitialised(&core_, false);
  for (VoxelProject* project : {&bare, &uninitialised}) {
    testing_support::LogCapture log;
    project->Update(0.1f);
    EXPECT_TRUE(log.Contains("A project without a Core, or before its Init, has no frame to update.")) << log.Text();
  }
}

TEST_F(BaseProjectTest, TheBoxFadesOverFiveSecondsAndIsDrawnOnceMoreTransparent) {
  PlainProject project(&core_, false);
  project.FadeBoundingBox();
  struct Step {
    float seconds;
    int alpha;
    bool enabled;
  };
  // Clock at 0, 1000, 5000 and 5016 ms.
  for (const Step& step : {Step{0.0f, 255, true}, Step{1.0f, 204, true}, Step{4.0f, 0, true}, Step{0.016f, 0, false}}) {
    project.Update(step.seconds);
    EXPECT_EQ(project.GetBoundingBoxColor().a, step.alpha) << step.seconds;
    EXPECT_EQ(project.GetIsBoundingBoxEnabled(), step.enabled) << step.seconds;
    EXPECT_EQ(project.GetIsBoundingBoxFading(), step.enabled) << step.seconds;
  }
}

TEST_F(BaseProjectTest, AFadeIgnoresHidingAndEndsWhenShownSteadily) {
  PlainProject project(&core_, false);
  project.FadeBoundingBox();
  project.SetBoundingBoxEnabled(false, glm::ivec4(1, 2, 3, 4));
  EXPECT_TRUE(project.GetIsBoundingBoxFading());
  EXPECT_EQ(project.GetBoundingBoxColor(), glm::ivec4(76, 157, 189, 100));
  project.SetBoundingBoxEnabled(true, glm::ivec4(1, 2, 3, 4));
  EXPECT_FALSE(project.GetIsBoundingBoxFading());
  project.Update(10.0f);
  EXPECT_TRUE(project.GetIsBoundingBoxEnabled());
  EXPECT_EQ(project.GetBoundingBoxColor(), glm::ivec4(1, 2, 3, 4));
}

TEST_F(BaseProjectTest, ALateFrustumIsDrawnOnceFullyTransparentThenHidden) {
  PlainProject project(&core_, false);
  project.Update(6.0f);
  project.SetFrustum(glm::vec3(0.0f, 0.0f, 1.0f), glm::mat4(1.0f));
  GeometryRenderer* room = core_.GetGeometryRenderer();
  room->Clear(false);
  project.Update(0.0f);
  EXPECT_FALSE(project.GetIsFrustumShown());
  // The near rectangle (five vertices) and four edges.
  ASSERT_EQ(room->GetVertices().size(), 13u);
  for (const GeometryVertex& vertex : room->GetVertices()) EXPECT_EQ(vertex.color[3], 0);
  room->Clear(false);
  project.Update(0.0f);
  EXPECT_TRUE(room->GetVertices().empty());
}

TEST_F(BaseProjectTest, SpinningTurnsInPlaceAboutEachAxisInOrder) {
  PlainProject project(&core_, false);
  ITransformation* frame = project.GetTransformation();
  frame->SetTransform(glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)) *
                      glm::scale(glm::mat4(1.0f), glm::vec3(0.5f)));
  const glm::mat4 before = frame->GetTransform();
  project.SetRotateX(true);
  project.SetRotateY(true);
  project.SetRotateZ(true);
  project.SetIsTransformationDirty(false);
  project.Update(0.2f);
  const float angle = -0.5f * 0.2f;
  glm::mat4 turned = before;
  turned[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  for (const glm::vec3& axis : {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)}) {
    turned = glm::rotate(glm::mat4(1.0f), angle, axis) * turned;
  }
  turned[3] = before[3];
  const glm::mat4 after = frame->GetTransform();
  for (int column = 0; column < 4; ++column) {
    testing_support::ExpectNear(glm::vec3(after[column]), glm::vec3(turned[column]));
  }
  EXPECT_TRUE(project.GetIsTransformationDirty());
}

TEST_F(BaseProjectTest, AnAttachedProjectResetsBesideTheMainOne) {
  PlainProject main(&core_, false);
  PlainProject attached(&core_, true);
  main.ResetPositionInRoom();
  attached.ResetPositionInRoom();
  testing_support::ExpectNear(attached.GetTransformation()->GetPosition() - main.GetTransformation()->GetPosition(),
                   glm::vec3(1.42f, 0.0f, 0.0f), 1e-6f);
  testing_support::ExpectNear(main.GetTransformation()->GetPosition(), glm::vec3(0.0f, 0.25f, 1.4f), 1e-6f);

  main.SetProjectDefaultPosition(glm::vec3(1.0f, 2.0f, 3.0f));
  main.SetProjectDefaultScale(0.25f);
  main.ResetPositionInRoom();
  testing_support::ExpectNear(main.GetTransformation()->GetPosition(), glm::vec3(1.0f, 2.0f, 3.0f), 1e-6f);
  EXPECT_FLOAT_EQ(main.GetTransformation()->GetScale(), 0.25f);
}

TEST_F(BaseProjectTest, TheRenderersSwapOnlyAfterTheBackgroundFillHasFinished) {
  auto project = std::make_unique<PlainProject>(&core_, false);
  GeometryRenderer* first = project->GetGrFront();
  project->Update(0.0f);
  GeometryRenderer* second = project->GetGrFront();
  EXPECT_NE(first, second);
  TaskManager::GetInstance().WaitForAll();
  project->Update(0.0f);
  EXPECT_EQ(project->GetGrFront(), first);
  // A fill still queued when the project goes finds it cancelled.
  project.reset();
  TaskManager::GetInstance().WaitForAll();
}

// The background fill draws the skeleton into the back renderer, which
// the next frame brings to the front; the render thread clips the front
// one by the volume's planes only while "cutSWC" is on.
TEST_F(BaseProjectTest, TheBackgroundFillDrawsTheSkeletonThatTheSwapShows) {
  ConfigManager::SetBoolVariable("demoMode", true);
  ConfigManager::SetBoolVariable("cutSWC", false);
  ConfigManager::SetFloatVariable("radiusMultiplier", 1.0f);
  PlainProject project(&core_, false);
  project.GetSWCManager()->InsertPoint(glm::vec3(1.0f, 2.0f, 3.0f), 0.5f, 3);
  project.Update(0.0f);
  TaskManager::GetInstance().WaitForAll();
  project.Update(0.0f);
  const GeometryRenderer& front = *project.GetGrFront();
  ASSERT_EQ(front.GetIndices(GeometryRenderer::LitSpheres).size(), 1u);
  const GeometryVertex& sphere = front.GetVertices()[front.GetIndices(GeometryRenderer::LitSpheres)[0]];
  EXPECT_EQ(sphere.position, glm::vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(sphere.size, 0.5f);
  EXPECT_EQ(front.GetClipPlaneCount(), 0);
}

TEST(VoxelProjectTest, IsotropicCorrectionEvensOutTheVoxelSize) {
  testing_support::ExpectNear(VoxelProject::IsotropicScaleCorrection(glm::vec3(1.0f, 1.0f, 4.0f)),
                   glm::vec3(1.206f, 1.206f, 0.302f), 1e-3f);
  testing_support::ExpectNear(VoxelProject::IsotropicScaleCorrection(glm::vec3(2.0f)), glm::vec3(1.0f), 1e-6f);
  // A stored voxel size that is no size (an older or damaged project's)
  // corrects nothing, rather than flattening the project or making it NaN.
  for (const glm::vec3& size : {glm::vec3(0.0f, 1.0f, 1.0f), glm::vec3(1.0f, -2.0f, 1.0f),
                                glm::vec3(1.0f, 1.0f, std::numeric_limits<float>::quiet_NaN()),
                                glm::vec3(std::numeric_limits<float>::infinity(), 1.0f, 1.0f)})
    testing_support::ExpectNear(VoxelProject::IsotropicScaleCorrection(size), glm::vec3(1.0f), 1e-6f);
}

TEST(VoxelProjectTest, TheCitationPanelTextBreaksLinesForTheTextEngine) {
  EXPECT_EQ(VoxelProject::CitationPanelText("a\r\nb"), "<b>Citation</b><n>a<n>b");
  EXPECT_EQ(VoxelProject::CitationPanelText("one\ntwo\n"), "<b>Citation</b><n>one<n>two<n>");
}

TEST(VoxelProjectTest, AloneTheMainProjectStaysCurrentAndShowsItsBox) {
  Core core(glm::ivec2(96, 96), true, false);
  VoxelProject project(&core, false);
  project.SetIsCurrent(false);
  project.ToggleIsCurrent();
  EXPECT_TRUE(project.GetIsCurrent());
  EXPECT_TRUE(project.GetIsBoundingBoxFading());
  project.ToggleIsCurrent();
  EXPECT_TRUE(project.GetIsCurrent());
  EXPECT_EQ(project.GetFrameCount(), 0);
  EXPECT_EQ(project.GetCurrentFrameId(), -1);
}

}  // namespace
