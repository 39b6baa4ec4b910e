// The surface tool on a headset over a grey-cube project with two cube
// surfaces: dragging with the mesh mover (still hand, haptic ticks, which
// project's surface moves, what is stored), the trigger's selection, the
// hold that starts a drag, the label text and panel place, hiding and
// showing again, and the mask that refuses a surface without extent.
#include "toolchain/toolfactory/meshselectortoollogic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "datalibraries/narrationfile.h"
#include "datalibraries/narrationlibrary.h"
#include "foundation/learningmodules/learningmodulestate.h"
#include "foundation/learningmodules/multiplechoiceexercise.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshset/surfacemesh.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/geometryvertex.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqvr/vivevr/openvrruntime.h"
#include "projects/itransformation.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/cubemesh.h"
#include "support/greycubeproject.h"
#include "support/headsetrig.h"
#include "support/logcapture.h"
#include "support/recordingbuilder.h"
#include "support/tempfolder.h"
#include "toolchain/components/headsettoolproject.h"
#include "toolchain/components/meshmover.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

using testing_support::HeadsetRig;
using SelectorButton = NQ::VR::IController::Button;

constexpr float kSelectorFrame = 0.01f;
const glm::vec3 kSelectorHand(0.3f, 0.0f, 1.1f);

// Equips the surface tool over a project with two surfaces and lays the first one in front of the
// hand. Tests either work the trigger through the rig, which exercises hovering, selecting and
// holding together, or call the mesh mover directly when the drag alone is of interest.
class MeshSelectorToolTest : public testing::Test {
 protected:
  void SetUp() override {
    rig_ = std::make_unique<HeadsetRig>("HTC");
    project_ = testing_support::StartHeadsetWithCube(*rig_, folder_.Path(), "selector");
    tool_ = rig_->GetToolchain().EquipTool("MeshSelectorTool");
    ASSERT_TRUE(tool_);
    logic_ = tool_->GetComponent<MeshSelectorToolLogic>();
    mover_ = tool_->GetMeshMover();
    ASSERT_NE(logic_, nullptr);
    ASSERT_NE(mover_, nullptr);
    bone_ = AddSurface(*project_, "bone");
    liver_ = AddSurface(*project_, "liver");
    // Four centimetres of surface, so that the hand can point past it.
    project_->GetTransformation()->SetScale(0.01f);
    // Comes after the scale, because the aim is worked out from the placed surface and a later
    // change of scale would move it off the laser.
    AimAt(bone_);
    // Discards the haptic pulses recorded so far, so that tests count from zero.
    rig_->TakePulses(true);
  }
  // An attached project has to be taken off the core while the rig still exists, since the rig is
  // destroyed with the fixture's members after this. Tests that opened none have nothing to
  // detach.
  void TearDown() override {
    if (attached_ != nullptr) rig_->GetCore().SetAttachedProject(nullptr);
  }
  static std::shared_ptr<SurfaceMesh> AddSurface(VoxelProject& project, const std::string& name) {
    // The second surface lies 40 units along x from the first. At the scale of 0.01 that is 0.4,
    // ten times the surfaces' own width, so the laser can pass between them.
    const float offset = name == "liver" ? 40.0f : 0.0f;
    std::shared_ptr<SurfaceMesh> mesh = testing_support::MakeCubeMesh(name, glm::vec3(4.0f + offset, 4.0f, 4.0f), 2.0f);
    project.GetMeshSetPtr()->AddMesh(mesh);
    return mesh;
  }
  VoxelProject& OpenAttached() {
    attached_ = new VoxelProject(&rig_->GetCore());
    attached_->Init();
    attached_->OpenProjectFile(testing_support::ConvertGreyCubeProject(folder_.Path(), "attached", 1).c_str(), true, false);
    rig_->GetCore().SetAttachedProject(attached_);
    return *attached_;
  }
  // Places the project so that `mesh`'s centre lies 0.3 ahead of the hand
  // (the controller points along -z).
  void AimAt(const std::shared_ptr<SurfaceMesh>& mesh) {
    ITransformation& transformation = *project_->GetTransformation();
    // Each pass places the set first, so that the matrix reflects the current position, and then
    // shifts the project by the distance still missing. The second pass measures again and takes
    // up what the first left over.
    for (int pass = 0; pass < 2; ++pass) {
      PlaceSet();
      const glm::vec3 centre(Set().GetMeshModelMatrix(mesh) * glm::vec4(4.0f, 4.0f, 4.0f, 1.0f));
      const glm::vec3 target = Origin() + 0.3f * logic_->GetControllerWorldForward(Hand());
      transformation.SetPosition(transformation.GetPosition() + target - centre);
    }
    // The last shift changed the transformation only; the set's matrices follow when it is placed
    // again.
    PlaceSet();
  }
  glm::vec3 Origin() const { return glm::vec3(logic_->GetControllerWorldMatrix(Hand())[3]); }
  void PlaceSet() { Set().Update(nullptr, glm::vec3(0.0f), 0.0f); }
  NQ::VR::IControllerPtr Hand() const { return tool_->GetController(); }
  MeshManager& Manager() const { return *project_->GetMeshManager(); }
  MeshSet& Set() const { return *project_->GetMeshSetPtr(); }
  void Frames(int count) {
    for (int frame = 0; frame < count; ++frame) rig_->Frame(kSelectorFrame);
  }
  // A click of the trigger on whatever the laser points at.
  void Click() {
    // All frames of a click have zero length: the first brings the hover up to date with the hand,
    // and the others let the press and the release be seen without adding hold time, so a click
    // cannot turn into a drag.
    rig_->Frame(0.0f);
    rig_->Press(true, NQ::OpenVR::kAxis1Button);
    rig_->Frame(0.0f);
    rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
    rig_->Frame(0.0f);
  }
  void MoveHand(const glm::vec3& by) {
    hand_ += by;
    rig_->PoseHand(true, hand_);
    rig_->Frame(0.0f);
  }
  glm::mat4 StoredTransform(const std::string& name) const {
    // The default is a zero matrix, which equals neither the identity nor any placement, so a
    // transform that was not stored cannot pass for a stored one.
    return Manager().GetDB().GetExperimentValue("meshTransform::" + name, glm::mat4(0.0f));
  }

