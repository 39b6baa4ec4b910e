// The transformation tool's menu in a running application on Mesa: it
// loads from the data archive with a registration radio that grows with
// the open projects; choosing a mode on one hand turns the other hand's
// off at its next frame; the two hands' switches follow each other; the
// confirmation aligns the attached project; the surfaces' alignment is
// baked into their stored vertices.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshset/surfacemesh.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/geometryvertex.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqvr/vivevr/vivevr.h"
#include "projectfileio/meshrecordstore.h"
#include "projectfileio/project.h"
#include "nqframework/nqrecords/meshdatarecord.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/applicationgltest.h"
#include "support/cubemesh.h"
#include "support/freshsettings.h"
#include "support/greycubeproject.h"
#include "support/guirecorder.h"
#include "support/headsetrig.h"
#include "support/tempfolder.h"
#include "toolchain/components/annotationtoolapplication.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/components/transformationtool/transformationtool.h"
#include "toolchain/components/transformationtool/transformationtoolmenuhandler.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

// Equips the tool on both hands of one running application and keeps each hand's tool and menu
// handler. Most tests send menu actions straight to a handler, place the hand through the rig, run
// a frame, then read the tool's logic, the projects or the loaded widgets.
class TransformationToolMenuGLTest : public testing_support::ApplicationGLTest {
 protected:
  // An ASSERT in the base SetUp only leaves that function, so the fatal-failure check keeps this
  // one from going on with an application that did not start.
  void SetUp() override {
    ApplicationGLTest::SetUp();
    if (HasFatalFailure()) return;
    rig_ = std::make_unique<testing_support::HeadsetRig>("HTC", app_.GetCore(), app_.GetToolchain());
    rig_->PoseHand(true, glm::vec3(0.1f, 0.25f, 1.4f));
    rig_->PoseHand(false, glm::vec3(-0.1f, 0.25f, 1.4f));
    rig_->Start();
    right_ = app_.GetToolchain()->EquipTool("transformTool");
    left_ = app_.GetToolchain()->EquipToolOtherHand("transformTool");
    ASSERT_TRUE(right_);
    ASSERT_TRUE(left_);
    // The cast gives null for a handler of another type, and the ASSERTs below turn that into a
    // failed setup instead of a crash in the first test that uses the menu.
    rightMenu_ = dynamic_cast<TransformationToolMenuHandler*>(right_->GetMenuHandler());
    leftMenu_ = dynamic_cast<TransformationToolMenuHandler*>(left_->GetMenuHandler());
    ASSERT_NE(rightMenu_, nullptr);
    ASSERT_NE(leftMenu_, nullptr);
  }
  // The tools and the rig go before the base class tears down, because the rig was built on the
  // application's core and toolchain. Left to the destructor they would outlive that step. The two
  // menu pointers are not cleared, so nothing may use them after this.
  void TearDown() override {
    right_.reset();
    left_.reset();
    rig_.reset();
    ApplicationGLTest::TearDown();
  }
  // Opens a converted grey cube as the main or the attached project. The two use different names,
  // "cube" and "second", in the same temporary folder, so a test can have both open at once. The
  // project is handed to the core and the returned pointer is only borrowed; no test deletes it.
  VoxelProject* OpenCube(bool attached) {
    auto* project = new VoxelProject(app_.GetCore(), attached);
    project->Init();
    project->OpenProjectFile(
        testing_support::ConvertGreyCubeProject(folder_.Path(), attached ? "second" : "cube", 1).c_str(), attached,
        false);
    if (attached) {
      app_.GetCore()->SetAttachedProject(project);
      app_.GetCore()->ResetProjectSelection();
    } else {
      app_.GetCore()->SetProject(project);
    }
    return project;
  }
  // Calls the handler directly instead of going through the event manager, so only the given
  // hand's menu receives the action. What the other hand shows afterwards must come from state the
  // two share. For "enable_point_set" the argument is the mode's index as text.
  static void Act(TransformationToolMenuHandler& menu, const char* action, const std::string& argument = "",
                  bool state = false) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    event.state = state;
    menu.OnEvent(event);
  }
  // Null when the element is missing or is no radio button; the first test asserts that it is
  // there.
  static RadioButton* Radio(GUIElement& root) {
    return dynamic_cast<RadioButton*>(root.FindChild("point_set_radio_button"));
  }
  // A missing box reads as unchecked, so an expectation of false says little alone; the tests also
  // expect true of the same box after an Update.
  static bool Checked(GUIElement& root, const char* name) {
    const auto* box = dynamic_cast<const CheckBox*>(root.FindChild(name));
    return box != nullptr && box->IsChecked();
  }

  // The settings and the folder exist before SetUp runs and, being declared ahead of the rig and
  // the tools, are destroyed after them.
  testing_support::FreshSettings settings_;
  testing_support::TempFolder folder_;
  std::unique_ptr<testing_support::HeadsetRig> rig_;
  std::shared_ptr<Tool> right_;
  std::shared_ptr<Tool> left_;
  // Borrowed from right_ and left_, which have to stay alive as long as these are used.
  TransformationToolMenuHandler* rightMenu_ = nullptr;
  TransformationToolMenuHandler* leftMenu_ = nullptr;
};

