// The product's main roads end to end, each in one running application on
// a converted volume, through the real services and the real frame loop
// (Update and DrawAll), as a desktop user or a hand controller drives them.
// Each road saves the desktop view it ends on as a PNG in the test's
// folder and probes its pixels for what the user should see there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <sstream>
#include <span>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "audio/mp4decoder.h"
#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "capture/keyframecapturereceiver.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/narrationlibrary.h"
#include "datalibraries/volumelibrary.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/learningmodules/learningmodule.h"
#include "foundation/learningmodules/learningmodulestate.h"
#include "foundation/learningmodules/multiplechoiceexercise.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshset/surfacemesh.h"
#include "foundation/voxels/raster/raster.h"
#include "keyframes/itrack.h"
#include "keyframes/keyframemanager.h"
#include "menustates/istate.h"
#include "menustates/menustatemachine.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqvr/trackingtoengine.h"
#include "pngencoder.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/projectmeta.h"
#include "projects/itransformation.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/applicationgltest.h"
#include "support/freshsettings.h"
#include "support/greycubeproject.h"
#include "support/headsetrig.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"
#include "support/waituntil.h"
#include "swcmanager/swcmanager.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/narratortool/narratortoollogic.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolmenuhandler.h"
#include "virtualdisplay/virtualdisplay.h"

namespace product_roads {
namespace {

constexpr glm::ivec2 kPicture(160, 120);
constexpr float kFrameSeconds = 0.05f;
constexpr std::chrono::seconds kPatience(60);

glm::vec3 Colour(const Raster& picture, const glm::ivec2& pixel) {
  const uint8_t* rgb = picture.GetScanLinePtr(pixel.y) + 3 * pixel.x;
  return {rgb[0], rgb[1], rgb[2]};
}

float Luminance(const Raster& picture, const glm::ivec2& pixel) {
  return glm::dot(Colour(picture, pixel), glm::vec3(0.2126f, 0.7152f, 0.0722f));
}

// The largest change of colour between two pictures within `reach` pixels
// of `pixel` (a thin line or a small point covers few pixels).
float MostChanged(const Raster& after, const Raster& before, const glm::ivec2& pixel, int reach) {
  float most = 0.0f;
  for (int y = std::max(0, pixel.y - reach); y <= std::min(kPicture.y - 1, pixel.y + reach); ++y) {
    for (int x = std::max(0, pixel.x - reach); x <= std::min(kPicture.x - 1, pixel.x + reach); ++x)
      most = std::max(most, glm::distance(Colour(after, {x, y}), Colour(before, {x, y})));
  }
  return most;
}

class ProductRoadsGLTest : public testing_support::ApplicationGLTest {
 protected:
  void SetUp() override {
    ApplicationGLTest::SetUp();
    app_.SetScreenViewportSize({kPicture.x, kPicture.y, kPicture.x, kPicture.y});
    ConfigManager::SetBoolVariable("MSAA", false);
    ConfigManager::SetBoolVariable("FXAA", false);
  }
  void TearDown() override {
    TaskManager::GetInstance().WaitForAll();
    tool_.reset();
    app_.SetVR(nullptr);  // the rig's back end reads the rig's runtime
    rig_.reset();
    ApplicationGLTest::TearDown();
  }