  testing_support::TempFolder folder_;
  std::unique_ptr<HeadsetRig> rig_;
  VoxelProject* project_ = nullptr;
  VoxelProject* attached_ = nullptr;
  std::shared_ptr<Tool> tool_;
  MeshSelectorToolLogic* logic_ = nullptr;
  MeshMover* mover_ = nullptr;
  std::shared_ptr<SurfaceMesh> bone_;
  std::shared_ptr<SurfaceMesh> liver_;
  glm::vec3 hand_ = kSelectorHand;
};

TEST_F(MeshSelectorToolTest, TriggerSelectsTheHoveredSurfaceAndClearsOnEmptySpace) {
  Click();
  ASSERT_EQ(Manager().GetSelectedMesh(), bone_);
  EXPECT_TRUE(bone_->IsHighlighted());
  // A second click on the selected surface keeps it.
  Click();
  EXPECT_EQ(Manager().GetSelectedMesh(), bone_);
  // Pointing away from both surfaces clears the selection.
  MoveHand(glm::vec3(0.2f, 0.0f, 0.0f));
  // Makes sure that the hand really points at nothing. Otherwise a click that failed to clear the
  // selection could not be told from one that hit a surface.
  ASSERT_EQ(Manager().GetHoveredMesh(true), nullptr);
  Click();
  EXPECT_EQ(Manager().GetSelectedMesh(), nullptr);
  EXPECT_FALSE(bone_->IsHighlighted());
}

