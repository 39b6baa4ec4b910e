// The cut-plane tool on a headset: the trigger cuts the current project
// with the blade's plane every frame and the release locks it; snapping
// gives the current project the axis normal and the bound project its own
// unsnapped one; a slab gives both projects the same two planes; the
// radial menu's items and toggles; resetting the cuts; the blade's
// triangle. The slab dial (it needs a project of some size) and the menu
// (its tree needs GL) are tested with the GL tests.
#include "toolchain/components/cutplanetool/cutplane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/cutplanes/cutplanemanager.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqvr/vrbackend.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/dataarchive.h"
#include "support/glmexpect.h"
#include "support/headsetrig.h"
#include "toolchain/components/cutplanetool/cutplanegeometry.h"
#include "toolchain/components/cutplanetool/cutplanetoolmenuhandler.h"
#include "toolchain/components/cutplanetool/cutplanetoolscene.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

using testing_support::ExpectNear;
using testing_support::HeadsetRig;
using CutButton = NQ::VR::IController::Button;

// Value of a plane (normal, w) at a point: zero on the plane, positive on the side the normal
// points to. It is a distance only for a normal of length one. For (0, -1, 0, 0.4) the point (0,
// 0.4, 0) gives 0 and the origin 0.4.
float PlaneAt(const glm::vec4& plane, const glm::vec3& point) { return glm::dot(glm::vec3(plane), point) + plane.w; }

