// The cut-plane tool in a running application on Mesa: the raw-data patch
// of a converted grey cube, streamed, is the octree's slice through the
// same frame and shows the cube, its rendering leaves the framebuffer
// bindings as they were, the menu loads from the data archive with the
// project's slab range, and the blade texture loads clamped to its edges
// while a held trigger cuts and outlines the plane; the Cuts tab's rows
// and deletion, the angle offset's rounding, the slab width's correction
// and the refresh flags; the slab dial; the patch's place beside the tip
// and the snapped slice label.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "geometryrenderer/dataslicerenderer.h"
#include "geometryrenderer/geometryrenderer.h"
#include "foundation/cutplanes/cutplanemanager.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/applicationgltest.h"
#include "support/freshsettings.h"
#include "support/greycubeproject.h"
#include "support/headsetrig.h"
#include "support/recordednarration.h"
#include "support/tempfolder.h"
#include "toolchain/components/cutplanetool/cutplane.h"
#include "toolchain/components/cutplanetool/cutplanegeometry.h"
#include "toolchain/components/cutplanetool/cutplanetoolmenuhandler.h"
#include "toolchain/components/cutplanetool/cutplanetoolscene.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

// Reads one RGBA pixel at half of kPatchPixels in both directions, so the given framebuffer must
// be larger than that. It leaves the framebuffer bound for reading, so a test that checks the read
// binding has to query it before calling this.
std::array<uint8_t, 4> CentrePixel(NQ::FBO& framebuffer) {
  std::array<uint8_t, 4> rgba{};
  framebuffer.BindRead();
  glReadPixels(CutPlaneToolScene::kPatchPixels / 2, CutPlaneToolScene::kPatchPixels / 2, 1, 1, GL_RGBA,
               GL_UNSIGNED_BYTE, rgba.data());
  return rgba;
}

// The settings and folder members are constructed before SetUp runs, so both exist by the time the
// application starts and the cube is converted. The plain pointers for project, scene and menu own
// nothing and may be used only between SetUp and TearDown.
class CutPlaneToolGLTest : public testing_support::ApplicationGLTest {
 protected:
  void SetUp() override {
    ApplicationGLTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the lines below would go on with an application that did not start.
    if (HasFatalFailure()) return;
    rig_ = std::make_unique<testing_support::HeadsetRig>("HTC", app_.GetCore(), app_.GetToolchain());
    rig_->PoseHand(true, glm::vec3(0.0f, 0.25f, 1.4f));
    rig_->Start();
    project_ = new VoxelProject(app_.GetCore());
    project_->Init();
    // The converter returns the path as a temporary string, and c_str() stays valid until the end
    // of this statement. The call therefore has to stay nested and not be split through a stored
    // char pointer.
    project_->OpenProjectFile(testing_support::ConvertGreyCubeProject(folder_.Path(), "cube", 1).c_str(), false, false);
    app_.GetCore()->SetProject(project_);
    tool_ = app_.GetToolchain()->EquipTool("CutplaneTool");
    ASSERT_TRUE(tool_);
    scene_ = dynamic_cast<CutPlaneToolScene*>(tool_->GetScene());
    menu_ = dynamic_cast<CutPlaneToolMenuHandler*>(tool_->GetMenuHandler());
    // dynamic_cast gives null if the tool carries another scene or menu type. Stopping here keeps
    // the tests from dereferencing that null later.
    ASSERT_NE(scene_, nullptr);
    ASSERT_NE(menu_, nullptr);
  }
  // The tool's menu listeners leave the event manager before it goes.
  void TearDown() override {
    tool_.reset();
    // The rig was built on the application's core and toolchain, so it goes before the base class
    // takes the application down.
    rig_.reset();
    ApplicationGLTest::TearDown();
  }
  CutPlane* Logic() const { return tool_->GetComponent<CutPlane>(); }
  // Hands the action straight to the menu handler, so its effect is complete when the call returns
  // and no frame is needed. Checkbox actions use state, slider actions use value, and row actions
  // carry their index as text in argument.
  void Act(const char* action, const std::string& argument = "", bool state = false, float value = 0.0f) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    event.state = state;
    event.value = value;
    menu_->OnEvent(event);
  }
  // A label that is absent or of another type yields a text no test expects, so the comparison
  // fails readably instead of crashing. The menu must be loaded first, which is why the callers
  // hold the root returned by LoadMenu.
  std::string LabelText(const char* name) const {
    auto* label = dynamic_cast<Label*>(menu_->GetMenu()->FindChild(name));
    return label != nullptr ? label->GetText() : "<missing>";
  }

  testing_support::FreshSettings settings_;
  testing_support::TempFolder folder_;
  std::unique_ptr<testing_support::HeadsetRig> rig_;
  std::shared_ptr<Tool> tool_;
  VoxelProject* project_ = nullptr;
  CutPlaneToolScene* scene_ = nullptr;
  CutPlaneToolMenuHandler* menu_ = nullptr;
};