  // The scripted headset's hands, polled by the application's frame, with
  // `name` equipped on the right one.
  void HoldTool(const std::string& name) {
    rig_ = std::make_unique<testing_support::HeadsetRig>("HTC", app_.GetCore(), app_.GetToolchain());
    rig_->PoseHand(true, kHand);
    rig_->Start();
    app_.SetVR(rig_->GetBackend());
    tool_ = app_.GetToolchain()->EquipTool(name);
    ASSERT_TRUE(tool_);
  }
  // The head moved so that the desktop camera, which follows it, is at
  // `eye` (looking along +y, as it starts): a first pose shows where the
  // camera stands for a head at kReferenceHead.
  void PutViewAt(const glm::vec3& eye) {
    // The head level, as the tracking space's own axes hold it.
    const glm::mat4 level = NQ::TrackingToEngine();
    rig_->Pose(testing_support::HeadsetRig::kHeadIndex, kReferenceHead, level);
    Frame();
    const glm::vec3 camera = app_.GetCore()->GetCamera()->GetPosition();
    rig_->Pose(testing_support::HeadsetRig::kHeadIndex, kReferenceHead + eye - camera, level);
    Frame();
  }
  // The view kCloseUp metres in front of `local` (of the current project)
  // once settled, kept as `name`: a point or a line millimetres across
  // spans pixels there.
  Raster CloseUpOf(const glm::vec3& local, const std::string& name) {
    const glm::vec3 world(Current()->GetTransformation()->GetCorrectedTransform() * glm::vec4(local, 1.0f));
    PutViewAt(world - glm::vec3(0.0f, kCloseUp, 0.0f));
    EXPECT_TRUE(RunUntilSettled());
    return SaveView(name);
  }
  // Whether `after` differs from `before` at `local` (of the current
  // project) and not a tube's radius beside it, along x.
  void ExpectChangedOnlyAt(const Raster& after, const Raster& before, const glm::vec3& local,
                           const std::string& what) const {
    EXPECT_GT(MostChanged(after, before, PixelOf(local), 2), 30.0f) << what;
    const glm::vec3 beside = local + TubeVoxel(glm::vec3(testing_support::kTubeRadius, 0.0f, 0.0f)) - TubeVoxel(glm::vec3(0.0f));
    EXPECT_LT(MostChanged(after, before, PixelOf(beside), 2), 10.0f) << what << ", beside it";
  }
  // The right hand moved so that its tool's tip is at `world`.
  void PutTipAt(const glm::vec3& world) {
    // Any of the tool's components reads the tip the tool uses.
    const glm::vec3 tip = tool_->GetMenuHandler()->GetControllerTipPosition(tool_->GetController());
    hand_ += world - tip;
    rig_->PoseHand(true, hand_);
    Frame();
  }
  // The held tool's trigger pressed and released once with its tip at each
  // tube voxel on the axis at `depths`.
  void PressAlongTheAxisAt(std::span<const float> depths) {
    const glm::mat4 model = Current()->GetTransformation()->GetCorrectedTransform();
    for (float depth : depths) {
      const glm::vec3 voxel = TubeVoxel({testing_support::kTubeAxisX, testing_support::kTubeAxisY, depth});
      PutTipAt(glm::vec3(model * glm::vec4(voxel, 1.0f)));
      rig_->Press(true, NQ::OpenVR::kAxis1Button);
      Frame();
      rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
      Frame();
    }
  }
  // A menu button of the held tool's panel.
  void ActOnTool(const std::string& action, const std::string& argument = "", bool state = false) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    event.state = state;
    tool_->GetMenuHandler()->OnEvent(event);
  }
  // A button of the open prompt ("promptOption2" accepts), and the jobs
  // its answer posts.
  void Answer(const std::string& option) {
    NQ::BasicEvents::GUIAction press;
    press.action = option;
    app_.GetCore()->GetEventManager()->Publish(press, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
    TaskManager::GetInstance().Update();
  }

  std::string PromptTitle() const {
    GUIElement* const prompt = app_.GetCore()->GetMenuStateMachine()->GetPromptRoot();
    const auto* const title = prompt != nullptr ? dynamic_cast<Label*>(prompt->FindChild("promptTitle")) : nullptr;
    return title != nullptr ? title->GetText() : "<no prompt>";
  }

  void Frame(float seconds = kFrameSeconds) {
    if (rig_) rig_->Frame(seconds);
    app_.Update(seconds);
    app_.DrawAll();
  }
  // Frames of kFrameSeconds for `seconds` of the application's clock.
  void FramesFor(float seconds) {
    for (float run = 0.0f; run < seconds; run += kFrameSeconds) Frame();
  }
  // Frames until the view has stayed settled for a few frames in a row.
  testing::AssertionResult RunUntilSettled() {
    int settled = 0;
    return testing_support::StepUntil(
        [&] {
          Frame();
          settled = app_.IsViewSettled() ? settled + 1 : 0;
        },
        [&] { return settled >= 3; }, kPatience, "a settled view");
  }
  // A GUI action as a menu button sends it.
  void Click(const std::string& action, const std::string& argument = "") {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    app_.GetCore()->GetEventManager()->Publish(event, MenuStateMachine::kMenuEventMask);
  }
  // The desktop view as the window shows it, kept as `name`.png.
  Raster SaveView(const std::string& name) {
    Raster picture = app_.OffScreenRender(kPicture);
    EXPECT_TRUE(picture.Valid());
    if (!picture.Valid()) return picture;
    const std::string png = EncodePng(picture.GetScanLinePtr(0), kPicture.x, kPicture.y);
    EXPECT_FALSE(png.empty());
    folder_.WriteFile(name + ".png", png);
    return picture;
  }
  // Where a point of the current project's own space (its voxel box)
  // lands in the picture, rows from the bottom as GL reads them.
  glm::ivec2 PixelOf(const glm::vec3& local) const {
    const NQ::Camera& camera = *app_.GetCore()->GetCamera();
    const glm::mat4 model = app_.GetCore()->GetCurrentProject()->GetTransformation()->GetCorrectedTransform();
    const glm::vec4 clip = camera.GetProjectionMatrix() * camera.GetViewMatrix() * model * glm::vec4(local, 1.0f);
    EXPECT_GT(clip.w, 0.0f) << "in front of the camera";
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    const glm::ivec2 pixel((ndc + 1.0f) * 0.5f * glm::vec2(kPicture));
    EXPECT_TRUE(pixel.x >= 0 && pixel.y >= 0 && pixel.x < kPicture.x && pixel.y < kPicture.y)
        << pixel.x << ", " << pixel.y;
    return glm::clamp(pixel, glm::ivec2(0), kPicture - 1);
  }
  // A voxel position of the current project, a cube of `side` voxels, in
  // its project's space.
  glm::vec3 VoxelAt(const glm::vec3& voxel, int side) const {
    const BoundingBox box = app_.GetCore()->GetCurrentProject()->GetTransformation()->GetBoundingBox();
    return box.minimum + (box.maximum - box.minimum) * voxel / static_cast<float>(side);
  }
  glm::vec3 TubeVoxel(const glm::vec3& voxel) const { return VoxelAt(voxel, testing_support::kTubeSide); }
  VoxelProject* Current() const { return app_.GetCore()->GetCurrentProject(); }
  // The tube of the tube project bright in `view` where its axis' middle
  // projects, the dark volume beside it dark.
  void ExpectTubeShown(const Raster& view) const {
    const float depth = testing_support::kTubeSide * 0.5f;
    const float tube =
        Luminance(view, PixelOf(TubeVoxel({testing_support::kTubeAxisX, testing_support::kTubeAxisY, depth})));
    const float dark = Luminance(view, PixelOf(TubeVoxel({26.0f, 5.0f, depth})));
    EXPECT_GT(tube, 60.0f) << "the tube against " << dark;
    EXPECT_GT(tube, 2.0f * dark + 20.0f) << "the tube " << tube;
  }

  static constexpr glm::vec3 kHand{0.3f, 0.0f, 1.1f};
  static constexpr float kCloseUp = 0.2f;
  static constexpr glm::vec3 kReferenceHead{0.0f, 0.0f, 1.6f};

  testing_support::FreshSettings settings_;
  testing_support::TempFolder folder_;
  std::unique_ptr<testing_support::HeadsetRig> rig_;
  std::shared_ptr<Tool> tool_;
  glm::vec3 hand_ = kHand;
};

// The user picks the project in the main menu's list: it opens in a later
// frame into the viewer, and the bright tube shows where it projects while
// the dark volume around it stays dark.
TEST_F(ProductRoadsGLTest, AProjectPickedInTheMainMenuOpensAndShowsItsVolume) {
  VolumeLibrary::LibraryEntry entry;
  entry.name = "Tube";
  entry.path = testing_support::ConvertTubeProject(folder_.Path(), "tube");
  app_.GetCore()->GetVolumeLibrary()->PutEntry(entry, "", false);
  app_.OpenProjectList();
  Frame();
  const MenuStateMachine& menus = *app_.GetCore()->GetMenuStateMachine();
  ASSERT_TRUE(menus.IsGivenState(IState::kMainMenuState));
  Click("dense_voxel_action", "Tube");
  ASSERT_TRUE(RunUntilSettled());
  ASSERT_NE(Current(), nullptr);
  EXPECT_EQ(Current()->GetProjectName(), "Tube");
  EXPECT_FALSE(menus.IsGivenState(IState::kMainMenuState)) << "the list makes way for the project's menus";

  const Raster view = SaveView("opened");
  ASSERT_TRUE(view.Valid());
  ExpectTubeShown(view);
}

// The user holds the ROI tool in the opened grey cube, locks a quick ROI
// and paints a ball of a mask with the trigger; the meshes tab's "Create"
// with the single-mask option makes one surface about the painted ball,
// the review prompt's "Save" keeps it, and the view shows it in the cube.
TEST_F(ProductRoadsGLTest, AMaskPaintedWithTheRoiToolBecomesASurfaceTheViewShows) {
  ASSERT_TRUE(app_.OpenProjectByPath(testing_support::ConvertGreyCubeProject(folder_.Path(), "cube", 1)));
  ASSERT_TRUE(RunUntilSettled());
  ASSERT_NE(Current(), nullptr);
  HoldTool("RoiTool");
  RoiToolLogic& logic = *GetRoiToolLogic(tool_.get());
  VoxelProject& project = *Current();
  ROIManager& roi = *project.GetROIManager();

  // A trigger press outside a locked ROI draws the quick ROI; the lock is
  // the radial menu's item, which only a controller's pad reaches.
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  Frame();
  rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
  Frame();
  ASSERT_TRUE(roi.GetIsRoiDrawn());
  logic.SetRoiLocked(true);
  ASSERT_TRUE(roi.GetLocked());
  roi.SetRoiBB(glm::vec3(-4.0f), glm::vec3(4.0f), true);
  project.GetOctree()->ToggleMaskPreviewMode(true);
  project.SetMaskID(7, false);
  ASSERT_TRUE(RunUntilSettled());
  const Raster before = SaveView("unpainted");
  ASSERT_TRUE(before.Valid());

  // A brush of two voxels' radius at the cube's centre.
  const BoundingBox box = project.GetTransformation()->GetBoundingBox();
  const float voxel = project.GetTransformation()->GetScale() * (box.maximum.x - box.minimum.x) / 8.0f;
  const glm::vec3 centre(project.GetTransformation()->GetCorrectedTransform() * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  logic.SetBrushSize(1);
  const float step = logic.GetBrushRadius();
  logic.SetBrushSize(std::max(1, static_cast<int>(2.0f * voxel / step + 0.5f)));
  PutTipAt(centre);
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  Frame();
  Frame();
  rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
  ASSERT_TRUE(RunUntilSettled());

  ActOnTool("meshesTab");
  ActOnTool("mc_singleMask", "", true);
  ActOnTool("create_mesh");
  Answer("promptOption2");
  MeshManager& meshes = *project.GetMeshManager();
  ASSERT_TRUE(testing_support::StepUntil(
      [&] { Frame(); }, [&] { return !meshes.IsBusy() && !project.GetMeshSetPtr()->GetMeshes().empty(); }, kPatience,
      "the surface of the painted mask"));
  const std::vector<std::shared_ptr<SurfaceMesh>> made = project.GetMeshSetPtr()->GetMeshes();
  ASSERT_EQ(made.size(), 1u);
  glm::vec3 low, high;
  made.front()->GetBoundingBox(low, high);
  // In voxels of the 8-cubed volume: about its middle, well inside it.
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_LT(low[axis], 4.0f) << axis;
    EXPECT_GT(high[axis], 4.0f) << axis;
    EXPECT_GE(high[axis] - low[axis], 2.0f) << "a ball, not a sliver: " << axis;
    EXPECT_LE(high[axis] - low[axis], 6.0f) << "about the brush, not the cube: " << axis;
  }
  // The review prompt that follows keeps the surfaces.
  ASSERT_TRUE(testing_support::StepUntil(
      [&] { Frame(); }, [&] { return PromptTitle() == "Save surfaces?"; }, kPatience,
      "the question whether to keep the surfaces"));
  Answer("promptOption2");
  ASSERT_TRUE(testing_support::StepUntil(
      [&] { Frame(); }, [&] { return !meshes.IsBusy() && project.GetMeshSetPtr()->GetNewMeshCount() == 0; },
      kPatience, "the surfaces saved"));
  ASSERT_TRUE(RunUntilSettled());
  const Raster surfaced = SaveView("surfaced");
  ASSERT_TRUE(surfaced.Valid());
  const glm::ivec2 surface = PixelOf(VoxelAt(0.5f * (low + high), 8));
  EXPECT_GT(MostChanged(surfaced, before, surface, 1), 30.0f) << "the surface shows in the volume";
}

// The user holds the counting tool and clicks a point on the tube at two
// depths: the CSV export lists both in voxels from the volume's corner,
// the view still shows the tube, and with the head moved up close (the
// points are millimetres across) the first point shows where it was
// counted and nowhere beside it.
TEST_F(ProductRoadsGLTest, PointsCountedOnTheTubeExportAsCsvAndShowWhereCounted) {
  ASSERT_TRUE(app_.OpenProjectByPath(testing_support::ConvertTubeProject(folder_.Path(), "tube")));
  ASSERT_TRUE(RunUntilSettled());
  ASSERT_NE(Current(), nullptr);
  HoldTool("CountingTool");
  const float depths[] = {8.0f, 24.0f};
  const glm::vec3 first = TubeVoxel({testing_support::kTubeAxisX, testing_support::kTubeAxisY, depths[0]});
  const glm::vec3 overview = app_.GetCore()->GetCamera()->GetPosition();
  const Raster uncounted = CloseUpOf(first, "uncounted-close");
  ASSERT_TRUE(uncounted.Valid());
  PutViewAt(overview);
  PressAlongTheAxisAt(depths);
  CountingPointManager& counting = *Current()->GetCountingPointManager();
  ASSERT_EQ(counting.GetCountPointList().size(), 2u);
  rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, -3.0f));
  ASSERT_TRUE(RunUntilSettled());
  const Raster counted = SaveView("counted");
  ASSERT_TRUE(counted.Valid());
  ExpectTubeShown(counted);
  const Raster close = CloseUpOf(first, "counted-close");
  ASSERT_TRUE(close.Valid());
  ExpectChangedOnlyAt(close, uncounted, first, "the point where it was counted");