// The radio has one entry with no project, two with the main one and three with the attached one
// too. The menu is loaded anew after each project is opened, and each count is read from the newly
// loaded root.
TEST_F(TransformationToolMenuGLTest, TheRadioOffersTheModesTheOpenProjectsAllow) {
  const std::unique_ptr<GUIElement> none = rightMenu_->LoadMenu();
  ASSERT_NE(none, nullptr);
  for (const char* name : {"point_set_radio_button", "project_checkbox", "transform_surfaces_only_checkbox",
                           "clear_point_set", "confirm_point_set", "reset_transformation", "save_surface_alignment"})
    EXPECT_NE(none->FindChild(name), nullptr) << name;
  ASSERT_NE(Radio(*none), nullptr);
  EXPECT_EQ(Radio(*none)->GetCount(), 1);
  OpenCube(false);
  const std::unique_ptr<GUIElement> main = rightMenu_->LoadMenu();
  EXPECT_EQ(Radio(*main)->GetCount(), 2);
  OpenCube(true);
  const std::unique_ptr<GUIElement> both = rightMenu_->LoadMenu();
  EXPECT_EQ(Radio(*both)->GetCount(), 3);
}

TEST_F(TransformationToolMenuGLTest, AModeOnOneHandTurnsTheOtherHandsOffAndSwitchesFollow) {
  OpenCube(false);
  OpenCube(true);
  // The test owns both widget trees, and the handlers' Update calls change them in place, so the
  // roots have to stay alive until the last Update.
  const std::unique_ptr<GUIElement> rightRoot = rightMenu_->LoadMenu();
  const std::unique_ptr<GUIElement> leftRoot = leftMenu_->LoadMenu();
  TransformationTool* const rightLogic = right_->GetComponent<TransformationTool>();
  TransformationTool* const leftLogic = left_->GetComponent<TransformationTool>();
  Act(*rightMenu_, "enable_point_set", "2");
  // The action above bypasses the widget, so the radio is moved to entry 2 by hand. Without this
  // it might already stand at 0 and the later check for index 0 would prove nothing.
  Radio(*rightRoot)->Select(2);
  EXPECT_EQ(rightLogic->GetPointSetMode(), TransformationTool::kProjectsPointSet);
  Act(*leftMenu_, "enable_point_set", "1");
  // The left hand's choice does not reach across at once: the right logic keeps its mode until its
  // own menu is updated.
  EXPECT_EQ(rightLogic->GetPointSetMode(), TransformationTool::kProjectsPointSet);
  rightMenu_->Update(0.02f);
  leftMenu_->Update(0.02f);
  EXPECT_EQ(rightLogic->GetPointSetMode(), TransformationTool::kNoPointSet);
  EXPECT_EQ(Radio(*rightRoot)->GetSelectedIndex(), 0);
  // The left hand, which chose last, has had its Update too and must keep its mode; otherwise each
  // hand could switch the other off.
  EXPECT_EQ(leftLogic->GetPointSetMode(), TransformationTool::kSurfacesPointSet);

  Act(*leftMenu_, "projectLock", "", true);
  // The lock is read through the core, not through a hand, so it changes with the action itself,
  // while the right hand's checkbox catches up only at its next Update.
  EXPECT_TRUE(TransformationTool::GetProjectLock(app_.GetCore()));
  EXPECT_FALSE(Checked(*rightRoot, "project_checkbox"));
  rightMenu_->Update(0.02f);
  EXPECT_TRUE(Checked(*rightRoot, "project_checkbox"));
}

