// The mesh corrector tool in a running application with a grey-cube
// project holding two surfaces: every cell of the mode table, the radial
// items per mode, picking, splitting along the held disc, merging, the
// accept prompt and what accepting stores, deleting, the brush accept's
// edge cases, the brush dial, the wrist menu's cancel and the reset on a
// new project.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshset/surfacemesh.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/geometryvertex.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqvr/vivevr/openvrruntime.h"
#include "projectfileio/meshrecordstore.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/aheadview.h"
#include "support/cubemesh.h"
#include "support/glpixels.h"
#include "support/freshsettings.h"
#include "support/glcontext.h"
#include "support/greycubeproject.h"
#include "support/headsetrig.h"
#include "support/heldworkers.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/restoredmounts.h"
#include "support/tempfolder.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortasks.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoollogic.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoolmenuhandler.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoolscene.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/virtualdisplay.h"
#include "vqapplication.h"

namespace {

using Corrector = MeshCorrectorToolLogic;
using CorrectorTestButton = NQ::VR::IController::Button;

// Fixture that runs the whole application around the tool and then drives the logic directly. Most
// tests call Reach to get to a state, send controller buttons through Press, Release or PickWith,
// answer the prompt with Answer, and call Pump before reading results that worker tasks produce.
class MeshCorrectorToolGLTest : public testing::Test {
 protected:
  // The order matters. The GL context must be valid before Init, the rig needs the core and
  // toolchain that Init makes, and the project is open before the tool is equipped. AddSurfaces
  // comes after the tool is found because it asks logic_ for the controller's matrix. A failed
  // assertion here makes gtest skip the test body, while TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    testing_support::PrepareTestApplication(app_);
    ASSERT_EQ(app_.Init(), 0);
    rig_ = std::make_unique<testing_support::HeadsetRig>("HTC", app_.GetCore(), app_.GetToolchain());
    rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, 1.1f));
    rig_->Start();
    OpenCubeProject();
    tool_ = app_.GetToolchain()->EquipTool("MeshCorrectorTool");
    ASSERT_TRUE(tool_);
    logic_ = tool_->GetComponent<Corrector>();
    scene_ = dynamic_cast<MeshCorrectorToolScene*>(tool_->GetScene());
    handler_ = dynamic_cast<MeshCorrectorToolMenuHandler*>(tool_->GetMenuHandler());
    ASSERT_NE(logic_, nullptr);
    ASSERT_NE(scene_, nullptr);
    ASSERT_NE(handler_, nullptr);
    AddSurfaces();
    // Puts each test at the same start: split mode, nothing selected and the new mesh counter at
    // 0.
    logic_->Reset();
  }
  // The rig was given pointers to the application's core and toolchain, so it goes before Free.
  void TearDown() override {
    rig_.reset();
    app_.Free();
  }
  void OpenCubeProject() {
    auto* project = new VoxelProject(app_.GetCore());
    project->Init();
    // The counter is raised before use, so the first call converts into "cube1" and a further call
    // in the same test would get a folder name of its own.
    project->OpenProjectFile(
        testing_support::ConvertGreyCubeProject(folder_.Path(), "cube" + std::to_string(++cubes_), 1).c_str(), false,
        false);
    app_.GetCore()->SetProject(project);
    project_ = project;
  }
  // "bone.ply" around the right controller (its centre on the plane of
  // the controller's up axis) and "liver" beside it; both uploaded.
  void AddSurfaces() {
    // Column 3 of the world matrix is the controller's position. The project is moved there, so
    // the cubes are placed relative to the hand whatever pose the rig gave it.
    const glm::vec3 hand = glm::vec3(logic_->GetControllerWorldMatrix(Hand())[3]);
    project_->GetTransformation()->SetPosition(hand);
    // In mesh coordinates bone spans 2 to 6 on each axis. Liver spans 3 to 5 in x and y and 29 to
    // 31 in z, so the two boxes never touch. The sizes and bounds expected in the split and merge
    // tests follow from these numbers.
    bone_ = testing_support::MakeCubeMesh("bone.ply", glm::vec3(4.0f), 2.0f);
    liver_ = testing_support::MakeCubeMesh("liver", glm::vec3(4.0f, 4.0f, 30.0f), 1.0f);
    for (const auto& mesh : {bone_, liver_}) {
      mesh->Upload(false);
      Set().AddMesh(mesh);
    }
    PlaceSet();
  }
  NQ::VR::IControllerPtr Hand() const { return app_.GetToolchain()->GetRightController(); }
  MeshManager& Manager() const { return *project_->GetMeshManager(); }
  MeshSet& Set() const { return *project_->GetMeshSetPtr(); }
  // The trigger is the default because picks happen on its release, not on its press.
  bool Release(CorrectorTestButton button = CorrectorTestButton::Trigger) {
    return logic_->OnButtonUnpress(Hand(), nullptr, button);
  }
  bool Press(CorrectorTestButton button) { return logic_->OnButtonPress(Hand(), nullptr, button); }
  // The trigger released while `mesh` (may be null) is hovered.
  void PickWith(const std::shared_ptr<SurfaceMesh>& mesh) {
    // Sets the hover by hand in place of the pointer's ray. No frame may run between this call and
    // the release, since a tool frame sets the hovered mesh again from where the controller
    // points.
    Manager().SetHoveredMesh(mesh, true);
    Release();
  }
  // Runs the mesh work, its completions and the main-thread jobs.
  void Pump() {
    // One round waits for the workers, delivers their completions on this thread and then runs the
    // main-thread jobs. A completion or job may queue further work, which the next round picks up,
    // so a single round could return with work still waiting.
    for (int round = 0; round < 6; ++round) {
      Manager().GetTaskManager().WaitForAll();
      Manager().Update();
      TaskManager::GetInstance().Update();
    }
  }
  std::vector<std::string> MeshNames() const {
    std::vector<std::string> names;
    for (const auto& mesh : Set().GetMeshes()) names.push_back(mesh->GetName());
    // The set orders its meshes for drawing.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string PromptTitle() const {
    // An empty string means that no prompt is showing. A missing prompt root or title label gives
    // the same result, so a test that expects the title also fails when the menu could not be
    // built.
    if (!app_.GetCore()->GetVirtualDisplay()->IsViewVisible(VirtualDisplay::kPrompt)) return "";
    GUIElement* const root = app_.GetCore()->GetMenuStateMachine()->GetPromptRoot();
    const auto* const title = root != nullptr ? dynamic_cast<Label*>(root->FindChild("promptTitle")) : nullptr;
    return title != nullptr ? title->GetText() : "";
  }
  // "promptOption2" is yes and "promptOption1" is no. The answer is published under the prompt's
  // own mask, and the pumping afterwards lets the stores or removals it starts finish before the
  // test looks at them.
  void Answer(const char* option) {
    NQ::BasicEvents::GUIAction answer;
    answer.action = option;
    app_.GetCore()->GetEventManager()->Publish(answer, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
    TaskManager::GetInstance().Update();
    Pump();
  }
  // Reads the geometry back through the database and mesh folder, so it tells what is stored and
  // not what the set shows. AddSurfaces stores nothing, so a test that wants a stored source calls
  // Save first.
  bool IsStored(const std::string& name) const {
    MeshDataRecord record;
    return MeshRecordStore(Manager().GetDB(), Manager().GetMeshFolder()).ReadGeometry(name, record);
  }
  // Drives the logic from split mode with nothing selected into `state`.
  void Reach(Corrector::State state) {
    // Starting from Reset makes the steps below independent of the state the logic was in. The
    // cases that call Reach again simply reset a second time before going on.
    logic_->Reset();
    switch (state) {
      case Corrector::kSplitIdle:
        break;
      case Corrector::kSplitMeshSelected:
        PickWith(bone_);
        break;
      case Corrector::kSplitPending:
        PickWith(bone_);
        // With a mesh already picked in split mode, a release over empty space starts the split
        // along the held disc. Pump then carries it from kTaskRunning to kSplitPending.
        PickWith(nullptr);
        Pump();
        break;
      case Corrector::kTaskRunning:
        // A delete's commit ends only in its completion on this thread.
        Reach(Corrector::kDeletePending);
        logic_->AcceptChanges();
        break;
      case Corrector::kMergeIdle:
        logic_->SetMergeMode();
        break;
      case Corrector::kMergeFirstSelected:
        logic_->SetMergeMode();
        PickWith(bone_);
        break;
      case Corrector::kMergePending:
        Reach(Corrector::kMergeFirstSelected);
        PickWith(liver_);
        Pump();
        break;
      case Corrector::kDeleteIdle:
        logic_->SetDeleteMode();
        break;
      case Corrector::kDeletePending:
        logic_->SetDeleteMode();
        PickWith(bone_);
        break;
      case Corrector::kBrushIdle:
        logic_->SetBrushMode();
        break;
      case Corrector::kBrushMeshSelected:
        logic_->SetBrushMode();
        PickWith(bone_);
        break;
      default:
        break;
    }
    // A fatal assertion in a helper returns from the helper alone. The calling test is marked as
    // failed but goes on running, so later failures in it may follow from this one.
    ASSERT_EQ(logic_->GetState(), state);
  }
  // Moves the project so that bone's corner `corner` (mesh coordinates)
  // sits at the controller tip, where the brush is drawn.
  void PutCornerAtTip(const glm::vec3& corner) {
    // The first placement brings the set up to date with changes made to the transformation just
    // before, such as a new scale, so the corner is measured where it really is. The shift is the
    // tip's position minus the corner's, and the second placement makes the set take it.
    PlaceSet();
    const glm::vec3 world(Set().GetMeshModelMatrix(bone_) * glm::vec4(corner, 1.0f));
    ITransformation& transformation = *project_->GetTransformation();
    transformation.SetPosition(transformation.GetPosition() + logic_->GetControllerTipPosition(Hand()) - world);
    PlaceSet();
  }
  // The set takes the project's placement in its frame update.
  void PlaceSet() { Set().Update(nullptr, glm::vec3(0.0f), 0.0f); }
  // One frame of the tool with the trigger held, then the set's edit pass.
  void Brush() {
    // The press opens the stroke, the tool's frame applies it at the controller tip, and the set's
    // update turns it into hidden vertices, so the painted count is read after this helper.
    // Releasing the trigger ends the stroke before the next step of the test.
    ASSERT_TRUE(Press(CorrectorTestButton::Trigger));
    rig_->Frame(0.02f);
    Set().Update(nullptr, glm::vec3(0.0f), 0.02f);
    Release();
  }
  // One tool frame on an emptied renderer; the vertices it drew in
  // `colour`.
  std::vector<GeometryVertex> FrameDrawingIn(const glm::ivec4& colour) {
    GeometryRenderer& renderer = *app_.GetCore()->GetGeometryRenderer();
    // Emptying the renderer first leaves just this frame's vertices to search. The colour must
    // match exactly after conversion, which lets one drawn shape be told from another by its
    // colour.
    renderer.Clear(false);
    rig_->Frame(0.02f);
    std::vector<GeometryVertex> drawn;
    for (const GeometryVertex& vertex : renderer.GetVertices()) {
      if (vertex.color == ToGeometryColor(colour)) drawn.push_back(vertex);
    }
    return drawn;
  }
  // Moves the project so that bone sits ahead of a camera at the origin
  // looking along +y, its -y face towards the camera and filling the
  // middle half of the view, and returns the pixel at the centre of the
  // picture the set draws.
  testing_support::Rgba BoneAheadCentre() {
    PlaceSet();
    const glm::mat4 model = Set().GetMeshModelMatrix(bone_);
    const glm::vec3 centre(model * glm::vec4(4.0f, 4.0f, 4.0f, 1.0f));
    const float half = glm::distance(centre, glm::vec3(model * glm::vec4(6.0f, 4.0f, 4.0f, 1.0f)));
    ITransformation& transformation = *project_->GetTransformation();
    // Half is the distance from the cube's centre to a face, in world units. With the centre 3 x
    // half ahead, the near face lies 2 x half from the camera. A 90 degree view reaches 2 x half
    // to each side at that distance, and the face reaches 1 x half, which is the middle half of
    // the picture.
    transformation.SetPosition(transformation.GetPosition() + glm::vec3(0.0f, 3.0f * half, 0.0f) - centre);
    testing_support::AheadView view(64, 90.0f);
    Set().DrawHighlighted(view.Camera());
    Set().Update(nullptr, view.Camera().GetPosition(), 0.0f);
    view.Begin();
    Set().Render(view.Camera());
    Set().DrawHighlighted(view.Camera());
    return view.End().At(32, 32);
  }
  std::string ItemLabel(int item) const { return tool_->GetComponent<RadialMenuComponent>()->GetItemLabel(item); }

  // Members are destroyed in reverse order of declaration. The redirected folders, settings,
  // mounts, GL context, log and temporary folder therefore stand above app_ so that they outlive
  // it, while the rig and the tool below it go first.
  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  testing_support::RestoredMounts mounts_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
  testing_support::TempFolder folder_;
  vqApplication app_;
  std::unique_ptr<testing_support::HeadsetRig> rig_;
  std::shared_ptr<Tool> tool_;
  // This pointer and the three below are plain, non-owning ones that SetUp fills in. The logic,
  // scene and handler belong to the equipped tool, which tool_ keeps alive during the test.
  VoxelProject* project_ = nullptr;
  Corrector* logic_ = nullptr;
  MeshCorrectorToolScene* scene_ = nullptr;
  MeshCorrectorToolMenuHandler* handler_ = nullptr;
  std::shared_ptr<SurfaceMesh> bone_;
  std::shared_ptr<SurfaceMesh> liver_;
  int cubes_ = 0;
};