  const glm::vec3 side(static_cast<float>(testing_support::kTubeSide));
  ProjectIO::CoordinateFrame corner(glm::vec3(1.0f), side);
  corner.SetOrigin(ProjectIO::CoordinateFrame::BottomLeft);
  corner.SetUnits(ProjectIO::CoordinateFrame::Voxels);
  ASSERT_TRUE(counting.DumpCSV((folder_.Path() / "count.csv").string(), corner));
  std::istringstream rows(folder_.ReadFile("count.csv"));
  std::string header;
  ASSERT_TRUE(std::getline(rows, header));
  EXPECT_EQ(header, "color,x,y,z");
  std::vector<float> exportedDepths;
  for (std::string row; std::getline(rows, row);) {
    std::replace(row.begin(), row.end(), ',', ' ');
    std::istringstream fields(row);
    std::string colour;
    glm::vec3 position;
    ASSERT_TRUE(fields >> colour >> position.x >> position.y >> position.z) << row;
    EXPECT_NEAR(position.x, testing_support::kTubeAxisX, 1.0f) << row;
    EXPECT_NEAR(position.y, testing_support::kTubeAxisY, 1.0f) << row;
    exportedDepths.push_back(position.z);
  }
  ASSERT_EQ(exportedDepths.size(), 2u);
  EXPECT_NEAR(std::abs(exportedDepths[1] - exportedDepths[0]), depths[1] - depths[0], 1.0f);
}