TEST_F(CutPlaneToolGLTest, ThePatchIsTheOctreeSliceAndTheFramebufferBindingsSurviveIt) {
  ASSERT_TRUE(testing_support::StreamProject(*project_));
  // Two different framebuffers are bound for drawing and reading. With a single one, code that
  // saved one binding and restored it to both targets would still pass.
  NQ::FBO drawTarget, readTarget;
  ASSERT_EQ(drawTarget.Init(8, 8, false, false, true, false), 0);
  ASSERT_EQ(readTarget.Init(8, 8, false, false, true, false), 0);
  drawTarget.BindDraw();
  readTarget.BindRead();
  const BoundingBox bounds = project_->GetTransformation()->GetBoundingBox();
  const glm::vec3 centre = (bounds.minimum + bounds.maximum) * 0.5f;
  // Half the length of the box's diagonal, brought to the project's current scale, so the patch
  // grows with the cube instead of having a fixed size.
  const float size = 0.5f * project_->GetTransformation()->GetScale() * glm::length(bounds.maximum - bounds.minimum);
  scene_->RenderSlicePatch(centre, glm::mat4(1.0f), size);
  // Both bindings are queried directly after the patch is drawn, because CentrePixel further down
  // binds another framebuffer for reading.
  GLint draw = 0, read = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  EXPECT_EQ(static_cast<uint32_t>(draw), drawTarget.GetId());
  EXPECT_EQ(static_cast<uint32_t>(read), readTarget.GetId());
  EXPECT_EQ(project_->GetDataSliceRenderer()->GetSliceRecordCount(), 3u);

  // The patch's centre is the slice the octree renders through the same
  // frame.
  const std::array<uint8_t, 4> patch = CentrePixel(scene_->GetPatchTarget());
  const glm::mat4 model = project_->GetTransformation()->GetCorrectedTransform();
  const glm::vec3 c(model * glm::vec4(centre, 1.0f));
  // Maps a point offset from the centre and subtracts the mapped centre, which leaves a pure
  // direction without the model's translation. That is why these vectors enter the frame below
  // with w = 0.
  const auto corner = [&](const glm::vec3& v) { return glm::vec3(model * glm::vec4(centre + size * v, 1.0f)) - c; };
  // The columns are the slice's half width, its half height along negative z, a thin depth along
  // y, and its centre. The inverse takes c to the origin and c + corner({0.5, 0, 0}) to (1, 0, 0),
  // so the edges lie at -1 and 1 and the full width is one patch size.
  const glm::mat4 frame(glm::vec4(corner({0.5f, 0, 0}), 0), glm::vec4(corner({0, 0, -0.5f}), 0),
                        glm::vec4(corner({0, 0.01f, 0}), 0), glm::vec4(c, 1));
  NQ::FBO* const slice = project_->GetOctree()->RenderSlice(glm::inverse(frame), glm::mat4(1.0f), false);
  ASSERT_NE(slice, nullptr);
  const std::array<uint8_t, 4> sliced = CentrePixel(*slice);
  // Two black pixels would compare equal without proving anything, so the slice must first show
  // some colour. Alpha is left out of the sum because it can be nonzero on an empty slice.
  ASSERT_GT(sliced[0] + sliced[1] + sliced[2], 0) << "the grey cube shows in the slice";
  EXPECT_EQ(sliced, patch);
}