// Fixture with the cut-plane tool in the right hand and one project at half scale. Cuts are made
// while frames run, so tests press through the logic, run a frame and then read the project's
// plane list.
class CutPlaneToolTest : public testing::Test {
 protected:
  // The headset's maker: "Oculus" makes the back end report Oculus
  // controllers.
  virtual const char* Manufacturer() const { return "HTC"; }
  // GoogleTest calls this after construction, so a derived fixture's Manufacturer() is already in
  // effect; calling it from the constructor would give the base answer.
  void SetUp() override {
    rig_ = std::make_unique<HeadsetRig>(Manufacturer());
    rig_->Pose(HeadsetRig::kHeadIndex, glm::vec3(0.0f, -0.5f, 1.6f));
    rig_->PoseHand(true, glm::vec3(0.1f, 0.2f, 1.2f));
    rig_->PoseHand(false, glm::vec3(-0.3f, 0.0f, 1.1f));
    rig_->Start();
    testing_support::UseArchiveResourceFolders();
    // Settings are global and some tests change them, so each test starts from these values. They
    // are set before the tool is equipped, so it never sees those of the test before.
    ConfigManager::SetBoolVariable("useSlabClippingR", false);
    ConfigManager::SetBoolVariable("showPatchR", false);
    ConfigManager::SetBoolVariable("snapToAxis", false);
    ConfigManager::SetFloatVariable("cutplaneAngleOffset", 0.0f);
    project_ = new VoxelProject(&rig_->GetCore());
    project_->Init();
    project_->GetTransformation()->SetScale(0.5f);
    rig_->GetCore().SetProject(project_);
    tool_ = rig_->GetToolchain().EquipTool("CutplaneTool");
    ASSERT_TRUE(tool_);
    logic_ = tool_->GetComponent<CutPlane>();
    scene_ = dynamic_cast<CutPlaneToolScene*>(tool_->GetScene());
    menu_ = dynamic_cast<CutPlaneToolMenuHandler*>(tool_->GetMenuHandler());
    ASSERT_NE(logic_, nullptr);
    ASSERT_NE(scene_, nullptr);
    ASSERT_NE(menu_, nullptr);
    // Hand() and the settings ending in R belong to the right hand; with the tool in the left one
    // the tests would look at the wrong controller and variables.
    ASSERT_TRUE(tool_->GetIsRight());
    rig_->Frame(0.02f);
  }
  void TearDown() override {
    NQ::ShaderManager::GetInstance().SetRootPath("");
    NQ::TextureManager::GetInstance().SetRootPath("");
    GUILoader::GetInstance().SetRootPath("");
  }
  NQ::VR::IControllerPtr Hand() const { return rig_->GetToolchain().GetRightController(); }
  // The plane in the slot the octree has selected, as a copy, so that planes read at different
  // frames can be compared.
  glm::vec4 SelectedPlane() const { return project_->GetPlaneList()[project_->GetOctree()->GetCutplaneIndex()]; }
  // The blade point (no patch) in a project's frame: 0.07 behind the
  // controller along its z axis.
  glm::vec3 BladePointIn(const VoxelProject& project) const {
    // An unrotated controller at (0.1, 0.2, 1.2) has its blade point at (0.1, 0.2, 1.13).
    const glm::vec3 tip = Hand()->GetPosition() - 0.07f * glm::vec3(Hand()->GetOrientation()[2]);
    // Two conversions in this order: from the controller's space to the world, then from the world
    // into the project given. The same blade therefore has different coordinates in each project.
    return project.GetTransformation()->WorldToLocal(rig_->GetCore().GetVRWorldTransform()->TransformPoint(tip));
  }
  // Adds a second project that is cut together with the first. Its scale of 2 and its turn of 0.3
  // about z differ from the main project's, so a plane that was copied where it should be
  // converted, or the reverse, is noticed.
  VoxelProject* AttachBoundProject() {
    auto* attached = new VoxelProject(&rig_->GetCore(), true);
    attached->Init();
    attached->GetTransformation()->SetScale(2.0f);
    attached->GetTransformation()->SetRotation(glm::rotate(glm::mat4(1.0f), 0.3f, glm::vec3(0, 0, 1)));
    rig_->GetCore().SetAttachedProject(attached);
    rig_->GetCore().ResetProjectSelection();
    return attached;
  }
  // Sends a menu action straight to the handler, without a menu on screen.
  void Act(const char* action, const std::string& argument = "", bool state = false, float value = 0.0f) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    event.state = state;
    event.value = value;
    menu_->OnEvent(event);
  }

  // A press, two frames at two poses, a release and a frame at a third
  // pose: the cut follows the blade while the trigger is held and stays.
  void CutFollowsTheBladeAndLocks() {
    EXPECT_FALSE(logic_->OnButtonPress(Hand(), nullptr, CutButton::Grip));
    EXPECT_FALSE(logic_->IsCutting());
    // An unused slot holds the zero vector, which is also what a reset leaves behind.
    EXPECT_EQ(SelectedPlane(), glm::vec4(0.0f)) << "nothing is cut before the trigger";
    EXPECT_TRUE(logic_->OnButtonPress(Hand(), nullptr, CutButton::Trigger));
    rig_->Frame(0.02f);
    const glm::vec4 first = SelectedPlane();
    // An unrotated hand gives a plane facing down the y axis; uniform scaling does not change that
    // direction.
    ExpectNear(glm::vec3(first), {0, -1, 0});
    EXPECT_NEAR(PlaneAt(first, BladePointIn(*project_)), 0.0f, 1e-4f);

    rig_->PoseHand(true, glm::vec3(0.1f, 0.3f, 1.2f));
    rig_->Frame(0.02f);
    const glm::vec4 followed = SelectedPlane();
    EXPECT_NEAR(PlaneAt(followed, BladePointIn(*project_)), 0.0f, 1e-4f) << "the cut follows the blade";
    // A move of 0.1 along the normal is 0.2 project units at scale 0.5, so the limit of 0.1
    // separates a real move from rounding.
    EXPECT_GT(std::fabs(followed.w - first.w), 0.1f);

    EXPECT_TRUE(logic_->OnButtonUnpress(Hand(), nullptr, CutButton::Trigger));
    EXPECT_TRUE(logic_->IsLocked());
    // The hand has to move again, or an unlocked cut would give the same plane and the check would
    // prove nothing. The comparison is exact because a locked plane is not computed anew.
    rig_->PoseHand(true, glm::vec3(0.1f, 0.0f, 1.2f));
    rig_->Frame(0.02f);
    EXPECT_EQ(SelectedPlane(), followed) << "a locked cut stays where it was released";
  }

  // The rig comes first so that it is destroyed last, after the fixture has let go of the tool.
  // The plain pointers own nothing.
  std::unique_ptr<HeadsetRig> rig_;
  VoxelProject* project_ = nullptr;
  std::shared_ptr<Tool> tool_;
  CutPlane* logic_ = nullptr;
  CutPlaneToolScene* scene_ = nullptr;
  CutPlaneToolMenuHandler* menu_ = nullptr;
};

TEST_F(CutPlaneToolTest, TheTriggerCutsAlongTheBladeEveryFrameAndTheReleaseLocksTheCut) {
  CutFollowsTheBladeAndLocks();
}

class CutPlaneToolOculusTest : public CutPlaneToolTest {
 protected:
  const char* Manufacturer() const override { return "Oculus"; }
};

TEST_F(CutPlaneToolOculusTest, OculusControllersCutAlongTheBladeAlike) {
  // Makes sure the maker's name really changed the controller model; otherwise this would only
  // repeat the HTC test.
  ASSERT_EQ(rig_->GetToolchain().GetBackend()->GetControllerModel(), NQ::VR::kOculus);
  CutFollowsTheBladeAndLocks();
}