// The user opens the tube, holds the skeleton tool and clicks three nodes
// along the tube's axis; the library's export writes them as one SWC tree
// in voxels, the view still shows the tube, and with the head moved up
// close (the skeleton's lines are millimetres across) the line between the
// first two nodes shows halfway between them, on the axis only.
TEST_F(ProductRoadsGLTest, ASkeletonTracedAlongTheTubeExportsAsSwcAndShowsItsLines) {
  const std::string path = testing_support::ConvertTubeProject(folder_.Path(), "tube");
  ASSERT_TRUE(app_.OpenProjectByPath(path));
  ASSERT_TRUE(RunUntilSettled());
  ASSERT_NE(Current(), nullptr);
  HoldTool("SWCTool");
  const float depths[] = {6.0f, 16.0f, 26.0f};
  const glm::vec3 between =
      TubeVoxel({testing_support::kTubeAxisX, testing_support::kTubeAxisY, 0.5f * (depths[0] + depths[1])});
  const glm::vec3 overview = app_.GetCore()->GetCamera()->GetPosition();
  const Raster untraced = CloseUpOf(between, "untraced-close");
  ASSERT_TRUE(untraced.Valid());
  PutViewAt(overview);
  PressAlongTheAxisAt(depths);
  const SWCP::Graph graph = Current()->GetSWCManager()->GetGraph();
  ASSERT_EQ(graph.vertices.size(), 3u);
  EXPECT_EQ(graph.edges.size(), 2u) << "one chain";
  // The hand out of the way of the view.
  rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, -3.0f));
  ASSERT_TRUE(RunUntilSettled());
  const Raster traced = SaveView("traced");
  ASSERT_TRUE(traced.Valid());
  ExpectTubeShown(traced);
  const Raster close = CloseUpOf(between, "traced-close");
  ASSERT_TRUE(close.Valid());
  ExpectChangedOnlyAt(close, untraced, between, "the line between the first two nodes");

  const std::string exported = (folder_.Path() / "tube.swc").string();
  ASSERT_TRUE(ProjectMeta(path).ExportSWCs(exported, ProjectIO::CoordinateFrame::BottomLeft,
                                           ProjectIO::CoordinateFrame::Voxels));
  std::istringstream rows(folder_.ReadFile("tube00000.swc"));
  std::vector<glm::vec3> samples;
  std::vector<int> parents;
  for (std::string row; std::getline(rows, row);) {
    if (row.empty() || row[0] == '#') continue;
    std::istringstream fields(row);
    int number = 0, type = 0, parent = 0;
    glm::vec3 position;
    float radius = 0.0f;
    ASSERT_TRUE(fields >> number >> type >> position.x >> position.y >> position.z >> radius >> parent) << row;
    samples.push_back(position);
    parents.push_back(parent);
  }
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_EQ(parents.front(), -1) << "the tree's root comes first";
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_NEAR(samples[i].x, testing_support::kTubeAxisX, 1.0f) << i;
    EXPECT_NEAR(samples[i].y, testing_support::kTubeAxisY, 1.0f) << i;
    if (i > 0) {
      EXPECT_EQ(parents[i], static_cast<int>(i)) << "each the child of the one before";
    }
  }
  EXPECT_NEAR(std::abs(samples.back().z - samples.front().z), depths[2] - depths[0], 1.0f);
}