TEST_F(CutPlaneToolGLTest, TheMenuLoadsFromTheArchiveWithTheProjectsSlabRange) {
  std::unique_ptr<GUIElement> root = menu_->LoadMenu();
  ASSERT_NE(root, nullptr);
  // The check inside the loop is not fatal, so one run reports every missing element by name and
  // not just the first.
  for (const char* name : {"settingsTab", "cutsTab", "slab_clipping_checkbox", "head_slab_checkbox", "slab_width_slider",
                           "slab_width_value", "show_patch_checkbox", "orthogonal_patch_checkbox", "patch_size_slider",
                           "patch_size_value", "snap_to_axis_checkbox", "cutplane_angle_offset_slider",
                           "cutplane_angle_offset_value", "check_cutMesh", "cutSWC", "show_all_checkbox",
                           "cut_list_container"})
    EXPECT_NE(root->FindChild(name), nullptr) << name;
  // The slab range is computed from the project's dimensions and voxel size, the same inputs a
  // correct slider must respect, so the test holds no fixed widths.
  const ProjectIO::Project file = project_->GetProjectFile();
  const SlabWidthRange range = SlabWidthRangeOf(file.GetProjectDimensions(), file.GetVoxelSize());
  auto* slider = dynamic_cast<Slider*>(root->FindChild("slab_width_slider"));
  ASSERT_NE(slider, nullptr);
  EXPECT_GE(slider->GetValue(), range.lowest);
  EXPECT_LE(slider->GetValue(), range.highest);
}

TEST_F(CutPlaneToolGLTest, HoldingTheTriggerCutsTheOpenedCubeAndOutlinesThePlaneWithAClampedBlade) {
  CutPlane* const logic = tool_->GetComponent<CutPlane>();
  ASSERT_NE(logic, nullptr);
  rig_->Frame(0.02f);
  logic->OnButtonPress(app_.GetToolchain()->GetRightController(), nullptr, NQ::VR::IController::Trigger);
  GeometryRenderer& front = *project_->GetGrFront();
  // Emptied after the press and before the single update, so any glow lines found below were drawn
  // by that update.
  front.Clear(false);
  // The logic is updated directly instead of through a rig frame, so its drawing can be inspected
  // before another frame touches the renderer.
  logic->Update(0.02f);
  const glm::vec4 plane = project_->GetPlaneList()[project_->GetOctree()->GetCutplaneIndex()];
  // An all-zero plane marks an unused entry in the list, as the deletion test also relies on, so a
  // nonzero value shows that the trigger placed a cut.
  EXPECT_NE(plane, glm::vec4(0.0f));
  EXPECT_FALSE(front.GetIndices(GeometryRenderer::GlowLines).empty()) << "the dashed outline of the cut";
  EXPECT_EQ(app_.GetCore()->GetGeometryRenderer()->GetTexturedTriangles().size() % 3, 0u);
  const NQ::TexturePtr blade = NQ::TextureManager::GetInstance().GetTexture("CutplaneBlades.pvr", false);
  ASSERT_TRUE(blade);
  // glGetTexParameteriv reports on the texture bound to the active unit, so the blade must stay
  // bound until both wrap modes have been read.
  blade->Bind(0);
  GLint wrapS = 0, wrapT = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
  blade->Unbind();
  EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
  EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);
}

