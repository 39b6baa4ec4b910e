// The product's main roads end to end, each in one running application on
// a converted volume, through the real services and the real frame loop
// (Update and DrawAll), as a desktop user or a hand controller drives them.
// Each road saves the desktop view it ends on as a PNG in the test's
// folder and probes its pixels for what the user should see there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/volumelibrary.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshset/surfacemesh.h"
#include "foundation/voxels/raster/raster.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/nqeventmanager.h"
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
#include "support/tempfolder.h"
#include "support/waituntil.h"
#include "swcmanager/swcmanager.h"
#include "taskmanager/taskmanager.h"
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
  // The right hand moved so that its tool's tip is at `world`.
  void PutTipAt(const glm::vec3& world) {
    // Any of the tool's components reads the tip the tool uses.
    const glm::vec3 tip = tool_->GetMenuHandler()->GetControllerTipPosition(tool_->GetController());
    hand_ += world - tip;
    rig_->PoseHand(true, hand_);
    Frame();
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

  void Frame() {
    if (rig_) rig_->Frame(kFrameSeconds);
    app_.Update(kFrameSeconds);
    app_.DrawAll();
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
// and the view still shows the tube. (The points, millimetres across, are
// below a pixel of this small view.)
TEST_F(ProductRoadsGLTest, PointsCountedOnTheTubeExportAsCsv) {
  ASSERT_TRUE(app_.OpenProjectByPath(testing_support::ConvertTubeProject(folder_.Path(), "tube")));
  ASSERT_TRUE(RunUntilSettled());
  ASSERT_NE(Current(), nullptr);
  HoldTool("CountingTool");
  const float depths[] = {8.0f, 24.0f};
  const glm::mat4 model = Current()->GetTransformation()->GetCorrectedTransform();
  for (float depth : depths) {
    const glm::vec3 point = TubeVoxel({testing_support::kTubeAxisX, testing_support::kTubeAxisY, depth});
    PutTipAt(glm::vec3(model * glm::vec4(point, 1.0f)));
    rig_->Press(true, NQ::OpenVR::kAxis1Button);
    Frame();
    rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
    Frame();
  }
  CountingPointManager& counting = *Current()->GetCountingPointManager();
  ASSERT_EQ(counting.GetCountPointList().size(), 2u);
  rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, -3.0f));
  ASSERT_TRUE(RunUntilSettled());
  const Raster counted = SaveView("counted");
  ASSERT_TRUE(counted.Valid());
  ExpectTubeShown(counted);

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
// in voxels, and the view still shows the tube (the skeleton's lines are
// below a pixel of this small view).
TEST_F(ProductRoadsGLTest, ASkeletonTracedAlongTheTubeExportsAsSwc) {
  const std::string path = testing_support::ConvertTubeProject(folder_.Path(), "tube");
  ASSERT_TRUE(app_.OpenProjectByPath(path));
  ASSERT_TRUE(RunUntilSettled());
  ASSERT_NE(Current(), nullptr);
  HoldTool("SWCTool");
  const float depths[] = {6.0f, 16.0f, 26.0f};
  const glm::mat4 model = Current()->GetTransformation()->GetCorrectedTransform();
  for (float depth : depths) {
    const glm::vec3 node = TubeVoxel({testing_support::kTubeAxisX, testing_support::kTubeAxisY, depth});
    PutTipAt(glm::vec3(model * glm::vec4(node, 1.0f)));
    rig_->Press(true, NQ::OpenVR::kAxis1Button);
    Frame();
    rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
    Frame();
  }
  const SWCP::Graph graph = Current()->GetSWCManager()->GetGraph();
  ASSERT_EQ(graph.vertices.size(), 3u);
  EXPECT_EQ(graph.edges.size(), 2u) << "one chain";
  // The hand out of the way of the view.
  rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, -3.0f));
  ASSERT_TRUE(RunUntilSettled());
  const Raster traced = SaveView("traced");
  ASSERT_TRUE(traced.Valid());
  ExpectTubeShown(traced);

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
    if (i > 0) EXPECT_EQ(parents[i], static_cast<int>(i)) << "each the child of the one before";
  }
  EXPECT_NEAR(std::abs(samples.back().z - samples.front().z), depths[2] - depths[0], 1.0f);
}

}  // namespace
}  // namespace product_roads