// The user records a narration with the narrator tool and moves the tube
// aside while it records, keeps it at the save prompt and puts the tube
// back: playing the narration moves the tube aside again in the view, and
// the menu's "record_video" renders the narration through the capture
// path into an MP4 of the configured size, a frame per tenth of a second
// of the narration, that shows the tube.
TEST_F(ProductRoadsGLTest, ANarrationRecordedWhileMovingTheTubeReplaysTheMoveAndRendersAsAVideo) {
  ASSERT_TRUE(app_.OpenProjectByPath(testing_support::ConvertTubeProject(folder_.Path(), "tube")));
  ASSERT_TRUE(RunUntilSettled());
  ASSERT_NE(Current(), nullptr);
  HoldTool("NarratorTool");
  // The replay draws the narrator's tools where the narrator held them:
  // the idle left hand's pointer runs low, below the tube's probes.
  rig_->PoseHand(false, glm::vec3(0.0f, 0.0f, -1.0f));
  const NarratorToolLogic& narrator = *tool_->GetComponent<NarratorToolLogic>();
  NarrationPlayer& player = *app_.GetCore()->GetNarrationPlayer();
  ITransformation& placement = *Current()->GetTransformation();
  const glm::vec3 home = placement.GetPosition();
  // A third of the volume's width along its x: the tube's axis lands in
  // the dark of the volume where it stood.
  const BoundingBox box = placement.GetBoundingBox();
  const glm::vec3 aside = home + placement.LocalToWorld(glm::vec3((box.maximum.x - box.minimum.x) / 3.0f, 0.0f, 0.0f)) -
                          placement.LocalToWorld(glm::vec3(0.0f));
  const auto placeTube = [&](const glm::vec3& position) {
    placement.SetPosition(position);
    Current()->SetIsTransformationDirty(true);  // as the moving tools share a placement
  };
  const glm::vec3 axisMiddle =
      TubeVoxel({testing_support::kTubeAxisX, testing_support::kTubeAxisY, testing_support::kTubeSide * 0.5f});
  const auto tubePixelAt = [&](const glm::vec3& position) {
    const glm::vec3 was = placement.GetPosition();
    placement.SetPosition(position);
    const glm::ivec2 pixel = PixelOf(axisMiddle);
    placement.SetPosition(was);
    return pixel;
  };
  const glm::ivec2 atHome = tubePixelAt(home);
  const glm::ivec2 atAside = tubePixelAt(aside);

  // Record is the radial menu's item, which only a controller's pad
  // reaches; its countdown runs in the frames.
  narrator.Record();
  ASSERT_TRUE(testing_support::StepUntil(
      [&] { Frame(0.5f); }, [&] { return player.GetState() == NarrationPlayer::Recording; }, kPatience,
      "the recording after its countdown"));
  FramesFor(0.5f);
  placeTube(aside);
  FramesFor(2.0f);
  narrator.Stop();
  Frame();
  ASSERT_EQ(PromptTitle(), "Save narration?");
  Answer("promptOption2");
  Frame();
  ASSERT_EQ(player.GetState(), NarrationPlayer::Idle);
  const std::string name = player.GetNameHighlightedInToolMenus();
  EXPECT_EQ(name, "tube") << "named after the opened project";
  ASSERT_TRUE(app_.GetCore()->GetNarrationLibrary()->HasFile(name + ".vqn"));

  placeTube(home);
  ASSERT_TRUE(RunUntilSettled());
  const Raster before = SaveView("before-replay");
  ASSERT_TRUE(before.Valid());
  EXPECT_GT(Luminance(before, atHome), 2.0f * Luminance(before, atAside) + 20.0f) << "the tube back home";

  narrator.Play();
  ASSERT_EQ(player.GetState(), NarrationPlayer::Playing);
  ASSERT_TRUE(testing_support::StepUntil(
      [&] { Frame(); }, [&] { return player.GetElapsedSeconds() > 1.5; }, kPatience, "the replay past the move"));
  const Raster replayed = SaveView("replayed");
  ASSERT_TRUE(replayed.Valid());
  EXPECT_GT(Luminance(replayed, atAside), 2.0f * Luminance(replayed, atHome) + 20.0f) << "the replayed move";
  ASSERT_TRUE(testing_support::StepUntil(
      [&] { Frame(); }, [&] { return player.GetState() == NarrationPlayer::Idle; }, kPatience, "the replay's end"));

  ConfigManager::SetStringVariable("videoCaptureMode", "Normal");
  ConfigManager::SetIntVariable("videoCaptureResolution", 72);
  ConfigManager::SetIntVariable("captureFrameRate", 10);
  ActOnTool("record_video");
  ASSERT_NE(app_.GetCore()->GetCaptureManager()->GetCaptureReceiver(), nullptr);
  ASSERT_TRUE(testing_support::StepUntil(
      [&] { Frame(); },
      [&] {
        return player.GetState() == NarrationPlayer::Idle &&
               app_.GetCore()->GetCaptureManager()->GetCaptureReceiver() == nullptr;
      },
      kPatience, "the narration's video"));
  const std::string video = NQ::FileSystem::GetAbsolutePath(name + ".mp4", NQ::Location::UserVideos).string();
  ASSERT_TRUE(NQ::FileSystem::IsFile(video, NQ::Location::WorkingDir)) << video;
  const std::vector<std::string> facts = testing_support::CommandOutputLines(
      "/usr/bin/ffprobe -v error -count_frames -select_streams v:0 "
      "-show_entries stream=width,height,nb_read_frames -of csv=p=0 " + video);
  ASSERT_EQ(facts.size(), 1u);
  int width = 0, height = 0, frames = 0;
  ASSERT_EQ(std::sscanf(facts[0].c_str(), "%d,%d,%d", &width, &height, &frames), 3) << facts[0];
  EXPECT_EQ(glm::ivec2(width, height), glm::ivec2(128, 72));
  EXPECT_NEAR(frames, 10.0f * player.GetTrueRecordingDuration(name), 3.0f);
  // Its first picture (RGBA) holds the bright tube in the dark volume.
  const Raster first = app_.GetCore()->GetMP4Decoder()->GetThumbnail(video.c_str());
  ASSERT_TRUE(first.Valid());
  int bright = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = first.GetScanLinePtr(y);
    for (int x = 0; x < width; ++x) bright += glm::dot(glm::vec3(row[4 * x], row[4 * x + 1], row[4 * x + 2]),
                                                       glm::vec3(0.2126f, 0.7152f, 0.0722f)) > 100.0f;
  }
  EXPECT_GT(bright, 20) << "the tube in the video";
  EXPECT_LT(bright, width * height / 2) << "and the dark around it";
}