TEST_F(MeshSelectorToolTest, HoldingTheTriggerStartsOneDragAfterTwoTenthsOfASecond) {
  Click();
  ASSERT_EQ(Manager().GetSelectedMesh(), bone_);
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.0f);
  // The press frame has zero length, so 19 frames of 0.01 make 0.19 s. The two that follow make
  // 0.21 s, which keeps both checks clear of 0.2 itself, where rounding of the summed time could
  // decide.
  Frames(19);
  EXPECT_EQ(mover_->GetGrabState(), MeshMover::kIdle) << "0.19 s held";
  Frames(2);
  ASSERT_EQ(mover_->GetGrabState(), MeshMover::kDraggingMain) << "0.21 s held";
  // A second grab during the same hold would restart the drag at the
  // moved hand and lose the first step.
  PlaceSet();
  const glm::vec3 before(Set().GetMeshModelMatrix(bone_)[3]);
  MoveHand(glm::vec3(0.05f, 0.0f, 0.0f));
  Frames(5);
  MoveHand(glm::vec3(0.05f, 0.0f, 0.0f));
  PlaceSet();
  // Both steps of 0.05 have to show. A drag restarted between them would keep 0.05 and lose the
  // rest.
  EXPECT_NEAR(glm::distance(before, glm::vec3(Set().GetMeshModelMatrix(bone_)[3])), 0.1f, 1e-4f);
  rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.0f);
  EXPECT_EQ(mover_->GetGrabState(), MeshMover::kIdle);
  EXPECT_EQ(logic_->GetHoldTime(), 0.0f);
}

TEST_F(MeshSelectorToolTest, AStillHandLeavesTheSurfaceExactlyWhereItWas) {
  Manager().SelectMesh(bone_);
  // A turn about a slanted axis together with a shift gives entries that do not survive
  // multiplying by a matrix and its inverse bit for bit. The comparison below is exact, so a still
  // hand must not bring even rounding into the transform.
  bone_->SetTransform(glm::translate(glm::mat4(1.0f), glm::vec3(0.3f, -1.7f, 2.9f)) *
                      glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0.2f, 1.0f, 0.4f)));
  const glm::mat4 grabbed = bone_->GetTransform();
  mover_->BeginGrab(Hand());
  for (int frame = 0; frame < 3; ++frame) mover_->Update(kSelectorFrame);
  EXPECT_EQ(bone_->GetTransform(), grabbed);
  EXPECT_EQ(StoredTransform("bone"), grabbed) << "every update stores the transform";
}

TEST_F(MeshSelectorToolTest, TheDragFollowsTheHandAndTicksEveryFiveCentimetres) {
  Manager().SelectMesh(bone_);
  mover_->BeginGrab(Hand());
  mover_->Update(kSelectorFrame);
  rig_->Frame(0.0f);
  // Reading the pulses also uses them up, so the count after the movement starts again from zero.
  EXPECT_EQ(rig_->TakePulses(true).size(), 1u) << "the first update ticks at the grab";
  const glm::vec3 start(Set().GetMeshModelMatrix(bone_)[3]);
  // Twelve steps of 0.01 make 0.12 of travel, which passes 0.05 and 0.10 and stops short of 0.15:
  // two ticks.
  for (int step = 0; step < 12; ++step) {
    MoveHand(glm::vec3(0.01f, 0.0f, 0.0f));
    mover_->Update(kSelectorFrame);
  }
  PlaceSet();
  rig_->Frame(0.0f);
  EXPECT_EQ(rig_->TakePulses(true).size(), 2u) << "0.12 of travel";
  EXPECT_NEAR(glm::distance(start, glm::vec3(Set().GetMeshModelMatrix(bone_)[3])), 0.12f, 1e-4f);
  EXPECT_EQ(StoredTransform("bone"), bone_->GetTransform());
  // The surface that is not selected must keep its transform; a drag that moved the whole set
  // would shift both.
  EXPECT_EQ(liver_->GetTransform(), glm::mat4(1.0f));
}

TEST_F(MeshSelectorToolTest, AGrabPausesAPlayingNarrationAndLeavesOtherStatesAlone) {
  NarrationFile file;
  file.header.formatVersion = 5;
  file.narration.recording = testing_support::RecordingBuilder().Packet(0.5).Masks(1).Packet(30.0).Masks(2).Build();
  rig_->GetCore().GetNarrationLibrary()->CreateNarrationFile(file, "Tour");
  NarrationPlayer& player = *rig_->GetCore().GetNarrationPlayer();
  Manager().SelectMesh(bone_);
  // Idle stays idle: a grab starts nothing.
  mover_->BeginGrab(Hand());
  EXPECT_EQ(player.GetState(), NarrationPlayer::Idle);
  mover_->EndGrab(Hand());
  ASSERT_TRUE(player.Play("Tour"));
  mover_->BeginGrab(Hand());
  EXPECT_EQ(player.GetState(), NarrationPlayer::Paused) << "moving a surface must not run over the narration";
  mover_->EndGrab(Hand());
  // A second grab while paused does not resume or stop it.
  mover_->BeginGrab(Hand());
  EXPECT_EQ(player.GetState(), NarrationPlayer::Paused);
  mover_->EndGrab(Hand());
  player.StopPlaying();
}