// A split names the part above the controller's plane with _p and the part below it with _n, and a
// merge uses _m. These derived names are what the later tests look up in the set and in the store.
TEST_F(MeshCorrectorToolGLTest, NewMeshNamesTakeTheSuffixBeforeTheExtension) {
  EXPECT_EQ(MeshCorrectorTasks::DerivedMeshName("bone.ply", "_p"), "bone_p.ply");
  EXPECT_EQ(MeshCorrectorTasks::DerivedMeshName("bone.ply", "_n"), "bone_n.ply");
  EXPECT_EQ(MeshCorrectorTasks::DerivedMeshName("bone.ply", "_m"), "bone_m.ply");
  // Without an extension the suffix goes at the end of the name.
  EXPECT_EQ(MeshCorrectorTasks::DerivedMeshName("liver", "_p"), "liver_p");
}

// What each mode operation leaves in each state: the state, and whether
// the selection and the pending new meshes survive.
TEST_F(MeshCorrectorToolGLTest, EveryCellOfTheModeTable) {
  using S = Corrector::State;
  struct Cell {
    S to;
    bool keepsSelection;
  };
  // Rows follow the order of the State enumeration and columns the order of the modes array below.
  // For example, in the kMergeFirstSelected row the merge column keeps the state and its
  // selection, while split goes to kSplitIdle with nothing selected. A new state needs its row at
  // the matching place, because a missing last row would compile and be filled with zeros.
  const Cell table[Corrector::kStateCount][4] = {
      {{S::kSplitIdle, false}, {S::kMergeIdle, false}, {S::kDeleteIdle, false}, {S::kBrushIdle, false}},
      {{S::kSplitMeshSelected, true}, {S::kMergeIdle, false}, {S::kDeleteIdle, false}, {S::kBrushIdle, false}},
      {{S::kSplitPending, true}, {S::kMergeIdle, false}, {S::kDeleteIdle, false}, {S::kBrushIdle, false}},
      {{S::kTaskRunning, true}, {S::kTaskRunning, true}, {S::kTaskRunning, true}, {S::kTaskRunning, true}},
      {{S::kSplitIdle, false}, {S::kMergeIdle, false}, {S::kDeleteIdle, false}, {S::kBrushIdle, false}},
      {{S::kSplitIdle, false}, {S::kMergeFirstSelected, true}, {S::kDeleteIdle, false}, {S::kBrushIdle, false}},
      {{S::kSplitIdle, false}, {S::kMergePending, true}, {S::kDeleteIdle, false}, {S::kBrushIdle, false}},
      {{S::kSplitIdle, false}, {S::kMergeIdle, false}, {S::kDeleteIdle, false}, {S::kBrushIdle, false}},
      {{S::kSplitIdle, false}, {S::kMergeIdle, false}, {S::kDeletePending, true}, {S::kBrushIdle, false}},
      {{S::kSplitIdle, false}, {S::kMergeIdle, false}, {S::kDeleteIdle, false}, {S::kBrushIdle, true}},
      {{S::kSplitIdle, false}, {S::kMergeIdle, false}, {S::kDeleteIdle, false}, {S::kBrushMeshSelected, true}}};
  void (Corrector::*const modes[4])() = {&Corrector::SetSplitMode, &Corrector::SetMergeMode,
                                         &Corrector::SetDeleteMode, &Corrector::SetBrushMode};
  const char* const modeNames[4] = {"split", "merge", "delete", "brush"};
  for (int from = 0; from < Corrector::kStateCount; ++from) {
    for (int mode = 0; mode < 4; ++mode) {
      const std::string cell = std::to_string(from) + " " + modeNames[mode];
      Reach(static_cast<S>(from));
      // Both counts are taken after Reach and before the mode call. A pending split has already
      // put its two parts in the set, so the count there is 4 and not 2.
      const size_t selected = logic_->GetSelectedMeshes().size();
      const size_t meshes = Set().GetMeshes().size();
      std::invoke(modes[mode], *logic_);
      EXPECT_EQ(logic_->GetState(), table[from][mode].to) << cell;
      EXPECT_EQ(logic_->GetSelectedMeshes().size(), table[from][mode].keepsSelection ? selected : 0u) << cell;
      const bool pending = from == S::kSplitPending || from == S::kMergePending;
      // Leaving a pending state for another mode throws the new meshes away, so the set is back to
      // its two sources. Choosing the mode the logic is already in keeps them, and the count must
      // not change.
      const bool discarded = pending && !table[from][mode].keepsSelection;
      EXPECT_EQ(Set().GetMeshes().size(), discarded ? 2u : meshes) << cell;
      if (discarded) {
        for (const auto& mesh : {bone_, liver_}) EXPECT_TRUE(mesh->IsVisible()) << cell << ": the source shows again";
      }
      // Clears up for the next cell. Pump comes first so that a delete still running is finished
      // before the reset. New meshes left by a kept pending state are then removed, and both
      // sources are shown again because a split hides its source.
      Pump();
      logic_->Reset();
      Set().RemoveNewMeshes();
      for (const auto& mesh : {bone_, liver_}) mesh->SetVisible(true);
      if (from == S::kTaskRunning) {
        // The delete commit removed bone; put it back for the next cell.
        bone_->SetVisible(true);
        Set().AddMesh(bone_);
      }
    }
  }
}