// The user opens the tube and, without moving it, adds three key frames
// and records the key-frame video: the MP4 (ffprobe's count, a frame per
// tenth of a second of the sequence) shows in its first and last frames
// what a render of the same pose at the video's size and field of view
// shows, and the window shows the tube again afterwards.
TEST_F(ProductRoadsGLTest, AKeyFrameVideoOfAnUnmovedProjectShowsItAndTheWindowKeepsIt) {
  ASSERT_TRUE(app_.OpenProjectByPath(testing_support::ConvertTubeProject(folder_.Path(), "tube")));
  ASSERT_TRUE(RunUntilSettled());
  ASSERT_NE(Current(), nullptr);
  ConfigManager::SetStringVariable("videoCaptureMode", "Normal");
  ConfigManager::SetIntVariable("videoCaptureResolution", 72);
  ConfigManager::SetIntVariable("captureFrameRate", 10);
  const glm::ivec2 size(128, 72);
  const Raster reference = app_.OffScreenRender(size, false, 75.0f);
  ASSERT_TRUE(reference.Valid());
  KeyFrameManager& keyFrames = *app_.GetCore()->GetKeyFrameManager();
  for (int32_t time : {0, 1000, 2000}) keyFrames.GetKeyFrameTrack(1)->AddKeyFrame(time, 0, true);
  keyFrames.RecordMP4();
  // The file is finished when the capture manager lets the receiver go.
  const CaptureReciever* receiver = app_.GetCore()->GetCaptureManager()->GetCaptureReceiver().get();
  ASSERT_NE(receiver, nullptr);
  const std::string video = app_.GetCore()->GetCaptureManager()->GetCaptureReceiver()->GetFilePath();
  ASSERT_TRUE(testing_support::StepUntil(
      [&] { Frame(); }, [&] { return app_.GetCore()->GetCaptureManager()->GetCaptureReceiver().get() != receiver; },
      kPatience, "the key-frame video"));
  ASSERT_FALSE(keyFrames.GetIsCapturing());
  const std::vector<std::string> facts = testing_support::CommandOutputLines(
      "/usr/bin/ffprobe -v error -count_frames -select_streams v:0 "
      "-show_entries stream=codec_name,width,height,nb_read_frames -of csv=p=0 " + video);
  ASSERT_EQ(facts.size(), 1u);
  char codec[16] = {};
  int width = 0, height = 0, frames = 0;
  ASSERT_EQ(std::sscanf(facts[0].c_str(), "%15[^,],%d,%d,%d", codec, &width, &height, &frames), 4) << facts[0];
  EXPECT_STREQ(codec, "h264");
  ASSERT_EQ(glm::ivec2(width, height), size);
  EXPECT_NEAR(frames, 21, 1);
  // Every frame as packed RGB rows from the top.
  const std::string raw = (folder_.Path() / "frames.rgb").string();
  testing_support::CommandOutput("/usr/bin/ffmpeg -v error -y -i " + video + " -f rawvideo -pix_fmt rgb24 " + raw);
  const std::string pixels = folder_.ReadFile("frames.rgb");
  const size_t frameBytes = static_cast<size_t>(width) * height * 3;
  ASSERT_GE(pixels.size(), 2 * frameBytes);
  // The reference's rows run from the bottom.
  const auto differenceFrom = [&](size_t frame) {
    double total = 0.0;
    int bright = 0;
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint8_t*>(pixels.data() + frame * frameBytes +
                                                         static_cast<size_t>(height - 1 - y) * width * 3);
      const uint8_t* expected = reference.GetScanLinePtr(y);
      for (int x = 0; x < 3 * width; ++x) total += std::abs(static_cast<int>(row[x]) - static_cast<int>(expected[x]));
      for (int x = 0; x < width; ++x) bright += row[3 * x] + row[3 * x + 1] + row[3 * x + 2] > 300;
    }
    return std::make_pair(total / (3.0 * width * height), bright);
  };
  int referenceBright = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* rgb = reference.GetScanLinePtr(y) + 3 * x;
      referenceBright += rgb[0] + rgb[1] + rgb[2] > 300;
    }
  }
  ASSERT_GT(referenceBright, 20) << "the tube in the reference render";
  for (const size_t frame : {size_t{0}, pixels.size() / frameBytes - 1}) {
    const auto [difference, bright] = differenceFrom(frame);
    EXPECT_LT(difference, 12.0) << "frame " << frame << " against the render of its pose";
    EXPECT_GT(bright, referenceBright / 2) << "the tube in frame " << frame;
  }
  ASSERT_TRUE(RunUntilSettled());
  ExpectTubeShown(SaveView("after-video"));
}