TEST_F(MeshSelectorToolTest, WithSelectionsInBothProjectsTheMainProjectsSurfaceMoves) {
  VoxelProject& attached = OpenAttached();
  const std::shared_ptr<SurfaceMesh> other = AddSurface(attached, "other");
  attached.GetMeshManager()->SelectMesh(other);
  Manager().SelectMesh(bone_);
  mover_->BeginGrab(Hand());
  // Both projects have a selection, and the main one takes precedence. The attached surface gets
  // its turn below, once the main selection is cleared and a new grab begins.
  EXPECT_EQ(mover_->GetGrabState(), MeshMover::kDraggingMain);
  MoveHand(glm::vec3(0.0f, 0.03f, 0.0f));
  mover_->Update(kSelectorFrame);
  EXPECT_NE(bone_->GetTransform(), glm::mat4(1.0f));
  EXPECT_EQ(other->GetTransform(), glm::mat4(1.0f));
  // Without the main selection the attached surface is dragged.
  mover_->EndGrab(Hand());
  Manager().SelectMesh(nullptr);
  mover_->BeginGrab(Hand());
  EXPECT_EQ(mover_->GetGrabState(), MeshMover::kDraggingAttached);
}

// A selection cleared during a drag still ends the drag: the next surface
// selected stays where it is instead of jumping to the first one's place.
TEST_F(MeshSelectorToolTest, ADragWhoseSelectionWasClearedEndsAndTheNextSurfaceStaysPut) {
  Manager().SelectMesh(bone_);
  mover_->BeginGrab(Hand());
  MoveHand(glm::vec3(0.0f, 0.03f, 0.0f));
  mover_->Update(kSelectorFrame);
  // The drag must have moved the first surface, or the last check would pass without proving that
  // its transform is not carried over.
  ASSERT_NE(bone_->GetTransform(), glm::mat4(1.0f));
  Manager().SelectMesh(nullptr);
  // Ending the grab has to bring the mover back to idle although no surface is selected any more.
  // If it stayed in the drag, the next update would apply the old grab to the newly selected
  // surface.
  mover_->EndGrab(Hand());
  EXPECT_EQ(mover_->GetGrabState(), MeshMover::kIdle);
  Manager().SelectMesh(liver_);
  MoveHand(glm::vec3(0.0f, 0.03f, 0.0f));
  mover_->Update(kSelectorFrame);
  EXPECT_EQ(liver_->GetTransform(), glm::mat4(1.0f));
}

TEST_F(MeshSelectorToolTest, LabelsNameTheSurfaceInBoldAndListItsTags) {
  struct Case {
    std::vector<std::string> tags;
    const char* text;
  };
  // The name and each tag are parted by one line mark, with none at the end: no tags give no mark,
  // two tags give two.
  for (const Case& c : std::vector<Case>{{{}, "<b>bone</b>"}, {{"a"}, "<b>bone</b><n>a"}, {{"a", "b"}, "<b>bone</b><n>a<n>b"}})
    EXPECT_EQ(MeshSelectorToolLogic::LabelText("bone", c.tags), c.text);
}

TEST_F(MeshSelectorToolTest, ThePanelSitsBesideTheControllerByTheLabelsWidth) {
  // The quarter turn about y makes the controller's axes differ from the world's: its x points
  // along -z and its z along +x. For a width of 200 the offsets are 0.075 + 0.03 = 0.105 and 0.05,
  // so the centre is (1.05, 2, 2.895). An offset along the world's axes would miss it.
  const glm::mat4 pose = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)) *
                         glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), glm::vec3(0, 1, 0));
  const glm::vec3 x(pose[0]);
  const glm::vec3 z(pose[2]);
  for (int width : {0, 200, 640}) {
    const glm::vec3 expected = glm::vec3(1, 2, 3) + (0.075f + static_cast<float>(width) * 0.00015f) * x + 0.05f * z;
    EXPECT_LT(glm::distance(MeshSelectorToolLogic::PanelCentre(pose, width), expected), 1e-6f) << width;
  }
}