TEST_F(CutPlaneToolTest, SnappingGivesTheCurrentProjectTheAxisAndTheBoundProjectItsOwnUnsnappedNormal) {
  VoxelProject* const bound = AttachBoundProject();
  ASSERT_TRUE(rig_->GetCore().HasBoundProject());
  // A turn of 0.6 about z takes the blade's normal off the axes, to about (0.56, -0.83, 0), so
  // snapping has something to change.
  rig_->PoseHand(true, glm::vec3(0.1f, 0.2f, 1.2f), glm::rotate(glm::mat4(1.0f), 0.6f, glm::vec3(0, 0, 1)));
  rig_->Frame(0.02f);
  logic_->SetSnapNormal(true);
  logic_->OnButtonPress(Hand(), nullptr, CutButton::Trigger);
  rig_->Frame(0.02f);
  const glm::vec4 current = SelectedPlane();
  // Snapping an axis vector returns it unchanged, so equality here means that the normal already
  // is an axis.
  ExpectNear(glm::vec3(current), SnapToAxis(glm::vec3(current)));
  // Snapping turns the plane but keeps it passing through the blade point.
  EXPECT_NEAR(PlaneAt(current, BladePointIn(*project_)), 0.0f, 1e-4f);

  const glm::vec4 other = bound->GetPlaneList()[bound->GetOctree()->GetCutplaneIndex()];
  // The expected normal is the blade's own world normal taken into the bound project's frame, with
  // no snapping in between.
  const glm::vec3 expected =
      ProjectNormalOfWorldNormal(bound->GetTransformation()->GetCorrectedTransform(), logic_->GetPlaneNormal());
  ExpectNear(glm::vec3(other), expected);
  // With the hand turned by 0.6 and the project by 0.3, a turn of 0.3 remains: y is about -0.96,
  // clearly inside the limit, while a snapped normal would give 1.
  EXPECT_LT(std::fabs(other.y), 0.99f) << "the bound project's normal is not snapped";
  EXPECT_NEAR(PlaneAt(other, BladePointIn(*bound)), 0.0f, 1e-3f);
}

TEST_F(CutPlaneToolTest, ASlabKeepsTheHandsWidthAndGoesToBothProjectsAlike) {
  VoxelProject* const bound = AttachBoundProject();
  ConfigManager::SetBoolVariable("useSlabClippingR", true);
  // The width is in project units and is read for the hand that cuts.
  ConfigManager::SetFloatVariable("slabWidthR", 4.0f);
  logic_->OnButtonPress(Hand(), nullptr, CutButton::Trigger);
  rig_->Frame(0.02f);
  ASSERT_TRUE(project_->GetIsSlabActive());
  // A slab takes the first two slots: the near plane through the blade point in slot 0, the far
  // plane in slot 1.
  const std::vector<glm::vec4> planes = project_->GetPlaneList();
  const glm::vec3 nearPoint = BladePointIn(*project_);
  EXPECT_NEAR(PlaneAt(planes[0], nearPoint), 0.0f, 1e-4f);
  // The far plane lies the width (project units) further along the normal.
  const glm::vec3 farPoint = nearPoint + 4.0f * glm::vec3(planes[0]);
  EXPECT_NEAR(PlaneAt(planes[1], farPoint), 0.0f, 1e-3f);
  // The normals face each other, so the kept space is where both planes are positive. Halfway, 2
  // units in with a width of 4, both give 2.
  ExpectNear(glm::vec3(planes[1]), -glm::vec3(planes[0]));
  EXPECT_GT(PlaneAt(planes[0], nearPoint + 2.0f * glm::vec3(planes[0])), 0.0f);
  EXPECT_GT(PlaneAt(planes[1], nearPoint + 2.0f * glm::vec3(planes[0])), 0.0f) << "the middle is kept";
  const std::vector<glm::vec4> other = bound->GetPlaneList();
  // Unlike a single cut, the slab is not converted for the bound project: both get the same
  // numbers in their own coordinates, despite their different scales.
  EXPECT_EQ(other[0], planes[0]);
  EXPECT_EQ(other[1], planes[1]);
}