TEST_F(MeshCorrectorToolGLTest, DiscardingModeChangesAreRefusedWhileMeshWorkIsPending) {
  for (Corrector::State pending : {Corrector::kSplitPending, Corrector::kMergePending}) {
    Reach(pending);
    const size_t meshes = Set().GetMeshes().size();
    // Raises the manager's count of mesh work by hand to stand for a running store, without
    // starting one. The matching -1 below must bring it back, or the final reject would be refused
    // as well.
    Manager().AddMeshIOProgress(1);
    logic_->SetDeleteMode();
    logic_->SetBrushMode();
    logic_->RejectChanges();
    logic_->AcceptChanges();
    // All four calls were refused: a pending split still has its state and its four meshes. Once
    // the count is back, the same reject is taken and leaves 2.
    EXPECT_EQ(logic_->GetState(), pending);
    EXPECT_EQ(Set().GetMeshes().size(), meshes);
    Manager().AddMeshIOProgress(-1);
    logic_->RejectChanges();
    EXPECT_EQ(Set().GetMeshes().size(), 2u) << pending;
  }
}

TEST_F(MeshCorrectorToolGLTest, TheRadialMenuNamesTheOtherModes) {
  struct Case {
    void (Corrector::*mode)();
    const char* items[4];
  };
  // The logic starts in split mode, so without this line the first case would choose the mode that
  // is already active instead of making a change.
  logic_->SetBrushMode();
  // Item 0 is Reset in each mode and the others name modes to change to. Brush mode differs: its
  // item 1 saves the edits in place of offering the brush.
  for (const Case& c : {Case{&Corrector::SetSplitMode, {"Reset", "Brush Mode", "Delete Mode", "Merge Mode"}},
                        Case{&Corrector::SetMergeMode, {"Reset", "Brush Mode", "Split Mode", "Delete Mode"}},
                        Case{&Corrector::SetDeleteMode, {"Reset", "Brush Mode", "Merge Mode", "Split Mode"}},
                        Case{&Corrector::SetBrushMode, {"Reset", "Save Changes", "Merge Mode", "Split Mode"}}}) {
    std::invoke(c.mode, *logic_);
    for (int item = 0; item < 4; ++item) EXPECT_EQ(ItemLabel(item), c.items[item]) << c.items[1] << " " << item;
  }
}