TEST_F(MeshSelectorToolTest, TheSelectionsPanelIsDrawnBesideTheControllerEveryFrame) {
  Click();
  ASSERT_EQ(Manager().GetSelectedMesh(), bone_);
  const auto [w, h] = Manager().GetSurfaceLabelSize();
  EXPECT_EQ(w, MeshSelectorToolLogic::kLabelMargin) << "no glyphs without a display: the margin alone";
  GeometryRenderer& renderer = *rig_->GetCore().GetGeometryRenderer();
  renderer.Clear(false);
  rig_->Frame(0.0f);
  std::vector<glm::vec3> corners;
  for (const GeometryVertex& vertex : renderer.GetVertices())
    if (std::abs(vertex.size - 0.0004055f) < 1e-9f) corners.push_back(vertex.position);
  // Three vertices for each of the two planes: index 0 starts the background and index 3 the
  // label.
  ASSERT_EQ(corners.size(), 6u) << "the background and the label plane";
  const glm::mat4 pose = logic_->GetControllerWorldMatrix(Hand());
  // Normalised, so that any scale in the controller matrix does not stretch the offsets expected
  // below.
  const glm::vec3 x = glm::normalize(glm::vec3(pose[0]));
  const glm::vec3 y = glm::normalize(glm::vec3(pose[1]));
  const glm::vec3 z = glm::normalize(glm::vec3(pose[2]));
  const glm::vec3 centre = MeshSelectorToolLogic::PanelCentre(pose, w);
  const float s = MeshSelectorToolLogic::kPanelScale;
  // Each plane's lower-left corner first: its left end's edge nearer the user.
  EXPECT_LT(glm::distance(corners[0], centre - float(w + 10) * s * x + float(h + 10) * s * z), 1e-5f);
  // The label lies 0.001 above the background along the controller's y, which keeps the two from
  // sharing a plane, and the background reaches 10 label units further on each side.
  EXPECT_LT(glm::distance(corners[3], centre + 0.001f * y - float(w) * s * x + float(h) * s * z), 1e-5f);

  LearningModule module("Quiz");
  module.AddExercise(LearningModule::ExerciseInfo(std::make_shared<MultipleChoiceExercise>()));
  rig_->GetCore().GetLearningModuleState()->RunPresentationLearningModule(module);
  // Emptied again, because the panel from the previous frame would otherwise still be among the
  // vertices.
  renderer.Clear(false);
  rig_->Frame(0.0f);
  for (const GeometryVertex& vertex : renderer.GetVertices()) {
    EXPECT_GT(std::abs(vertex.size - 0.0004055f), 1e-9f) << "no panel while the player has exercises";
  }
}

TEST_F(MeshSelectorToolTest, HideSelectionHidesAndDeselectsInBothProjects) {
  VoxelProject& attached = OpenAttached();
  const std::shared_ptr<SurfaceMesh> other = AddSurface(attached, "other");
  attached.GetMeshManager()->SelectMesh(other);
  Manager().SelectMesh(bone_);
  // One call has to serve both projects. Each surface must be hidden and also deselected, so that
  // a hidden surface does not remain the target of a drag or a mask.
  logic_->HideSelection();
  for (const auto& [mesh, manager] : {std::pair{bone_, &Manager()}, std::pair{other, attached.GetMeshManager()}}) {
    EXPECT_FALSE(mesh->IsVisible()) << mesh->GetName();
    EXPECT_EQ(manager->GetSelectedMesh(), nullptr) << mesh->GetName();
  }
  // The second surface was not selected, so hiding must leave it alone.
  EXPECT_TRUE(liver_->IsVisible());
}

TEST_F(MeshSelectorToolTest, AMaskFromASurfaceWithoutExtentIsRefusedWithAWarning) {
  // The capture has to exist before the call whose warning it is to hold.
  testing_support::LogCapture log;
  Manager().SelectMesh(bone_);
  // No stored box: the surface spans nothing.
  logic_->CreateMaskFromSelection();
  // The refusal comes before any work starts: no task may be left running for a mask that will not
  // be made.
  EXPECT_FALSE(project_->GetROIManager()->GetHasRunningTasks());
  EXPECT_TRUE(log.Contains("no mask made"));
}

}  // namespace