// Four pairs of the attached project's points onto the main project's
// points moved by a known turn and shift: the attached project lands
// there, the main one stays, and the mode returns to none.
TEST_F(TransformationToolMenuGLTest, ConfirmingFourPairsAlignsTheAttachedProject) {
  VoxelProject* const main = OpenCube(false);
  VoxelProject* const attached = OpenCube(true);
  TransformationTool* const logic = right_->GetComponent<TransformationTool>();
  const std::unique_ptr<GUIElement> root = rightMenu_->LoadMenu();
  Act(*rightMenu_, "enable_point_set", "2");
  const NQ::VR::IControllerPtr hand = app_.GetToolchain()->GetRightController();
  // The turn of 0.2 radians about z is applied first, then the shift. The spot (0.1, 0.2, 1.3)
  // turns to about (0.058, 0.216, 1.3) and ends near (0.078, 0.186, 1.31).
  const glm::mat4 motion =
      glm::translate(glm::mat4(1.0f), glm::vec3(0.02f, -0.03f, 0.01f)) * glm::rotate(glm::mat4(1.0f), 0.2f, glm::vec3(0, 0, 1));
  // The four spots are neither on one line nor in one plane, so the pairs determine the rotation
  // as well as the shift.
  const glm::vec3 spots[] = {{0.1f, 0.2f, 1.3f}, {0.15f, 0.25f, 1.4f}, {0.05f, 0.3f, 1.35f}, {0.1f, 0.22f, 1.5f}};
  std::vector<glm::vec3> firstsInAttached;
  std::vector<glm::vec3> secondTips;
  for (const glm::vec3& spot : spots) {
    rig_->PoseHand(true, spot);
    // The frame lets the new pose take effect before the tip is read and the trigger pressed; the
    // recorded point and the one the tool takes then come from the same pose.
    rig_->Frame(0.02f);
    // Kept in the attached project's own coordinates, because its transform is what the
    // confirmation changes. Mapping the same local point back to the world afterwards shows where
    // the project has landed.
    firstsInAttached.push_back(attached->GetTransformation()->WorldToLocal(logic->GetControllerTipPosition(hand)));
    logic->OnButtonPress(hand, nullptr, NQ::VR::IController::Button::Trigger);
    logic->OnButtonUnpress(hand, nullptr, NQ::VR::IController::Button::Trigger);
    rig_->PoseHand(true, glm::vec3(motion * glm::vec4(spot, 1.0f)));
    rig_->Frame(0.02f);
    // Taken from the tip instead of computed from the spot and the motion, since the tip need not
    // coincide with the posed hand position.
    secondTips.push_back(logic->GetControllerTipPosition(hand));
    logic->OnButtonPress(hand, nullptr, NQ::VR::IController::Button::Trigger);
    logic->OnButtonUnpress(hand, nullptr, NQ::VR::IController::Button::Trigger);
  }
  // Eight clicks, two for each spot, make the four pairs.
  ASSERT_TRUE(logic->HasEnoughPairs());
  const glm::mat4 mainBefore = main->GetTransformation()->GetTransform();
  // Created just before the confirmation, so the actions it holds do not include those of the
  // set-up above.
  testing_support::GUIEventRecorder recorder(*app_.GetCore()->GetEventManager(), UINT64_MAX);
  Act(*rightMenu_, "confirm_point_set");
  const auto toggle = std::find_if(recorder.actions.begin(), recorder.actions.end(),
                                   [](const NQ::BasicEvents::GUIAction& action) { return action.action == "ToggleSelection"; });
  // Guards the dereference below: without the event, find_if returns the end iterator.
  ASSERT_NE(toggle, recorder.actions.end());
  // The event carries the index of the mode being left, the same "2" that enabled it.
  EXPECT_EQ(toggle->argument, "2");
  EXPECT_EQ(logic->GetPointSetMode(), TransformationTool::kNoPointSet);
  EXPECT_EQ(Radio(*root)->GetSelectedIndex(), 0);
  EXPECT_TRUE(attached->GetIsTransformationDirty());
  // The tips of the second placements are the first ones moved rigidly,
  // so the attached project's first points now sit on them.
  for (size_t i = 0; i < secondTips.size(); ++i) {
    const glm::vec3 landed = attached->GetTransformation()->LocalToWorld(firstsInAttached[i]);
    EXPECT_NEAR(glm::distance(landed, secondTips[i]), 0.0f, 1e-3f) << "pair " << i;
  }
  // Compared exactly, not within a tolerance: the main project's matrix must not be written with
  // even a slightly different value.
  EXPECT_EQ(main->GetTransformation()->GetTransform(), mainBefore);
}