TEST_F(CutPlaneToolGLTest, TheCutsTabListsOneRowPerPlaneAtItsIndexAndDeletingTheSelectedSelectsZero) {
  const std::unique_ptr<GUIElement> root = menu_->LoadMenu();
  OctreeDriver& octree = *project_->GetOctree();
  octree.SelectCutplaneIndex(0);
  octree.SetCutPlaneObject({1, 0, 0, 0});
  // Leaves indices 1 and 2 empty. The list must skip them, and its second row must still carry
  // plane index 3 rather than its position in the list.
  octree.SelectCutplaneIndex(3);
  octree.SetCutPlaneObject({0, 1, 0, 0});
  menu_->RefreshMenu();
  auto* list = dynamic_cast<ScrollWindow*>(menu_->GetMenu()->FindChild("cut_list_container"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetChildCount(), 2u);
  EXPECT_FLOAT_EQ(list->GetInternalLength(), 900.0f);
  // Rows are placed by their position in the list, not by plane index: plane 3 is the second row
  // and starts at 270, not at 3 * 270 = 810.
  const float tops[] = {0.0f, 270.0f};
  for (size_t i = 0; i < 2; ++i) {
    // Starts at a value that no row is expected to have, so a row without a top anchor fails the
    // comparison instead of passing as 0.
    float top = -1.0f;
    for (const GUIAnchor& anchor : list->GetChild(i)->GetAnchors())
      if (anchor.kind == kAnchorTop) top = anchor.value;
    EXPECT_FLOAT_EQ(top, tops[i]) << i;
  }
  ASSERT_NE(list->GetChild(1)->FindChild("item_root_3"), nullptr);
  EXPECT_NE(menu_->GetMenu()->FindChild("item_root_3"), nullptr);

  // Taken before the deletion, which moves the freed plane's colour to the end of the colour list.
  // Afterwards index 3 no longer tells which colour it had.
  const glm::vec4 colourThree = project_->GetCutPlaneManager()->GetColor(3);
  Act("cutsTab");
  // Plane 3 is still the selected one here, so deleting it must also move the selection, and index
  // 0 is expected to take over.
  Act("delete_cut_item", "3");
  EXPECT_EQ(project_->GetPlaneList()[3], glm::vec4(0.0f));
  EXPECT_EQ(octree.GetCutplaneIndex(), 0);
  EXPECT_EQ(project_->GetCutPlaneManager()->GetColorList().back(), colourThree);
  EXPECT_EQ(list->GetChildCount(), 1u);
  // Plane 0 is the one checked because a parser that turned "x3" into 0 would delete exactly that
  // plane.
  Act("delete_cut_item", "x3");
  Act("select_cut", "12");
  EXPECT_EQ(project_->GetPlaneList()[0], glm::vec4(1, 0, 0, 0)) << "arguments that are no index do nothing";
}

TEST_F(CutPlaneToolGLTest, TheAngleOffsetIsRoundedToWholeDegreesBeforeItIsStoredAndShown) {
  const std::unique_ptr<GUIElement> root = menu_->LoadMenu();
  struct Case {
    float value;
    float stored;
    const char* shown;
  };
  // The halves separate the rounding rules: 2.5 must become 3 and -2.5 must become -3, away from
  // zero, where truncation or rounding to even would give 2 and -2. 7.4 becoming 7 rules out
  // rounding up.
  for (const Case& c : {Case{2.5f, 3.0f, "3"}, Case{-2.5f, -3.0f, "-3"}, Case{7.4f, 7.0f, "7"}}) {
    Act("cutplane_angle_offset", "", false, c.value);
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("cutplaneAngleOffset"), c.stored) << c.value;
    EXPECT_EQ(LabelText("cutplane_angle_offset_value"), c.shown);
  }
}