TEST_F(MeshCorrectorToolGLTest, PicksFollowTheHoveredMeshAndIgnoreEmptySpaceAndTheSameMeshTwice) {
  PickWith(nullptr);
  EXPECT_EQ(logic_->GetState(), Corrector::kSplitIdle);
  EXPECT_TRUE(logic_->GetSelectedMeshes().empty());
  // The pointer hovers the mesh the controller's ray hits first.
  rig_->Frame(0.02f);
  // The pointer finds bone with no further aiming because AddSurfaces placed that cube around the
  // hand.
  EXPECT_EQ(Manager().GetHoveredMesh(true), bone_);
  Release();
  EXPECT_EQ(logic_->GetState(), Corrector::kSplitMeshSelected);
  rig_->Frame(0.02f);
  EXPECT_TRUE(bone_->IsHighlighted());

  logic_->SetMergeMode();
  PickWith(liver_);
  ASSERT_EQ(logic_->GetState(), Corrector::kMergeFirstSelected);
  // Merging needs two different meshes. A second pick of the first one and a pick of nothing both
  // leave the single selection as it is, and the log shows that no task was queued.
  PickWith(liver_);
  PickWith(nullptr);
  EXPECT_EQ(logic_->GetState(), Corrector::kMergeFirstSelected);
  EXPECT_EQ(logic_->GetSelectedMeshes().size(), 1u);
  EXPECT_FALSE(log_.Contains("merging task"));
}

TEST_F(MeshCorrectorToolGLTest, ASplitShowsTwoPartsAndYesStoresThemWithTheSourceDropped) {
  // Stores the source first, so that its absence after the yes shows that accepting removed it.
  ASSERT_TRUE(bone_->Save(Manager().GetDB(), Manager().GetMeshFolder(), glm::vec3(200.0f), glm::mat4(1.0f)));
  ASSERT_TRUE(IsStored("bone.ply"));
  PickWith(bone_);
  PickWith(nullptr);
  // Either state is accepted because the test does not fix how far the split has got before Pump.
  // The log line that follows shows that both part tasks were queued.
  EXPECT_EQ(logic_->GetState() == Corrector::kTaskRunning || logic_->GetState() == Corrector::kSplitPending, true);
  EXPECT_TRUE(Manager().IsBusy()) << "from the start";
  EXPECT_TRUE(log_.Contains("2 mesh splitting tasks have been pushed to queue."));
  Pump();
  ASSERT_EQ(logic_->GetState(), Corrector::kSplitPending);
  EXPECT_TRUE(log_.Contains("mesh splitting tasks done."));
  EXPECT_FALSE(Manager().IsBusy()) << "while the prompt waits";
  EXPECT_EQ(MeshNames(), (std::vector<std::string>{"bone.ply", "bone_n.ply", "bone_p.ply", "liver"}));
  EXPECT_FALSE(bone_->IsVisible());
  EXPECT_EQ(PromptTitle(), "Accept changes?");
  const auto positive = Set().FindMeshByName("bone_p.ply");
  const auto negative = Set().FindMeshByName("bone_n.ply");
  ASSERT_TRUE(positive && negative);
  glm::vec3 min, max;
  positive->GetBoundingBox(min, max);
  // Bone spans 2 to 6 in y and is cut at 4, so the upper part starts at 4 and the lower one ends
  // there. The margin of 1e-3 allows for rounding in the cut vertices.
  EXPECT_GT(min.y, 4.0f - 1e-3f) << "the part above the controller's plane";
  negative->GetBoundingBox(min, max);
  EXPECT_LT(max.y, 4.0f + 1e-3f);

  Answer("promptOption2");
  EXPECT_EQ(logic_->GetState(), Corrector::kSplitIdle);
  EXPECT_EQ(MeshNames(), (std::vector<std::string>{"bone_n.ply", "bone_p.ply", "liver"}));
  // The accepted parts no longer count as new, so a later removal of new meshes has no claim on
  // them.
  EXPECT_EQ(Set().GetNewMeshCount(), 0u);
  EXPECT_TRUE(IsStored("bone_p.ply"));
  EXPECT_TRUE(IsStored("bone_n.ply"));
  EXPECT_FALSE(IsStored("bone.ply"));
  EXPECT_FALSE(Manager().IsBusy());
}

// The source's stored entries may go only once both parts are stored; otherwise a failed write
// would lose the surface altogether. The logic still returns to kSplitIdle after the failure, and
// the log tells that the entries were kept.
TEST_F(MeshCorrectorToolGLTest, AFailedStoreKeepsTheSourceStored) {
  ASSERT_TRUE(bone_->Save(Manager().GetDB(), Manager().GetMeshFolder(), glm::vec3(200.0f), glm::mat4(1.0f)));
  Reach(Corrector::kSplitPending);
  // The parts' files cannot be written: folders stand where they go.
  const MeshRecordStore store(Manager().GetDB(), Manager().GetMeshFolder());
  for (const char* part : {"bone_p.ply", "bone_n.ply"}) boost::filesystem::create_directories(store.GetGeometryPath(part));
  Answer("promptOption2");
  EXPECT_EQ(logic_->GetState(), Corrector::kSplitIdle);
  EXPECT_TRUE(log_.Contains("stay stored"));
  EXPECT_TRUE(IsStored("bone.ply")) << "the source's entries survive a failed store";
}

// The answer no is driven here. Leaving for another mode is checked by the kSplitPending row in
// EveryCellOfTheModeTable.
TEST_F(MeshCorrectorToolGLTest, NoOrAnotherModeRemovesTheSplitPartsAndShowsTheSourceAgain) {
  Reach(Corrector::kSplitPending);
  Answer("promptOption1");
  EXPECT_EQ(logic_->GetState(), Corrector::kSplitIdle);
  EXPECT_EQ(MeshNames(), (std::vector<std::string>{"bone.ply", "liver"}));
  EXPECT_TRUE(bone_->IsVisible());
  EXPECT_FALSE(bone_->IsHighlighted());
}