// Mode "Surfaces": the mesh set's transform becomes the fit that carries
// the first points (on the surfaces, taken back through the set's
// transform) onto the second ones.
TEST_F(TransformationToolMenuGLTest, ConfirmingFourPairsAlignsTheSurfaces) {
  VoxelProject* const main = OpenCube(false);
  MeshSet& set = *main->GetMeshSetPtr();
  // The set starts away from identity, so a confirmation that ignored or dropped its earlier
  // transform would miss the second points.
  const glm::mat4 before = glm::translate(glm::mat4(1.0f), glm::vec3(0.1f, 0.0f, 0.0f));
  set.SetTransform(before);
  TransformationTool* const logic = right_->GetComponent<TransformationTool>();
  const std::unique_ptr<GUIElement> root = rightMenu_->LoadMenu();
  Act(*rightMenu_, "enable_point_set", "1");
  const NQ::VR::IControllerPtr hand = app_.GetToolchain()->GetRightController();
  std::vector<glm::vec3> firsts;
  std::vector<glm::vec3> seconds;
  const glm::vec3 spots[] = {{0.1f, 0.2f, 1.3f}, {0.15f, 0.25f, 1.4f}, {0.05f, 0.3f, 1.35f}, {0.1f, 0.22f, 1.5f}};
  for (const glm::vec3& spot : spots) {
    // Each spot gives a first point and a second one shifted by a fixed offset. The two lists have
    // equal length before a first point and differ by one before a second, which is how the
    // conditional below picks the list.
    for (const glm::vec3& place : {spot, spot + glm::vec3(0.03f, -0.02f, 0.01f)}) {
      rig_->PoseHand(true, place);
      rig_->Frame(0.02f);
      (firsts.size() == seconds.size() ? firsts : seconds)
          .push_back(main->GetTransformation()->WorldToLocal(logic->GetControllerTipPosition(hand)));
      logic->OnButtonPress(hand, nullptr, NQ::VR::IController::Button::Trigger);
      logic->OnButtonUnpress(hand, nullptr, NQ::VR::IController::Button::Trigger);
    }
  }
  Act(*rightMenu_, "confirm_point_set");
  EXPECT_EQ(logic->GetPointSetMode(), TransformationTool::kNoPointSet);
  // The new transform should be the fit applied after the old one, so multiplying by the old one's
  // inverse leaves the fit alone. With an old x shift of 0.1 and a fit of 0.03, the set holds 0.13
  // and this gives back 0.03.
  const glm::mat4 onto = set.GetTransform() * glm::inverse(before);
  for (size_t i = 0; i < firsts.size(); ++i)
    EXPECT_NEAR(glm::distance(glm::vec3(onto * glm::vec4(firsts[i], 1.0f)), seconds[i]), 0.0f, 1e-3f) << "pair " << i;
}