// While a narration plays, the menu shows whether the narrator cut the
// meshes; otherwise this user's setting.
TEST_F(CutPlaneToolGLTest, TheCutMeshesBoxShowsTheNarratorsChoiceWhileANarrationPlays) {
  const std::unique_ptr<GUIElement> root = menu_->LoadMenu();
  Core& core = *app_.GetCore();
  // The setting is true while recording and false afterwards, so the narrator's choice and the
  // user's differ and the box reveals which of them it shows. Swapping these steps would make both
  // phases of the test agree.
  ConfigManager::SetBoolVariable("cutMesh", true);
  ASSERT_TRUE(testing_support::RecordNarration(core, "Cut", [] {}));
  ConfigManager::SetBoolVariable("cutMesh", false);
  const auto shown = [this] {
    return dynamic_cast<CheckBox*>(menu_->GetMenu()->FindChild("check_cutMesh"))->IsChecked();
  };
  ASSERT_TRUE(testing_support::ReplayNarration(core, "Cut", 0.5f));
  menu_->RefreshMenu();
  EXPECT_TRUE(shown());
  // Stopping alone is not what the test relies on: the menu is refreshed once more before the box
  // is read, and then it must fall back to the user's false.
  ASSERT_TRUE(core.GetNarrationPlayer()->StopPlaying());
  menu_->RefreshMenu();
  EXPECT_FALSE(shown());
}

TEST_F(CutPlaneToolGLTest, ARightHandChangeRaisesOnlyTheLeftFlagAndAStoredWidthOutOfRangeIsCorrected) {
  const std::unique_ptr<GUIElement> root = menu_->LoadMenu();
  CutPlaneManager& manager = *project_->GetCutPlaneManager();
  // Clears what loading and setup may have raised, so the pair read after the action shows the
  // effect of that action alone.
  manager.SetAreMenusDirty({false, false});
  Act("snap_to_axis", "", true);
  EXPECT_EQ(manager.GetAreMenusDirty(), std::make_pair(false, true));
  EXPECT_TRUE(menu_->NeedsRefresh());
  // A zero time step is enough, since the pending refresh depends on the flag and not on elapsed
  // time.
  menu_->Update(0.0f);
  EXPECT_TRUE(Logic()->GetSnapNormal()) << "the refresh hands the setting to the logic";

  const ProjectIO::Project file = project_->GetProjectFile();
  const SlabWidthRange range = SlabWidthRangeOf(file.GetProjectDimensions(), file.GetVoxelSize());
  // The refresh must write the corrected width back to the setting, not merely show it. The next
  // call then starts from the highest width, so reaching the lowest can only come from correcting
  // -5.
  ConfigManager::SetFloatVariable("slabWidthR", range.highest + 1000.0f);
  menu_->RefreshMenu();
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("slabWidthR"), range.highest);
  menu_->SetSlabWidth(-5.0f);
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("slabWidthR"), range.lowest);
  EXPECT_EQ(LabelText("slab_width_value"), SlabWidthText(range.lowest, file.GetVoxelUnit()));
}