TEST_F(MeshCorrectorToolGLTest, APlaneMissingTheMeshReturnsToTheSelectionWithoutAPrompt) {
  PickWith(liver_);
  // The controller well above both surfaces: its plane misses them.
  rig_->PoseHand(true, glm::vec3(0.3f, 5.0f, 1.1f));
  // The frame runs with the new pose before the split is asked for. It also moves the hover, which
  // does not matter because PickWith sets it again.
  rig_->Frame(0.02f);
  PickWith(nullptr);
  Pump();
  // A cut that yields no two parts has nothing to accept, so the logic goes back to the picked
  // mesh and not to kSplitPending. Liver stays selected and the plane can be aimed again.
  EXPECT_EQ(logic_->GetState(), Corrector::kSplitMeshSelected);
  EXPECT_TRUE(log_.Contains("mesh splitting tasks done."));
  EXPECT_EQ(PromptTitle(), "");
  EXPECT_EQ(MeshNames(), (std::vector<std::string>{"bone.ply", "liver"}));
  EXPECT_FALSE(Manager().IsBusy());
}

TEST_F(MeshCorrectorToolGLTest, TwoSplitsWithoutResetTakeSuccessiveColours) {
  Reach(Corrector::kSplitPending);
  Answer("promptOption2");
  // Each split takes two numbers from the counter, one for each part. Accepting does not set it
  // back, so the second split continues from 2 to 4 and its parts differ in colour from the first
  // two. Reset returns it to 0.
  EXPECT_EQ(logic_->GetNewMeshCounter(), 2);
  PickWith(Set().FindMeshByName("bone_p.ply"));
  PickWith(nullptr);
  Pump();
  ASSERT_EQ(logic_->GetState(), Corrector::kSplitPending);
  EXPECT_EQ(logic_->GetNewMeshCounter(), 4);
  logic_->Reset();
  EXPECT_EQ(logic_->GetNewMeshCounter(), 0);
}

TEST_F(MeshCorrectorToolGLTest, AMergeJoinsTheTwoPicksAndYesReplacesThem) {
  logic_->SetMergeMode();
  PickWith(bone_);
  PickWith(liver_);
  EXPECT_TRUE(log_.Contains("1 mesh merging task has been pushed to queue."));
  Pump();
  ASSERT_EQ(logic_->GetState(), Corrector::kMergePending);
  EXPECT_EQ(PromptTitle(), "Accept changes?");
  const auto merged = Set().FindMeshByName("bone_m.ply");
  ASSERT_TRUE(merged);
  // Each cube has 4 vertices for each of its 6 faces, which is 24, and 12 triangles, which is 36
  // indices. The merge appends one to the other without joining points, giving 48 and 72.
  EXPECT_EQ(merged->GetVertexCount(), 48);
  EXPECT_EQ(merged->GetIndexCount(), 72);
  glm::vec3 min, max;
  merged->GetBoundingBox(min, max);
  // The union of both boxes: bone gives the minimum of 2 and the maximum of 6 in x and y, and
  // liver gives the maximum of 31 in z. The result is named after the first pick.
  EXPECT_EQ(min, glm::vec3(2.0f));
  EXPECT_EQ(max, glm::vec3(6.0f, 6.0f, 31.0f));
  rig_->Frame(0.02f);
  EXPECT_TRUE(bone_->IsHighlighted() && liver_->IsHighlighted());
  Answer("promptOption2");
  EXPECT_EQ(logic_->GetState(), Corrector::kMergeIdle);
  EXPECT_EQ(MeshNames(), std::vector<std::string>{"bone_m.ply"});
  EXPECT_TRUE(IsStored("bone_m.ply"));
}

TEST_F(MeshCorrectorToolGLTest, DeleteAsksAtOnceAndNoKeepsTheMesh) {
  Reach(Corrector::kDeletePending);
  // Nothing has been pumped since the pick. A delete has no new mesh to compute, so the prompt
  // comes up directly and the worker tasks start with the answer yes.
  EXPECT_EQ(PromptTitle(), "Accept changes?");
  Answer("promptOption1");
  EXPECT_EQ(logic_->GetState(), Corrector::kDeleteIdle);
  EXPECT_FALSE(bone_->IsHighlighted());
  EXPECT_EQ(MeshNames().size(), 2u);
  PickWith(bone_);
  Answer("promptOption2");
  EXPECT_EQ(logic_->GetState(), Corrector::kDeleteIdle);
  EXPECT_EQ(MeshNames(), std::vector<std::string>{"liver"});
}

TEST_F(MeshCorrectorToolGLTest, BrushButtonsAndAnAcceptWithNothingHiddenStoresNothing) {
  Reach(Corrector::kBrushMeshSelected);
  EXPECT_TRUE(Press(CorrectorTestButton::Trigger));
  EXPECT_TRUE(logic_->IsBrushStrokeActive());
  // The grip works while it is held: pressing it switches the brush to restoring, and releasing it
  // returns to erasing. The release also ends the stroke that the trigger began.
  EXPECT_TRUE(Press(CorrectorTestButton::Grip));
  EXPECT_FALSE(logic_->IsBrushErasing());
  EXPECT_TRUE(Release(CorrectorTestButton::Grip));
  EXPECT_TRUE(logic_->IsBrushErasing());
  EXPECT_FALSE(logic_->IsBrushStrokeActive());
  // No frame ran during the stroke, so no vertex was hidden. Accepting then just leaves the mesh,
  // without starting a task or writing an entry.
  logic_->AcceptChanges();
  EXPECT_EQ(logic_->GetState(), Corrector::kBrushIdle);
  EXPECT_FALSE(Manager().IsBusy());
  EXPECT_FALSE(IsStored("bone.ply"));
}

TEST_F(MeshCorrectorToolGLTest, TheWristCancelClearsTheSelectionAndWaitsForARunningTask) {
  Reach(Corrector::kMergeFirstSelected);
  NQ::BasicEvents::GUIAction cancel;
  cancel.action = "wrist_selection_action";
  handler_->OnEvent(cancel);
  // The cancel drops the picks but stays in merge mode, unlike Reset, which goes back to split
  // mode.
  EXPECT_EQ(logic_->GetState(), Corrector::kMergeIdle);
  EXPECT_TRUE(logic_->GetSelectedMeshes().empty());
  // A split in progress (the workers held until the cancel is given):
  // the cancel is applied once the task and its new meshes have ended.
  std::promise<void> hold;
  std::shared_future<void> held = hold.get_future().share();
  // The workers must be held before the second pick queues the split. Otherwise the tasks could
  // finish first and the cancel would not meet a running one.
  testing_support::HoldEveryWorker(Manager().GetTaskManager(), held);
  logic_->SetSplitMode();
  PickWith(bone_);
  PickWith(nullptr);
  ASSERT_EQ(logic_->GetState(), Corrector::kTaskRunning);
  handler_->OnEvent(cancel);
  // Must come before Pump, which waits for all tasks and would never return while the workers are
  // held.
  hold.set_value();
  Pump();
  rig_->Frame(0.02f);
  EXPECT_EQ(logic_->GetState(), Corrector::kSplitIdle);
  EXPECT_EQ(MeshNames(), (std::vector<std::string>{"bone.ply", "liver"}));
  EXPECT_TRUE(bone_->IsVisible());
  cancel.action = "mesh_bounded_slice";
  cancel.state = true;
  handler_->OnEvent(cancel);
  // Checked before the unknown action is sent, because that one writes the very text that must be
  // absent here.
  EXPECT_FALSE(log_.Contains("Unexpected event"));
  cancel.action = "something_else";
  handler_->OnEvent(cancel);
  EXPECT_TRUE(log_.Contains("Unexpected event something_else"));
}