// Both projects in surfaces-only mode without a selected mesh: the
// press holds the mesh set whose surface is at the tip, and only its
// transform moves.
TEST_F(TransformationToolMenuGLTest, SurfacesOnlyHoldsTheMeshSetUnderTheTip) {
  VoxelProject* const main = OpenCube(false);
  VoxelProject* const attached = OpenCube(true);
  ASSERT_TRUE(main->GetMeshSetPtr());
  ASSERT_TRUE(attached->GetMeshSetPtr());
  TransformationTool* const logic = right_->GetComponent<TransformationTool>();
  const NQ::VR::IControllerPtr hand = app_.GetToolchain()->GetRightController();
  // Brings the tip to the hand's pose before the near cube is placed at it.
  rig_->Frame(0.02f);
  const glm::vec3 tipInAttached = attached->GetTransformation()->WorldToLocal(logic->GetControllerTipPosition(hand));
  // The base matrix leads from mesh coordinates to the project's, so its inverse gives the centre
  // at which a cube has to be built to appear at the tip. The other cube, at x = -40, is there so
  // that the main project has a surface too, but out of reach.
  const glm::mat4 toMesh = glm::inverse(attached->GetMeshSetPtr()->GetBaseMatrix());
  const std::shared_ptr<SurfaceMesh> near =
      testing_support::MakeCubeMesh("near", glm::vec3(toMesh * glm::vec4(tipInAttached, 1.0f)), 0.02f);
  const std::shared_ptr<SurfaceMesh> far = testing_support::MakeCubeMesh("far", glm::vec3(-40.0f, 0.0f, 0.0f), 0.02f);
  // Finding the surface at the tip relies on collision meshes, so one is built for each cube that
  // has none yet.
  for (const std::shared_ptr<SurfaceMesh>& mesh : {near, far})
    if (mesh->GetCollisionMesh() == nullptr) mesh->BuildCollisionMesh(false);
  attached->GetMeshSetPtr()->AddMesh(near);
  main->GetMeshSetPtr()->AddMesh(far);
  main->SetMoveMeshOnly(true);
  attached->SetMoveMeshOnly(true);
  // Three matrices that must come through the drag unchanged; the attached set's transform is the
  // one expected to move.
  const glm::mat4 mainPlacement = main->GetTransformation()->GetTransform();
  const glm::mat4 mainSet = main->GetMeshSetPtr()->GetTransform();
  const glm::mat4 attachedPlacement = attached->GetTransformation()->GetTransform();
  rig_->Press(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.02f);
  EXPECT_EQ(logic->GetGrabState(), TransformationTool::kHoldsAttached);
  // Raises the hand by 0.1 from its starting height of 0.25 while the grip is still held, so the
  // next frame has a movement to pass on.
  rig_->PoseHand(true, glm::vec3(0.1f, 0.35f, 1.4f));
  rig_->Frame(0.02f);
  EXPECT_NE(attached->GetMeshSetPtr()->GetTransform(), glm::mat4(1.0f));
  EXPECT_EQ(attached->GetTransformation()->GetTransform(), attachedPlacement);
  EXPECT_EQ(main->GetMeshSetPtr()->GetTransform(), mainSet);
  EXPECT_EQ(main->GetTransformation()->GetTransform(), mainPlacement);
}

// One complete pair and the first point of the open one: three labels
// and three points on the project's front renderer (the open pair's
// second slot shows nothing), and none of them while the tip hovers one.
TEST_F(TransformationToolMenuGLTest, TheOpenPairShowsOnlyItsFirstPoint) {
  VoxelProject* const main = OpenCube(false);
  TransformationTool* const logic = right_->GetComponent<TransformationTool>();
  const NQ::VR::IControllerPtr hand = app_.GetToolchain()->GetRightController();
  logic->SetPointSetMode(TransformationTool::kSurfacesPointSet);
  logic->StartNewPointSet();
  // Three clicks at places 0.1 apart: the first two complete a pair, the third opens the next one.
  for (const glm::vec3& spot : {glm::vec3(0.1f, 0.25f, 1.4f), glm::vec3(0.2f, 0.25f, 1.4f), glm::vec3(0.3f, 0.25f, 1.4f)}) {
    rig_->PoseHand(true, spot);
    rig_->Frame(0.02f);
    logic->OnButtonPress(hand, nullptr, NQ::VR::IController::Button::Trigger);
    logic->OnButtonUnpress(hand, nullptr, NQ::VR::IController::Button::Trigger);
  }
  EXPECT_TRUE(logic->IsWaitingForSecondPoint());
  // Well away from all three points, the nearest being 0.4 off, so that nothing is hovered in the
  // first count.
  rig_->PoseHand(true, glm::vec3(-0.3f, 0.25f, 1.4f));
  // Tells labels from points by vertex size alone. The exact float comparison works as long as the
  // renderer stores the sizes as given.
  const auto countSized = [main](float size) {
    int count = 0;
    for (const GeometryVertex& vertex : main->GetGrFront()->GetVertices()) count += vertex.size == size ? 1 : 0;
    return count;
  };
  // Emptied first so that the count covers just the vertices added by the next frame.
  main->GetGrFront()->Clear(false);
  rig_->Frame(0.02f);
  EXPECT_FALSE(logic->IsHoveringPoint());
  EXPECT_EQ(countSized(0.0012f), 3);
  EXPECT_EQ(countSized(TransformationTool::kPointSize), 3);

  // Back at the third click's place, where the open pair's first point lies. The point count drops
  // from three to two while the three labels stay.
  rig_->PoseHand(true, glm::vec3(0.3f, 0.25f, 1.4f));
  main->GetGrFront()->Clear(false);
  rig_->Frame(0.02f);
  EXPECT_TRUE(logic->IsHoveringPoint());
  EXPECT_EQ(countSized(0.0012f), 3);
  EXPECT_EQ(countSized(TransformationTool::kPointSize), 2);
}