TEST_F(CutPlaneToolTest, TheRadialMenuNamesItsItemsAndItsTogglesSwitchSettingAndLabelTogether) {
  RadialMenuComponent* const radial = GetRadialMenuComponent(tool_.get());
  ASSERT_NE(radial, nullptr);
  // Labels name what choosing the item will do and not the present state, so with slab clipping
  // off the item reads "Use Slab Clipping".
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Up), "Next Cutplane");
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Down), "Show Raw Data Patch");
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Left), "Reset Cuts");
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Right), "Use Slab Clipping");
  logic_->ToggleSlabClipping();
  EXPECT_TRUE(ConfigManager::GetBoolVariable("useSlabClippingR"));
  EXPECT_FALSE(ConfigManager::GetBoolVariable("useSlabClippingL")) << "only the tool's hand";
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Right), "Use Plane Cuts");
  logic_->TogglePatch();
  EXPECT_TRUE(ConfigManager::GetBoolVariable("showPatchR"));
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Down), "Hide Raw Data Patch");
  // Switches the slab off again, so that the menu action below, which turns it on, makes a real
  // change to the label.
  logic_->ToggleSlabClipping();
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Right), "Use Slab Clipping");
  // The menu's checkbox action reaches the radial item too.
  Act("slab_clipping", "", true);
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Right), "Use Plane Cuts");
}

TEST_F(CutPlaneToolTest, NextAndResetMoveAndClearThePlanesOfBothProjectsAndResetTellsTheRoom) {
  VoxelProject* const bound = AttachBoundProject();
  logic_->OnButtonPress(Hand(), nullptr, CutButton::Trigger);
  rig_->Frame(0.02f);
  logic_->OnButtonUnpress(Hand(), nullptr, CutButton::Trigger);
  // A reference to the live state: the later read through it sees what the reset wrote.
  const StateSync::WorldState& world = *rig_->GetCore().GetWorldState();
  EXPECT_NE(world.GetField<glm::vec4>(StateSync::GlobalStateRecord::Cutplanes), glm::vec4(0.0f))
      << "the cut reached the shared state";
  logic_->NextCutplane();
  EXPECT_EQ(project_->GetOctree()->GetCutplaneIndex(), 1);
  EXPECT_EQ(bound->GetOctree()->GetCutplaneIndex(), 1);
  // Moving to the next slot also lifts the lock that the trigger release had set.
  EXPECT_FALSE(logic_->IsLocked());
  // Clears the menu flags and sets the on-screen flag beforehand, so the values checked at the end
  // can only come from the reset.
  project_->GetCutPlaneManager()->SetAreMenusDirty({false, false});
  project_->SetHasOnScreenCutPlaneConfig(true);
  logic_->ResetCuts();
  // Goes through each slot of both projects, not just the selected one, because the cut was made
  // before the selection moved on.
  for (const VoxelProject* p : {static_cast<const VoxelProject*>(project_), static_cast<const VoxelProject*>(bound)})
    for (const glm::vec4& plane : p->GetPlaneList()) EXPECT_EQ(plane, glm::vec4(0.0f));
  EXPECT_FALSE(project_->HasOnScreenCutPlaneConfig());
  EXPECT_EQ(world.GetField<glm::vec4>(StateSync::GlobalStateRecord::Cutplanes), glm::vec4(0.0f));
  EXPECT_EQ(project_->GetCutPlaneManager()->GetAreMenusDirty(), std::make_pair(true, true));
}

TEST_F(CutPlaneToolTest, TheBladeIsOneTexturedTriangleBesideTheControllerForEveryUserSlot) {
  ConfigManager::SetFloatVariable("cutplaneAngleOffset", 30.0f);
  GeometryRenderer& renderer = *rig_->GetCore().GetGeometryRenderer();
  const NQ::VRWorldTransform& world = *rig_->GetCore().GetVRWorldTransform();
  // The own slot and another user's slot must give the same triangle.
  for (int slot : {CutPlane::kLocalUserSlot, 3}) {
    SCOPED_TRACE(slot);
    // Empties the renderer so that the count of three belongs to this slot alone.
    renderer.Clear(false);
    logic_->DrawCutPlane(30.0f, Hand()->GetOrientation(), Hand()->GetPosition(), true, slot);
    const std::vector<AlphaPlaneVertex>& triangle = renderer.GetTexturedTriangles();
    ASSERT_EQ(triangle.size(), 3u);
    EXPECT_EQ(triangle[0].ignoreDepth, 0u) << "depth-tested";
    const BladeTriangle blade = ComputeBladeTriangle(30.0f, Hand()->GetOrientation(), Hand()->GetPosition(), true);
    const glm::vec3 corners[] = {blade.tip1, blade.tip2, blade.base};
    // The triangle list holds indices into the vertex list. The computed corners are in the
    // controller's space and the drawn ones in the world, hence the transform.
    for (size_t i = 0; i < 3; ++i) ExpectNear(renderer.GetVertices()[triangle[i].vertex].position, world.TransformPoint(corners[i]));
  }
  renderer.Clear(false);
  // No button is held here, so the blade is drawn whether or not the tool is cutting.
  logic_->Update(0.0f);
  EXPECT_EQ(renderer.GetTexturedTriangles().size(), 3u) << "the update draws the own blade";
}

}  // namespace