TEST_F(MeshCorrectorToolGLTest, ANewProjectResetsTheLogic) {
  Reach(Corrector::kBrushMeshSelected);
  // A new project resets the logic completely, out of brush mode and into kSplitIdle, since the
  // picked mesh belongs to the project before it.
  handler_->ReloadProjectDependentMenu();
  EXPECT_EQ(logic_->GetState(), Corrector::kSplitIdle);
  EXPECT_TRUE(logic_->GetSelectedMeshes().empty());
}

TEST_F(MeshCorrectorToolGLTest, TheBrushDialStartsAtStep25AndWrapsRound) {
  for (int frame = 0; frame < 16; ++frame) rig_->Frame(0.02f);
  EXPECT_EQ(scene_->GetDials().activeIndex, 1);
  EXPECT_EQ(scene_->GetDials().currentStep[1], 25);
  // The radii checked in this test fit 0.0008 a step: step 0 gives 0.0008 and step 25 gives 0.0008
  // + 25 x 0.0008 = 0.0208. The logic must report the same radius as the scene that owns the dial.
  EXPECT_FLOAT_EQ(scene_->GetBrushRadius(), 0.0208f);
  EXPECT_FLOAT_EQ(logic_->GetBrushRadius(), 0.0208f);
  // A tap shorter than 0.3 s.
  rig_->SetStick(true, glm::vec2(0.9f, 0.0f));
  rig_->Touch(true, NQ::OpenVR::kAxis0Button);
  // Ten frames of 0.02 s make 0.2 s. The finger moves 2.7 radians in that time, yet the dial must
  // stay where it is because the touch ended too early to engage it.
  for (int frame = 0; frame < 10; ++frame) {
    rig_->SetStick(true, glm::vec2(std::cos(0.3f * frame), std::sin(0.3f * frame)) * 0.9f);
    rig_->Frame(0.02f);
  }
  rig_->Untouch(true, NQ::OpenVR::kAxis0Button);
  rig_->Frame(0.02f);
  EXPECT_EQ(scene_->GetDials().currentStep[1], 25);
  // One full finger circle after the dial engaged: about 0.4 x 2 pi.
  rig_->SetStick(true, glm::vec2(0.9f, 0.0f));
  rig_->Touch(true, NQ::OpenVR::kAxis0Button);
  // Twenty frames make 0.4 s with the finger at rest, long enough to engage the dial without
  // turning it. The starting step is read after that.
  for (int frame = 0; frame < 20; ++frame) rig_->Frame(0.02f);
  const int before = scene_->GetDials().currentStep[1];
  for (int frame = 1; frame <= 64; ++frame) {
    const float a = 2.0f * 3.14159265f * float(frame) / 64.0f;
    rig_->SetStick(true, glm::vec2(std::cos(a), std::sin(a)) * 0.9f);
    rig_->Frame(0.02f);
  }
  // The dial wraps at 50 steps, so the difference is brought into 0 to 49. Going from 35 to 5
  // gives -30, which C++ leaves negative after %, and adding 50 makes it 20. One finger circle
  // turns the dial by about 0.4 of its round, or 20 steps, and the bounds allow 2 either way.
  const int turned = ((scene_->GetDials().currentStep[1] - before) % 50 + 50) % 50;
  EXPECT_GE(turned, 18);
  EXPECT_LE(turned, 22);
  // Further round until the dial passes step 49.
  for (int frame = 65; frame < 64 * 6; ++frame) {
    const float a = 2.0f * 3.14159265f * float(frame) / 64.0f;
    rig_->SetStick(true, glm::vec2(std::cos(a), std::sin(a)) * 0.9f);
    rig_->Frame(0.02f);
    if (scene_->GetDials().currentStep[1] == 0) break;
  }
  EXPECT_EQ(scene_->GetDials().currentStep[1], 0);
  EXPECT_FLOAT_EQ(scene_->GetBrushRadius(), 0.0008f);
}

TEST_F(MeshCorrectorToolGLTest, SavedBrushEditsLeaveNoVertexInsideTheBrush) {
  Reach(Corrector::kBrushMeshSelected);
  const glm::vec3 corner(6.0f);
  // The triangles that use a vertex at the corner.
  int cornerTriangles = 0;
  // Counted from the index buffer and not assumed, because it depends on how each face is split: a
  // face's diagonal may meet the corner, and then both of its triangles use it, or miss it, and
  // then one does.
  for (int t = 0; t < bone_->GetIndexCount(); t += 3) {
    bool uses = false;
    for (int k = 0; k < 3; ++k) {
      // The mesh made by MakeCubeMesh has four floats to a vertex, with the position in the first
      // three. Exact comparison works because 6.0 is represented without rounding.
      const float* vertex = bone_->GetVertices() + size_t(bone_->GetIndices16()[t + k]) * 4;
      uses = uses || glm::vec3(vertex[0], vertex[1], vertex[2]) == corner;
    }
    cornerTriangles += uses;
  }
  PutCornerAtTip(corner);
  Brush();
  // The three faces meeting at the corner each have a vertex there.
  ASSERT_EQ(bone_->GetPaintedVertexCount(), 3u);
  // The edit is written by a task, so the manager is busy at once, and the stored record is
  // complete only after Pump.
  logic_->AcceptChanges();
  EXPECT_TRUE(Manager().IsBusy());
  Pump();
  EXPECT_EQ(logic_->GetState(), Corrector::kBrushIdle);
  EXPECT_FALSE(Manager().IsBusy());
  MeshDataRecord record;
  ASSERT_TRUE(MeshRecordStore(Manager().GetDB(), Manager().GetMeshFolder()).ReadGeometry("bone.ply", record));
  const bool cancel = false;
  SurfaceMesh stored(record, "bone.ply", cancel);
  // Of the 24 vertices, the 3 at the corner are gone, which leaves 21. The mesh is rebuilt from
  // the stored record, so this checks what would be loaded again and not the copy in memory.
  ASSERT_EQ(stored.GetVertexCount(), 21);
  for (int v = 0; v < stored.GetVertexCount(); ++v) {
    const float* vertex = stored.GetVertices() + size_t(v) * stored.GetStride();
    EXPECT_NE(glm::vec3(vertex[0], vertex[1], vertex[2]), corner) << v;
  }
  EXPECT_EQ(stored.GetIndexCount(), 36 - 3 * cornerTriangles) << "the triangles using a removed vertex go too";
}