// With surfaces, the first use moves only them and relabels the radial
// item, the second turns it back; both hands' menus are told.
TEST_F(TransformationToolMenuGLTest, SurfacesOnlyTogglesWithSurfaces) {
  VoxelProject* const main = OpenCube(false);
  // The toggle is tested with a surface present, since the project needs something that can move
  // without it.
  main->GetMeshSetPtr()->AddMesh(testing_support::MakeCubeMesh("surface", glm::vec3(0.0f), 0.5f));
  TransformationTool* const logic = right_->GetComponent<TransformationTool>();
  rig_->Frame(0.02f);
  RadialMenuComponent* const radial = GetRadialMenuComponent(right_.get());
  ASSERT_NE(radial, nullptr);
  const std::unique_ptr<GUIElement> root = rightMenu_->LoadMenu();
  Act(*rightMenu_, "transform_surfaces_only");
  EXPECT_TRUE(main->GetMoveMeshOnly());
  EXPECT_TRUE(TransformationTool::GetSurfacesOnly(app_.GetCore()));
  // The label names what the next use will do, not the current state: while only surfaces move, it
  // offers all objects.
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Right), "Transform All Objects");
  rightMenu_->Update(0.02f);
  EXPECT_TRUE(Checked(*root, "transform_surfaces_only_checkbox"));
  // The right hand's Update has already consumed its flag; the left menu has had no Update, so its
  // flag is still raised.
  EXPECT_EQ(TransformationTool::GetMenuRefreshFlags(app_.GetCore()), (std::array<bool, 2>{false, true}));
  // Called on the logic directly this time, so the way back is covered without the menu.
  logic->ToggleSurfacesOnly();
  EXPECT_FALSE(main->GetMoveMeshOnly());
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Right), "Transform Surfaces Only");
}