// The dial turns only while the thumb is on the pad and slab clipping is
// on; each step changes the width by one step, the other way back.
TEST_F(CutPlaneToolGLTest, TheSlabDialStepsTheWidthOneStepAtATimeOnlyWithSlabClipping) {
  const float step = Logic()->GetSlabWidthStep();
  const ProjectIO::Project file = project_->GetProjectFile();
  const SlabWidthRange range = SlabWidthRangeOf(file.GetProjectDimensions(), file.GetVoxelSize());
  const float start = (range.lowest + range.highest) / 2.0f;
  ASSERT_GT(step, 0.0f);
  // The start is the middle of the range, so this leaves room for two steps on either side.
  // Correction at a limit can then not shorten a step and blur the comparison.
  ASSERT_GT(range.highest - start, 2.0f * step);
  ConfigManager::SetFloatVariable("slabWidthR", start);
  // Turns the stick in small arcs until the dial's step differs from the one at the start, then
  // lets go. The result is read after the release frame, so a step that is undone on release
  // counts as no turn. The inner start is a dial step and hides the outer start, which is a width.
  const auto turn = [this](float direction) {
    const int start = scene_->GetDialStep();
    float angle = 0.0f;
    // The thumb lands at angle 0 and one frame passes before any movement, so the dial has a
    // resting position to measure the turn from.
    rig_->SetStick(true, glm::vec2(1.0f, 0.0f));
    rig_->Touch(true, NQ::OpenVR::kAxis0Button);
    rig_->Frame(0.01f);
    // Bounds the wait at 400 * 0.05 = 20 radians, a little over three full turns. That is ample
    // for one step and ends the case in which the dial must not move.
    for (int frame = 0; frame < 400 && scene_->GetDialStep() == start; ++frame) {
      angle += direction * 0.05f;
      rig_->SetStick(true, glm::vec2(std::cos(angle), std::sin(angle)));
      rig_->Frame(0.01f);
    }
    rig_->Untouch(true, NQ::OpenVR::kAxis0Button);
    rig_->Frame(0.01f);
    return scene_->GetDialStep() != start;
  };
  EXPECT_FALSE(turn(1.0f)) << "no turning with plane cuts";
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("slabWidthR"), start);
  ConfigManager::SetBoolVariable("useSlabClippingR", true);
  ASSERT_TRUE(turn(1.0f));
  const float once = ConfigManager::GetFloatVariable("slabWidthR");
  // Compares the size of the change only, as the test does not fix which way round widens the
  // slab. The turn back below then has to cancel it.
  EXPECT_NEAR(std::fabs(once - start), step, 1e-4f);
  ASSERT_TRUE(turn(-1.0f));
  EXPECT_NEAR(ConfigManager::GetFloatVariable("slabWidthR"), start, 1e-4f);
}

// While cutting, the patch moves the blade's point beside the tip (left
// of a right hand, forward by half the patch and 0.02) and is queued as
// one slice; a snapped blade names its slice on a billboard.
TEST_F(CutPlaneToolGLTest, ThePatchShiftsTheCutBesideTheTipAndASnappedBladeNamesItsSlice) {
  CutPlane* const logic = Logic();
  const NQ::VR::IControllerPtr hand = app_.GetToolchain()->GetRightController();
  rig_->Frame(0.02f);
  ConfigManager::SetBoolVariable("showPatchR", true);
  // Set on the logic directly, so no menu refresh is needed for the blade to snap in the update
  // below.
  logic->SetSnapNormal(true);
  logic->OnButtonPress(hand, nullptr, NQ::VR::IController::Trigger);
  GeometryRenderer& renderer = *app_.GetCore()->GetGeometryRenderer();
  renderer.Clear(false);
  // Both queues are emptied after the press, so the slice records and the billboard counted below
  // belong to one update.
  project_->GetDataSliceRenderer()->Reset();
  logic->Update(0.02f);
  EXPECT_EQ(project_->GetDataSliceRenderer()->GetSliceRecordCount(), 3u);
  const ITransformation& transformation = *project_->GetTransformation();
  // Dividing by the fit scale makes the setting hold for a project at its fitted size: there the
  // factor is 1, and at twice that scale the patch is twice as large.
  const float size = ConfigManager::GetFloatVariable("slicePatchSizeR") * transformation.GetScale() /
                     transformation.GetFitScale();
  // The tip lies 0.07 along the controller's negative z axis, taken from the third column of its
  // orientation. The patch offset is then rotated with w = 0, so only the hand's rotation acts on
  // it.
  const glm::vec3 tip = hand->GetPosition() - 0.07f * glm::vec3(hand->GetOrientation()[2]);
  const glm::vec3 expected = tip + glm::vec3(hand->GetOrientation() * glm::vec4(PatchCentreOffset(true, size), 0.0f));
  const NQ::VRWorldTransform& world = *app_.GetCore()->GetVRWorldTransform();
  // The expected point is computed in the hand's coordinates and must pass through the world
  // transform before it can be compared with the plane's point.
  EXPECT_LT(glm::distance(logic->GetPlanePoint(), world.TransformPoint(expected)), 1e-4f);
  EXPECT_EQ(renderer.GetTextured(GeometryRenderer::Billboards).size(), 1u) << "the slice label";
}

}  // namespace