TEST_F(MeshCorrectorToolGLTest, BrushingAwayEveryVertexDiscardsTheEditOnSave) {
  Reach(Corrector::kBrushMeshSelected);
  // The whole cube within the brush: a project of a thousandth of a metre
  // per voxel.
  project_->GetTransformation()->SetScale(project_->GetTransformation()->GetScale() * 0.0005f);
  PutCornerAtTip(glm::vec3(4.0f));
  Brush();
  ASSERT_EQ(bone_->GetPaintedVertexCount(), 24u);
  // Saving would leave a mesh without vertices, so the edit is dropped instead: the 24 hidden
  // vertices return and no task starts, which is why nothing is pumped before the checks.
  logic_->AcceptChanges();
  EXPECT_EQ(logic_->GetState(), Corrector::kBrushIdle);
  EXPECT_EQ(bone_->GetPaintedVertexCount(), 0u) << "every vertex shows again";
  EXPECT_FALSE(Manager().IsBusy());
  EXPECT_FALSE(IsStored("bone.ply"));
}

TEST_F(MeshCorrectorToolGLTest, AcceptingASplitOfATexturedMeshGivesBothPartsItsMaterial) {
  auto textured = testing_support::MakeCubeMesh("skin.obj", glm::vec3(4.0f), 2.0f);
  // The cube's vertices with texture coordinates: stride 6.
  std::vector<float> words;
  for (int v = 0; v < textured->GetVertexCount(); ++v) {
    const float* vertex = textured->GetVertices() + size_t(v) * 4;
    // The first four words are kept as they are and two texture coordinates follow. Positions from
    // 2 to 6 divided by 8 give coordinates from 0.25 to 0.75.
    words.insert(words.end(), {vertex[0], vertex[1], vertex[2], vertex[3], vertex[0] / 8.0f, vertex[1] / 8.0f});
  }
  std::vector<uint16_t> indices(textured->GetIndices16(), textured->GetIndices16() + textured->GetIndexCount());
  glm::vec3 min, max;
  textured->GetBoundingBox(min, max);
  // The vertices, indices and box were copied out above, before the mesh is prepared for its new
  // layout, and are put back below in the form with texture coordinates.
  textured->PrepareImport(textured->GetVertexCount(), textured->GetIndexCount(), false, true);
  textured->SetVertices(words, 6);
  textured->SetIndices16(indices);
  textured->SetBoundingBox(min, max);
  textured->BuildCollisionMesh(false);
  textured->Upload(false);
  // The textured cube takes bone's place, with the same centre and size, so the controller's plane
  // cuts it through the middle as well.
  Set().RemoveMesh("bone.ply");
  Set().AddMesh(textured);
  PickWith(textured);
  PickWith(nullptr);
  Pump();
  ASSERT_EQ(logic_->GetState(), Corrector::kSplitPending);
  Answer("promptOption2");
  ASSERT_EQ(logic_->GetState(), Corrector::kSplitIdle);
  for (const char* part : {"skin_p.obj", "skin_n.obj"}) {
    const auto mesh = Set().FindMeshByName(part);
    ASSERT_TRUE(mesh) << part;
    EXPECT_TRUE(mesh->HasTextureCoordinates()) << part;
    MeshDataRecord record;
    ASSERT_TRUE(MeshRecordStore(Manager().GetDB(), Manager().GetMeshFolder()).ReadGeometry(part, record)) << part;
    // A stride of 6 in the stored record shows that the texture coordinates were written with the
    // parts and not merely kept in memory.
    EXPECT_EQ(record.vertexStride, 6) << part;
  }
  EXPECT_TRUE(log_.Contains("New materials saved."));
}

// VTK reads each exported OBJ, merges coincident points and prints: the
// points, the surface area, the length of the boundary edges and the count
// of non-manifold edges.
const char* const kCorrectorPeerScript = R"PEER(
import sys, vtk
for path in sys.argv[1:]:
    reader = vtk.vtkOBJReader(); reader.SetFileName(path)
    clean = vtk.vtkCleanPolyData(); clean.SetInputConnection(reader.GetOutputPort()); clean.Update()
    mesh = clean.GetOutput()
    mass = vtk.vtkMassProperties(); mass.SetInputData(mesh); mass.Update()
    def edges(boundary):
        e = vtk.vtkFeatureEdges(); e.SetInputData(mesh); e.FeatureEdgesOff(); e.ManifoldEdgesOff()
        e.SetBoundaryEdges(boundary); e.SetNonManifoldEdges(not boundary); e.Update(); return e.GetOutput()
    loop = edges(True); length = 0.0
    for i in range(loop.GetNumberOfCells()):
        ids = loop.GetCell(i).GetPointIds(); a = loop.GetPoint(ids.GetId(0)); b = loop.GetPoint(ids.GetId(1))
        length += sum((a[k] - b[k]) ** 2 for k in range(3)) ** 0.5
    print(mesh.GetNumberOfPoints(), mass.GetSurfaceArea(), length, edges(False).GetNumberOfCells())
)PEER";

TEST_F(MeshCorrectorToolGLTest, StoredSplitPartsReadByVtkAreTheCubesTwoOpenHalves) {
  Reach(Corrector::kSplitPending);
  Answer("promptOption2");
  ASSERT_EQ(logic_->GetState(), Corrector::kSplitIdle);
  // The outputs pair with the mesh names by position, and the script prints one line for each path
  // in the order given. The loop below therefore reads the _p part first.
  const std::vector<boost::filesystem::path> outputs = {folder_.Path() / "positive.obj", folder_.Path() / "negative.obj"};
  ASSERT_TRUE(Manager().ExportMeshOBJsSync({"bone_p.ply", "bone_n.ply"}, outputs));
  std::istringstream peer(
      testing_support::Python3Output(kCorrectorPeerScript, outputs[0].string() + " " + outputs[1].string()));
  for (const char* part : {"positive", "negative"}) {
    int points = 0, nonManifold = -1;
    double area = 0.0, boundary = 0.0;
    ASSERT_TRUE(peer >> points >> area >> boundary >> nonManifold) << part;
    // The cube of side 4 cut through its middle: a face and four half
    // faces, open along a square of side 4. Points: four corners, four
    // cuts of the upright edges and four of the side faces' diagonals.
    EXPECT_EQ(points, 12) << part;
    // The uncut face gives 4 x 4 = 16 and the four half faces 4 x 2 = 8 each, so 16 + 32 = 48. The
    // cut itself is left open, which makes its square of 4 x 4 = 16 the boundary length.
    EXPECT_NEAR(area, 48.0, 1e-4) << part;
    EXPECT_NEAR(boundary, 16.0, 1e-4) << part;
    EXPECT_EQ(nonManifold, 0) << part;
  }
}

TEST_F(MeshCorrectorToolGLTest, AcceptingInASignedProjectStoresNothingButCompletes) {
  ASSERT_TRUE(bone_->Save(Manager().GetDB(), Manager().GetMeshFolder(), glm::vec3(200.0f), glm::mat4(1.0f)));
  // Injects the same database and folder again, now as those of a signed project. The source was
  // saved before that, so its entry can be seen to survive.
  Manager().InjectDB(Manager().GetDB(), Manager().GetMeshFolder(), true);
  Reach(Corrector::kSplitPending);
  Answer("promptOption2");
  EXPECT_EQ(logic_->GetState(), Corrector::kSplitIdle);
  EXPECT_FALSE(Manager().IsBusy());
  EXPECT_FALSE(IsStored("bone_p.ply"));
  EXPECT_TRUE(IsStored("bone.ply"));
  // The set still exchanges the source for its parts. Only the stored data stays as it was.
  EXPECT_EQ(MeshNames(), (std::vector<std::string>{"bone_n.ply", "bone_p.ply", "liver"})) << "shown until closed";
}