// Surfaces the project is still loading are filmed once they are there: a
// video's frames wait while the streamed-in project has a mesh on its way,
// and go on when it arrives.
TEST_F(ProductRoadsGLTest, AVideoWaitsForTheSurfacesStillOnTheirWay) {
  ASSERT_TRUE(app_.OpenProjectByPath(testing_support::ConvertTubeProject(folder_.Path(), "tube")));
  ASSERT_TRUE(RunUntilSettled());
  ASSERT_NE(Current(), nullptr);
  KeyFrameCaptureReceiver receiver((folder_.Path() / "meshes.mp4").string(), glm::ivec2(64, 32), 48000, 1000,
                                   app_.GetCore());
  ASSERT_TRUE(receiver.IsSetUp());
  EXPECT_TRUE(receiver.IsFrameNeeded()) << "the streamed-in project alone";
  Current()->GetMeshSetPtr()->AddPendingMeshName("late");
  EXPECT_FALSE(receiver.IsFrameNeeded()) << "a surface on its way";
  Current()->GetMeshSetPtr()->OnMeshArrived("late", false);
  EXPECT_TRUE(receiver.IsFrameNeeded()) << "the surface has arrived";
}

// A teacher's module of two multiple-choice questions, saved to the
// library as the authoring side writes it; the student runs it and picks
// and submits an answer on the question page of each, the first right and
// the second wrong. The page shows in the view while the questions run; the
// module ends completed after the second answer, one point of two earned,
// and the view shows the tube again.
TEST_F(ProductRoadsGLTest, ALearningModuleOfTwoQuestionsRunsToItsEndAndScoresEachAnswer) {
  ASSERT_TRUE(app_.OpenProjectByPath(testing_support::ConvertTubeProject(folder_.Path(), "tube")));
  ASSERT_TRUE(RunUntilSettled());
  ASSERT_NE(Current(), nullptr);
  Core* const core = app_.GetCore();
  LearningModule quiz("Quiz");
  const auto question = [&](const std::string& prompt, const std::vector<std::string>& options,
                            const std::string& answer) {
    quiz.AddExercise(LearningModule::ExerciseInfo(
        std::make_shared<MultipleChoiceExercise>(core, prompt, "", 1, options, answer)));
  };
  question("Which way does the tube run?", {"Along x", "Along z"}, "Along z");
  question("How bright is the tube?", {"Dark", "Bright"}, "Bright");
  const std::string saved = quiz.WriteFile(std::string("Quiz"));
  ASSERT_FALSE(saved.empty());
  core->GetNarrationLibrary()->AddLearningModuleFile(saved);  // as the authoring host lists what it saved
  const Raster before = SaveView("before-quiz");
  ASSERT_TRUE(before.Valid());

  LearningModuleState& player = *core->GetLearningModuleState();
  player.RunLearningModule("Quiz");
  const MenuStateMachine& menus = *core->GetMenuStateMachine();
  const auto onQuestionPage = [&] {
    const IState* const front = menus.GetFrontState();
    return front != nullptr && front->GetID() == IState::kMultipleChoiceState;
  };
  struct Pick {
    const char* option;
    int32_t earned;
  };
  const Pick picks[] = {{"Along z", 1}, {"Dark", 0}};
  for (const Pick& pick : picks) {
    ASSERT_TRUE(testing_support::StepUntil([&] { Frame(); }, onQuestionPage, kPatience, "the question page"));
    const std::shared_ptr<IExercise> shown = player.GetCurrentExercise();
    ASSERT_NE(shown, nullptr);
    // The page lays its items out over a few frames, and its texts come
    // from the text engine's background work, later on a loaded machine.
    int changed = 0;
    const auto pageInView = [&] {
      const Raster page = SaveView(std::string("question-") + pick.option);
      changed = 0;
      for (int y = 0; page.Valid() && y < kPicture.y; ++y)
        for (int x = 0; x < kPicture.x; ++x) changed += MostChanged(page, before, {x, y}, 0) > 30.0f;
      return changed > kPicture.x * kPicture.y / 40;
    };
    EXPECT_TRUE(testing_support::StepUntil([&] { Frame(); }, pageInView, kPatience, "the page in view"))
        << pick.option << ": " << changed << " pixels changed";
    Click("multiple_choice_action", pick.option);
    Click("submit_action");
    Frame();
    EXPECT_TRUE(shown->GetIsCompleted()) << pick.option;
    EXPECT_EQ(shown->GetResults().earnedPoints, pick.earned) << pick.option;
  }
  ASSERT_TRUE(testing_support::StepUntil([&] { Frame(); }, [&] { return !player.IsRunning() && !onQuestionPage(); },
                                         kPatience, "the module's end"));
  EXPECT_TRUE(player.GetCurrentLearningModule().IsCompleted());
  ASSERT_TRUE(RunUntilSettled());
  const Raster after = SaveView("after-quiz");
  ASSERT_TRUE(after.Valid());
  ExpectTubeShown(after);
}

}  // namespace
}  // namespace product_roads