// The set scaled by 2 and moved: the stored vertices are the alignment
// inverse(B) · S · B of the originals (B the set's base matrix) and the
// transforms become identity; after the surfaces were reset nothing is
// written again.
TEST_F(TransformationToolMenuGLTest, SavingTheSurfaceAlignmentBakesItIntoTheStoredVertices) {
  VoxelProject* const main = OpenCube(false);
  ASSERT_TRUE(main->GetMeshSetPtr());
  MeshSet& set = *main->GetMeshSetPtr();
  const std::shared_ptr<SurfaceMesh> mesh = testing_support::MakeCubeMesh("aligned", glm::vec3(1.0f, 2.0f, 3.0f), 0.5f);
  // A second cube from the same arguments keeps the vertices as they were, because saving may
  // rewrite those of the mesh in the set.
  const std::shared_ptr<SurfaceMesh> original = testing_support::MakeCubeMesh("aligned", glm::vec3(1.0f, 2.0f, 3.0f), 0.5f);
  mesh->Upload(true);
  set.AddMesh(mesh);
  // Scales by 2 first and shifts afterwards, so the shift itself is not doubled.
  const glm::mat4 setTransform =
      glm::translate(glm::mat4(1.0f), glm::vec3(0.3f, -0.2f, 0.1f)) * glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
  set.SetTransform(setTransform);
  // The set's transform acts in project coordinates while vertices are stored in mesh coordinates,
  // hence the way there and back through the base matrix. Were that matrix identity, the point (1,
  // 2, 3) would become (2.3, 3.8, 6.1).
  const glm::mat4 alignment = glm::inverse(set.GetBaseMatrix()) * setTransform * set.GetBaseMatrix();
  const std::unique_ptr<GUIElement> root = rightMenu_->LoadMenu();
  Act(*rightMenu_, "save_surface_alignment");

  // Both transforms must be cleared once the vertices carry the alignment, or it would be applied
  // twice when the mesh is shown.
  EXPECT_EQ(set.GetTransform(), glm::mat4(1.0f));
  EXPECT_EQ(mesh->GetTransform(), glm::mat4(1.0f));
  // The geometry is read back through the project's record store, so the check covers what was
  // written and not just the mesh in memory.
  const ProjectIO::Project file = main->GetProjectFile();
  const MeshRecordStore store(file.GetDBAccessor(), file.GetPathToMeshes());
  MeshDataRecord record;
  ASSERT_TRUE(store.ReadGeometry("aligned", record));
  const bool cancel = false;
  SurfaceMesh stored(record, "aligned", cancel);
  // The loop below indexes both meshes with one counter, so a differing count has to stop the test
  // here.
  ASSERT_EQ(stored.GetVertexCount(), original->GetVertexCount());
  for (int v = 0; v < stored.GetVertexCount(); ++v) {
    // Strides count floats, and each mesh is stepped by its own, as the stored one may be laid out
    // differently; the position is the first three floats of a vertex.
    const float* before = original->GetVertices() + static_cast<size_t>(v) * original->GetStride();
    const float* after = stored.GetVertices() + static_cast<size_t>(v) * stored.GetStride();
    const glm::vec3 expected(alignment * glm::vec4(before[0], before[1], before[2], 1.0f));
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(after[axis], expected[axis], 1e-5f) << "vertex " << v;
  }

  // With the file removed, its presence after the second save would mean that the geometry was
  // written again.
  boost::filesystem::remove(store.GetGeometryPath("aligned"));
  right_->GetComponent<TransformationTool>()->ResetSurfaces();
  Act(*rightMenu_, "save_surface_alignment");
  EXPECT_FALSE(boost::filesystem::exists(store.GetGeometryPath("aligned")));
}

// Uses a fixture that starts with one tool in hand and can read and answer prompts, which the
// two-handed fixture above does not offer.
class TransformationToolPromptGLTest : public testing_support::AnnotationToolApplication {
 protected:
  void SetUp() override { StartWith("transformTool"); }
};

// The prompts ask first; their answers act on the tool the hand holds:
// the clear starts a new list, the reset (in mode "Surfaces") puts the
// surfaces back and leaves point-set mode.
TEST_F(TransformationToolPromptGLTest, ClearAndResetAskFirst) {
  TransformationTool* const logic = tool_->GetComponent<TransformationTool>();
  ASSERT_NE(logic, nullptr);
  const NQ::VR::IControllerPtr hand = app_.GetToolchain()->GetRightController();
  Act("enable_point_set", "1");
  // One click leaves a pair open, and waiting for the second point then serves as the sign of
  // whether the list still exists.
  logic->OnButtonPress(hand, nullptr, NQ::VR::IController::Button::Trigger);
  ASSERT_TRUE(logic->IsWaitingForSecondPoint());
  Act("clear_point_set");
  EXPECT_EQ(PromptText("promptTitle"), "Delete point set?");
  EXPECT_EQ(PromptText("promptLabel"), "Registration points will be lost.");
  // The first option declines and the open pair survives; the second, after asking again, confirms
  // and discards it.
  Press("promptOption1");
  EXPECT_TRUE(logic->IsWaitingForSecondPoint());
  Act("clear_point_set");
  Press("promptOption2");
  EXPECT_FALSE(logic->IsWaitingForSecondPoint());

  MeshSet& set = *project_->GetMeshSetPtr();
  const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f));
  // A transform other than identity makes both answers visible: declining must leave exactly this
  // matrix, confirming must bring back identity.
  set.SetTransform(moved);
  Act("reset_transformation");
  EXPECT_EQ(PromptText("promptTitle"), "Reset mesh transformation?");
  EXPECT_EQ(PromptText("promptLabel"), "Mesh transformations will be reset to their defaults.");
  Press("promptOption1");
  EXPECT_EQ(set.GetTransform(), moved);
  Act("reset_transformation");
  Press("promptOption2");
  EXPECT_EQ(set.GetTransform(), glm::mat4(1.0f));
  EXPECT_EQ(logic->GetPointSetMode(), TransformationTool::kNoPointSet);
}

}  // namespace