TEST_F(MeshCorrectorToolGLTest, ThePointerAndPreviewsTakeEachStatesColour) {
  // Pointing past both surfaces: a ray of 100, 0.05 ahead of the hand.
  rig_->PoseHand(true, glm::vec3(3.0f, 0.0f, 1.1f));
  std::vector<GeometryVertex> ray = FrameDrawingIn({120, 10, 10, 255});
  ASSERT_EQ(ray.size(), 2u);
  // The two vertices are the ends of the ray. It starts 0.05 ahead of the hand and ends at 100, so
  // 99.95 is drawn.
  EXPECT_NEAR(glm::distance(ray[0].position, ray[1].position), 100.0f - 0.05f, 1e-3f);
  EXPECT_FLOAT_EQ(ray[0].size, 0.002f);
  EXPECT_EQ(Manager().GetHoveredMesh(true), nullptr);
  logic_->SetMergeMode();
  // Each mode has its own pointer colour: red for split, blue for merge and yellow for delete. The
  // brush preview further down is green.
  EXPECT_EQ(FrameDrawingIn({10, 10, 120, 255}).size(), 2u);
  logic_->SetDeleteMode();
  EXPECT_EQ(FrameDrawingIn({120, 120, 10, 255}).size(), 2u);

  Reach(Corrector::kSplitMeshSelected);
  const std::vector<GeometryVertex> disc = FrameDrawingIn({50, 0, 0, 255});
  ASSERT_EQ(disc.size(), 2u);
  EXPECT_FLOAT_EQ(disc[0].size, 0.0208f) << "the dial's radius";
  EXPECT_FLOAT_EQ(disc[1].size, 0.001f);
  EXPECT_LT(glm::distance(disc[0].position, logic_->GetControllerTipPosition(Hand())), 1e-5f);
  // Once a mesh is picked in split mode the disc takes the pointer's place, so the two are not
  // drawn together.
  EXPECT_TRUE(FrameDrawingIn({120, 10, 10, 255}).empty()) << "no pointer with a mesh picked";

  Reach(Corrector::kBrushMeshSelected);
  const std::vector<GeometryVertex> brush = FrameDrawingIn({10, 120, 10, 255});
  ASSERT_EQ(brush.size(), 1u);
  EXPECT_FLOAT_EQ(brush[0].size, 0.0208f);
  // The grip stays pressed during the frame, because the darker restoring colour is shown while it
  // is held.
  Press(CorrectorTestButton::Grip);
  EXPECT_EQ(FrameDrawingIn({3, 40, 3, 255}).size(), 1u) << "restoring";
}

TEST_F(MeshCorrectorToolGLTest, ASavedBrushEditOpensAHoleTheRenderShows) {
  // Leaves bone as the one surface in the set, so the sampled pixel can come from no other mesh.
  Set().RemoveMesh("liver");
  const testing_support::Rgba before = BoneAheadCentre();
  EXPECT_GT(int(before[0]) + before[1] + before[2], 0) << "the front face";
  Reach(Corrector::kBrushMeshSelected);
  // The corner the -y, -x and -z faces share: each loses both triangles.
  PutCornerAtTip(glm::vec3(2.0f));
  Brush();
  ASSERT_EQ(bone_->GetPaintedVertexCount(), 3u);
  logic_->AcceptChanges();
  Pump();
  ASSERT_EQ(logic_->GetState(), Corrector::kBrushIdle);
  // Moves the project back in front of the camera, since PutCornerAtTip had shifted it to the
  // controller. Both pictures are thus taken from the same place, and the saved edit is what
  // differs.
  const testing_support::Rgba after = BoneAheadCentre();
  EXPECT_EQ(int(after[0]) + after[1] + after[2], 0) << "the background through the hole";
}

TEST_F(MeshCorrectorToolGLTest, TheStoredMergeReadByVtkIsBothClosedCubes) {
  Reach(Corrector::kMergePending);
  Answer("promptOption2");
  ASSERT_EQ(logic_->GetState(), Corrector::kMergeIdle);
  const boost::filesystem::path output = folder_.Path() / "merged.obj";
  ASSERT_TRUE(Manager().ExportMeshOBJsSync({"bone_m.ply"}, {output}));
  std::istringstream peer(testing_support::Python3Output(kCorrectorPeerScript, output.string()));
  // The count and the boundary start at -1 because 0 is the expected result for both, so a value
  // that was never read cannot pass.
  int points = 0, nonManifold = -1;
  double area = 0.0, boundary = -1.0;
  ASSERT_TRUE(peer >> points >> area >> boundary >> nonManifold);
  EXPECT_EQ(points, 16) << "eight corners of each cube";
  // Six faces of 16 and six of 4 make 120. The cubes do not touch, so no face is lost and all 8 +
  // 8 corners remain after VTK joins coincident points.
  EXPECT_NEAR(area, 6 * 16.0 + 6 * 4.0, 1e-4) << "sides 4 and 2";
  EXPECT_EQ(boundary, 0.0) << "closed";
  EXPECT_EQ(nonManifold, 0);
}

TEST_F(MeshCorrectorToolGLTest, TheMenuHasTheBoundedSliceToggle) {
  const std::unique_ptr<GUIElement> menu = handler_->LoadMenu();
  ASSERT_TRUE(menu);
  EXPECT_NE(menu->FindChild("mesh_bounded_slice_checkbox"), nullptr);
  EXPECT_TRUE(handler_->UsesMaskBit20()) << "the wrist menu's selection reaches the handler";
}

TEST_F(MeshCorrectorToolGLTest, ResetInBrushModeShowsTheBrushedVerticesAgain) {
  Reach(Corrector::kBrushMeshSelected);
  PutCornerAtTip(glm::vec3(6.0f));
  Brush();
  ASSERT_EQ(bone_->GetPaintedVertexCount(), 3u);
  // Rejecting in brush mode undoes the hiding in memory and drops the pick, but stays in brush
  // mode. No prompt or task is involved.
  logic_->RejectChanges();
  EXPECT_EQ(logic_->GetState(), Corrector::kBrushIdle);
  EXPECT_EQ(bone_->GetPaintedVertexCount(), 0u);
  // Strokes take effect in the set's update, so one still waiting there would hide the 3 vertices
  // again in this pass.
  Set().Update(nullptr, glm::vec3(0.0f), 0.0f);
  EXPECT_EQ(bone_->GetPaintedVertexCount(), 0u) << "the last stroke is not repeated";
  EXPECT_FALSE(IsStored("bone.ply"));
}

}  // namespace
