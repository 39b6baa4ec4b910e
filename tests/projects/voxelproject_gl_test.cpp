// Opening converted projects through the application's Core and drawing
// them with the frame loop, on Mesa's software rasteriser under Xvfb (the
// projects: projects/voxelprojectglfixture.h).
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "capture/callbackcapturereceiver.h"
#include "capture/capturemanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/volumelibrary.h"
#include "keyframes/keyframemanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/multivariatedata/column.h"
#include "foundation/multivariatedata/dataset.h"
#include "foundation/multivariatedata/scatterplot/visualization.h"
#include "geometryrenderer/dataslicerenderer.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/geometryvertex.h"
#include "foundation/learningmodules/learningmodule.h"
#include "foundation/learningmodules/learningmodulestate.h"
#include "foundation/learningmodules/multiplechoiceexercise.h"
#include "foundation/decorations/manager/decoratortoolmanager.h"
#include "foundation/drawings/manager/drawingmanager.h"
#include "foundation/cutplanes/cutplanemanager.h"
#include "foundation/meshreview/meshreviewpointmanager.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/conversion/volumeinput.h"
#include "foundation/voxels/readers/shared/displaywindow.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "foundation/voxels/renderschemes/rendershading.h"
#include "menustates/channelcontrols.h"
#include "menustates/mainmenuthumbnail.h"
#include "menustates/menustatemachine.h"
#include "interactiveobject/objectscene.h"
#include "multiplayer/looksender.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/maskcolormap.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqgui/guielement.h"
#include "projects/itransformation.h"
#include "projects/roimanager.h"
#include "projectfileio/projectcreation.h"
#include "projects/arcballcontroller.h"
#include "projects/voxelproject/maskstatistics.h"
#include "projects/voxelproject/shaderpresetkeys.h"
#include "projects/voxelproject/voxelproject.h"
#include "projects/voxelprojectglfixture.h"
#include "scene/roommanager.h"
#include "support/fulldisk.h"
#include "support/logcapture.h"
#include "support/recordednarration.h"
#include "support/cubemesh.h"
#include "support/tempfolder.h"
#include "taskmanager/taskmanager.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "virtualdisplay/virtualdisplay.h"
#include "vqapplication.h"

namespace fs = boost::filesystem;

namespace {

using testing_support::kSide;
// Side of the test pictures in pixels. SumAt, RgbAt and PixelSum compute offsets from it, so they
// hold only for a picture rendered at exactly this size.
constexpr int kVoxelProjectPicture = 128;
constexpr int kGreyPalette = 0;

// Maps the path of each regular file below the folder to its whole content. Comparing two such
// maps finds files that were changed, added or removed; folders as such are not recorded.
std::map<std::string, std::string> FolderBytes(const fs::path& folder) {
  std::map<std::string, std::string> bytes;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (!fs::is_regular_file(entry.path())) continue;
    std::ifstream in(entry.path().string(), std::ios::binary);
    bytes[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return bytes;
}

// Records what a project sends, in order, with the values that matter to
// the tests.
class RecordingSender : public LookSender {
 public:
  // Tests switch this by hand. A project asks its sender and not the narration player, so no
  // narration has to be recorded to see that sending stops.
  bool IsNarrationPlaying() const override { return narrationPlaying; }
  void UpdateShaderRenderID(int32_t id) override { Add("ShaderRenderID " + std::to_string(id)); }
  void UpdateShaderVariant(int32_t) override { Add("ShaderVariant"); }
  void UpdateShaderUniforms(const std::string& text) override {
    Add("ShaderUniforms");
    uniforms = text;
  }
  void UpdateColorMatrix(const glm::ivec4& ids) override {
    Add("ColorMatrix");
    colorIds = ids;
  }
  void UpdateNewColorPalette(const std::string&) override { Add("NewColorPalette"); }
  void UpdateRasterPalette(Raster) override { Add("RasterPalette"); }
  void UpdateAttachedShaderRenderID(int32_t id) override { Add("AttachedShaderRenderID " + std::to_string(id)); }
  void UpdateAttachedShaderVariant(int32_t) override { Add("AttachedShaderVariant"); }
  void UpdateAttachedShaderUniforms(const std::string&) override { Add("AttachedShaderUniforms"); }
  // The calls for an attached project fill the same fields as those for the main one. Only the
  // name put into the list tells them apart, so a test can read the values without asking which
  // kind of project sent them.
  void UpdateAttachedColorMatrix(const glm::ivec4& ids) override {
    Add("AttachedColorMatrix");
    colorIds = ids;
  }
  void UpdateNewAttachedColorPalette(const std::string&) override { Add("NewAttachedColorPalette"); }
  void UpdateCutplanes(std::vector<glm::vec4>&) override { Add("Cutplanes"); }
  void UpdateTransferFunctionColors(const std::vector<StateRecords::TransferFunctionColor>&) override {
    Add("TransferFunctionColors");
  }
  void UpdateTransferFunctionOpacity(const std::vector<StateRecords::TransferFunctionOpacity>&) override {
    Add("TransferFunctionOpacity");
  }
  void UpdateSurfaceTagOpacities(const std::map<std::string, float>& opacities) override {
    Add("SurfaceTagOpacities");
    tagOpacities = opacities;
  }
  void UpdateSurfaceGlobalOpacity(float opacity) override {
    Add("SurfaceGlobalOpacity");
    globalOpacity = opacity;
  }
  void UpdateMeshTransform(const glm::mat4& transform) override {
    Add("MeshTransform");
    meshSetTransform = transform;
  }
  void UpdateAttachedMeshTransform(const glm::mat4& transform) override {
    Add("AttachedMeshTransform");
    meshSetTransform = transform;
  }
  void UpdateMeshTransforms(const std::string& name, const glm::mat4&) override { Add("MeshTransforms " + name); }

  bool narrationPlaying = false;
  std::vector<std::string> sent;
  std::string uniforms;
  // Neither a colour id nor the -1 that stands for no colours, so a test can tell that nothing has
  // been received yet.
  glm::ivec4 colorIds{-2};
  std::map<std::string, float> tagOpacities;
  float globalOpacity = -1.0f;
  glm::mat4 meshSetTransform{0.0f};

 private:
  void Add(const std::string& item) { sent.push_back(item); }
};

// Pictures of the projects the shared fixture opens.
class VoxelProjectGLTest : public testing_support::VoxelProjectGLFixture {
 protected:
  // Brightness (r + g + b) of the last picture where the room point
  // `world` lands, moved by `pixels` along x.
  int SumAt(const Raster& picture, const glm::vec3& world, int pixels = 0) {
    const NQ::Camera& camera = *TheCore().GetCamera();
    // The point goes through the camera to clip space, then is divided by w to land in -1 to 1.
    // That range is spread over the picture, so 0 falls on pixel 64 of 128. Nothing checks the
    // bounds: the point has to be in view, or the read goes outside the raster.
    glm::vec4 clip = camera.GetProjectionMatrix() * camera.GetViewMatrix() * glm::vec4(world, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    const int x = static_cast<int>((ndc.x + 1.0f) * 0.5f * kVoxelProjectPicture) + pixels;
    const int y = static_cast<int>((ndc.y + 1.0f) * 0.5f * kVoxelProjectPicture);
    return PixelSum(picture, x, y);
  }
  // Red, green and blue of the last picture where `world` lands.
  glm::ivec3 RgbAt(const Raster& picture, const glm::vec3& world) {
    const NQ::Camera& camera = *TheCore().GetCamera();
    // The same projection as in SumAt, with the three colour values kept apart for the tests that
    // tell channels by their colour.
    glm::vec4 clip = camera.GetProjectionMatrix() * camera.GetViewMatrix() * glm::vec4(world, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    const int x = static_cast<int>((ndc.x + 1.0f) * 0.5f * kVoxelProjectPicture);
    const int y = static_cast<int>((ndc.y + 1.0f) * 0.5f * kVoxelProjectPicture);
    const uint8_t* rgb = picture.GetData() + (static_cast<size_t>(y) * kVoxelProjectPicture + x) * 3;
    return {rgb[0], rgb[1], rgb[2]};
  }
  static int PixelSum(const Raster& picture, int x, int y) {
    // Three bytes per pixel, rows one after another. The sum runs from 0 to 765; the tests take
    // less than 30 as dark and more than 150 as lit, with a gap between them for neither.
    const uint8_t* rgb = picture.GetData() + (static_cast<size_t>(y) * kVoxelProjectPicture + x) * 3;
    return rgb[0] + rgb[1] + rgb[2];
  }
  static void ExpectDarkCorners(const Raster& picture) {
    // Two pixels in from each edge, so 2 and 125. A fitted project leaves the corners free, and
    // light there would mean that something else was drawn or that the picture was not cleared.
    for (int x : {2, kVoxelProjectPicture - 3})
      for (int y : {2, kVoxelProjectPicture - 3}) EXPECT_LT(PixelSum(picture, x, y), 30) << x << " " << y;
  }
};

TEST_F(VoxelProjectGLTest, AnOpenedProjectBecomesCurrentAndStandsFittedInTheRoom) {
  VoxelProject* project = OpenMain(*s_project);
  EXPECT_EQ(TheCore().GetCurrentProject(), project);
  EXPECT_EQ(project->GetFrameCount(), 2);
  EXPECT_EQ(project->GetCurrentFrameId(), 0);
  EXPECT_EQ(project->GetProjectName(), "sphere");
  EXPECT_EQ(project->GetStackSize(), glm::vec3(kSide));
  EXPECT_EQ(project->GetCurrentExperiment(), "default");
  const ITransformation& frame = *project->GetTransformation();
  EXPECT_EQ(frame.GetBoundingBox().maximum, glm::vec3(kSide / 2));
  // The volume is kSide voxels along each axis, and fitting brings it to 1 m, so the scale is 1 /
  // kSide. The box is centred on the origin, which is why its upper corner lies at half the side.
  EXPECT_NEAR(frame.GetScale(), 1.0f / kSide, 1e-6f);
  EXPECT_NEAR(glm::length(frame.GetPosition() - glm::vec3(0.0f, 0.25f, 1.4f)), 0.0f, 1e-5f);
  // One channel: white, coloured by the palette.
  EXPECT_EQ(project->GetColorIdForChannel(0), VoxelProject::kWhite);
  EXPECT_TRUE(project->GetIsChannelEnabled(0));
  EXPECT_FALSE(project->GetIsChannelEnabled(1));
  for (int render : {0, 1, 3}) EXPECT_FALSE(project->GetRenderSchemes()->GetRender(render)->IsOptionEnabled("COLORRGB"));
}

TEST_F(VoxelProjectGLTest, SeveralChannelsStartFromRedAndMixAsRGB) {
  VoxelProject* project = OpenMain(*s_twoChannels);
  EXPECT_EQ(project->GetColorIdForChannel(0), VoxelProject::kRed);
  EXPECT_EQ(project->GetColorIdForChannel(1), VoxelProject::kGreen);
  EXPECT_TRUE(project->GetIsChannelEnabled(1));
  for (int render : {0, 1, 3}) EXPECT_TRUE(project->GetRenderSchemes()->GetRender(render)->IsOptionEnabled("COLORRGB"));
}

// The main project's frames rebuild the wrist menu when its channels or
// the attached project change, and a channel's new colour reaches its box.
TEST_F(VoxelProjectGLTest, TheWristMenuFollowsTheMainProjectsChannelsAndTheAttachedProject) {
  MenuStateMachine& menus = *TheCore().GetMenuStateMachine();
  VoxelProject* project = OpenMain(*s_twoChannels);
  // The menu is built in the project's update and not on opening, so one frame has to pass before
  // its root can be looked up.
  project->Update(0.016f);
  GUIElement* wrist = menus.GetViewRoot(VirtualDisplay::kWristMenu);
  ASSERT_NE(wrist, nullptr);
  EXPECT_NE(wrist->FindChild("Checkbox1"), nullptr);
  // The boxes are numbered from 0, so two channels end at Checkbox1.
  EXPECT_EQ(wrist->FindChild("Checkbox2"), nullptr);
  project->Update(0.016f);
  // Comparing the root pointers shows that the menu was kept. A rebuild each frame would replace
  // the elements a user is pointing at.
  EXPECT_EQ(menus.GetViewRoot(VirtualDisplay::kWristMenu), wrist) << "nothing changed: no rebuild";

  project->SetColorIdForChannel(1, VoxelProject::kBlue);
  const glm::vec3 blue = project->GetColorForChannel(1);
  // The box holds the colour raised to the power 2.2, so the channel's blue has to go through the
  // same curve before the two are compared.
  EXPECT_NEAR(wrist->FindChild("Checkbox1")->GetRenderProxy().GetColor().b, std::pow(blue.b, 2.2f), 1e-4f);

  // release() gives up the pointer held here, and the project is handed to the Core as its
  // attached one.
  TheCore().SetAttachedProject(OpenOwn(*s_project, nullptr, true).release());
  project->Update(0.016f);
  EXPECT_EQ(menus.GetViewRoot(VirtualDisplay::kWristMenu), nullptr);
  EXPECT_EQ(menus.GetWristMenu()->GetRoot(), nullptr);
}

TEST_F(VoxelProjectGLTest, AProjectThatCannotBeOpenedThrowsAndWritesNothing) {
  testing_support::TempFolder damaged;
  const fs::path copy = damaged.Path() / "sphere";
  fs::create_directories(copy);
  for (const fs::directory_entry& entry : fs::directory_iterator(s_project->parent_path())) {
    if (fs::is_regular_file(entry.path())) fs::copy_file(entry.path(), copy / entry.path().filename());
  }
  {
    // Opened for reading as well as writing so that the file is not truncated: its first eight
    // bytes are replaced and the rest stays. The block closes the stream, which puts the bytes on
    // disk before the snapshot below is taken.
    std::fstream data((copy / "sphere.vqg").string(), std::ios::in | std::ios::out | std::ios::binary);
    data.write("damaged!", 8);
  }
  const std::map<std::string, std::string> before = FolderBytes(damaged.Path());
  // Two different failures: a file that is there but has a damaged start, and a path that does not
  // exist. Both have to throw and leave the project object empty, with no file, no octree and no
  // time points.
  for (const fs::path& path : {copy / "sphere.vqg", damaged.Path() / "missing" / "missing.vqg"}) {
    testing_support::LogCapture log;
    VoxelProject project(&TheCore(), false);
    project.Init();
    EXPECT_THROW(project.OpenProjectFile(path.string().c_str(), false, true), std::runtime_error) << path;
    EXPECT_FALSE(project.GetProjectFile().Valid());
    EXPECT_FALSE(project.GetOctree()->IsInitialised());
    EXPECT_EQ(project.GetFrameCount(), 0);
    EXPECT_FALSE(log.Text().empty()) << "the reason is logged";
  }
  // Work started in the background could still write after the exception. Waiting for it first
  // makes the comparison cover those writes too.
  TaskManager::GetInstance().WaitForAll();
  EXPECT_EQ(FolderBytes(damaged.Path()), before);
}

TEST_F(VoxelProjectGLTest, TheFrameLoopDrawsEachTimePointOfTheMainProject) {
  VoxelProject* project = OpenMain(*s_project);
  // Set before the picture is taken, because the checks judge the sphere by its brightness, and
  // that depends on the palette it is drawn with.
  project->GetRenderSchemes()->SetCurrentPalette(kGreyPalette);
  ASSERT_TRUE(Settle(*project));
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  const Raster first = app_.OffScreenRender(glm::ivec2(kVoxelProjectPicture));
  ASSERT_EQ(first.GetSize(), glm::ivec3(kVoxelProjectPicture, kVoxelProjectPicture, 1));
  const ITransformation& frame = *project->GetTransformation();
  const glm::vec3 centre = frame.LocalToWorld(glm::vec3(0.0f));
  // The second time point's sphere sits a quarter of the side away from the centre. Looking at
  // both places in the second picture shows that the old sphere went and the new one came.
  const glm::vec3 offCentre = frame.LocalToWorld(glm::vec3(0.25f * kSide, 0.0f, 0.0f));
  EXPECT_GT(SumAt(first, centre), 150);
  ExpectDarkCorners(first);

  project->LoadNextFrame();
  EXPECT_EQ(project->GetCurrentFrameId(), 1);
  // The playback's time point and the octree's are held separately, and a step has to move both.
  EXPECT_EQ(project->GetOctree()->GetFrame(), 1);
  ASSERT_TRUE(Settle(*project));
  const Raster second = app_.OffScreenRender(glm::ivec2(kVoxelProjectPicture));
  EXPECT_LT(SumAt(second, centre), 30) << "the first sphere is gone";
  EXPECT_GT(SumAt(second, offCentre), 150);
  ExpectDarkCorners(second);
  // The window's own frame draws it too.
  app_.DrawAll();
}

// A series whose first time point is dark (the file holds no block of it)
// shows the later ones: the sphere of each time point, and nothing of the
// others' when stepped back.
TEST_F(VoxelProjectGLTest, StepsPastADarkFirstTimePointShowEachLaterOne) {
  testing_support::TempFolder folder;
  const glm::vec3 left(0.35f, 0.5f, 0.5f);
  const glm::vec3 right(0.65f, 0.5f, 0.5f);
  // A radius of 0 makes the first time point dark. The other two centres are 0.3 apart and the
  // radii add up to 0.24, so the spheres do not overlap and light at one place belongs to one time
  // point.
  const std::vector<Sphere> spheres{{left, 0.0f}, {left, 0.12f}, {right, 0.12f}};
  VoxelProject* project = OpenMain(ConvertSpheres(folder.Path(), "dark", 1, spheres));
  project->GetRenderSchemes()->SetCurrentPalette(kGreyPalette);
  const ITransformation& frame = *project->GetTransformation();
  // Turns a position in the unit cube into project units about the centre, then into the room:
  // 0.35 becomes -0.15 of the side.
  const auto at = [&](const glm::vec3& unit) { return frame.LocalToWorld((unit - 0.5f) * static_cast<float>(kSide)); };
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  const auto shown = [&] {
    EXPECT_TRUE(Settle(*project));
    const Raster picture = app_.OffScreenRender(glm::ivec2(kVoxelProjectPicture));
    return std::pair<int, int>{SumAt(picture, at(left)), SumAt(picture, at(right))};
  };
  const std::pair<int, int> dark = shown();
  EXPECT_LT(dark.first, 30);
  EXPECT_LT(dark.second, 30);
  // Goes forward, back to a time point already shown, and at last to the dark one, where anything
  // left over from the others would be seen.
  for (int step : {1, 2, 1, 0}) {
    project->LoadFrame(step);
    const std::pair<int, int> sums = shown();
    EXPECT_EQ(sums.first > 150, step == 1) << "time point " << step << ": " << sums.first;
    EXPECT_EQ(sums.second > 150, step == 2) << "time point " << step << ": " << sums.second;
    // A value between the two limits is neither dark nor lit. It would pass the comparison above
    // for a dark place, so it is ruled out here.
    EXPECT_TRUE(sums.first < 30 || sums.first > 150) << "time point " << step << ": " << sums.first;
    EXPECT_TRUE(sums.second < 30 || sums.second > 150) << "time point " << step << ": " << sums.second;
  }
}

TEST_F(VoxelProjectGLTest, PlaybackStepsThroughTheTimePointsAsTheirBlocksArrive) {
  VoxelProject* project = OpenMain(*s_project);
  ASSERT_TRUE(Settle(*project));
  project->SetFrameHzIndex(8);  // 60 Hz
  project->SetPlayState(true);
  std::vector<int> shown{project->GetCurrentFrameId()};
  // Ends after the third different time point, or after 400 frames if playback never gets that
  // far.
  for (int frame = 0; frame < 400 && shown.size() < 3; ++frame) {
    // Each update counts as 0.02 s, which is past the 1/60 s of one period. The sleep below gives
    // background loading real time without changing the movie's clock.
    app_.Update(0.02f);
    if (shown.empty() || shown.back() != project->GetCurrentFrameId()) shown.push_back(project->GetCurrentFrameId());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Only changes are noted, so this is the order of the time points and not how long each was
  // shown. With two of them the movie goes back to 0 after 1.
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 0}));
}

// A video of a playing narration runs the movie by its own frames: a frame
// of no wall time still moves the time points on, and the octree renders
// for the fake head without head clipping meanwhile.
TEST_F(VoxelProjectGLTest, AVideoOfANarrationStepsTheTimePointsByItsOwnFrameTime) {
  VoxelProject* project = OpenMain(*s_project);
  ASSERT_TRUE(Settle(*project));
  ASSERT_TRUE(testing_support::RecordNarration(TheCore(), "Movie", [] {}, 2.0f));
  ASSERT_TRUE(testing_support::ReplayNarration(TheCore(), "Movie", 0.25f));
  // At 30 captured frames a second each one adds 0.033 s, against 0.017 s for a period at 60 Hz,
  // so a single captured frame is enough for a step.
  ConfigManager::SetIntVariable("captureFrameRate", 30);
  project->SetFrameHzIndex(8);  // 60 Hz: one captured frame is two periods
  project->SetPlayState(true);
  // Whatever time ran up before playing steps once; then the time stands.
  for (int frame = 0; frame < 400 && (frame < 2 || project->IsBusy()); ++frame) {
    app_.Update(0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(project->IsBusy());
  const int shown = project->GetCurrentFrameId();
  // The control for what follows: the same call without a capture leaves the time point where it
  // is, so the step further down can only come from the capture.
  project->Update(0.0f);
  EXPECT_EQ(project->GetCurrentFrameId(), shown) << "no wall time, no capture";
  EXPECT_TRUE(project->GetOctree()->GetUseHeadClipping());

  KeyFrameManager& keyFrames = *TheCore().GetKeyFrameManager();
  // From here on the movie's time comes from the capture rate. The update is again given 0 s, so
  // the change of time point does not depend on the wall clock.
  keyFrames.SetIsCapturing(true);
  project->Update(0.0f);
  EXPECT_NE(project->GetCurrentFrameId(), shown);
  EXPECT_FALSE(project->GetOctree()->GetUseHeadClipping());
  // The capture ends before the narration it was recording, the reverse of the order in which they
  // were started.
  keyFrames.SetIsCapturing(false);
  TheCore().GetNarrationPlayer()->StopPlaying();
}

TEST_F(VoxelProjectGLTest, TheAttachedProjectStandsBesideTheMainOneAndTakesTurnsBeingCurrent) {
  VoxelProject* main = OpenMain(*s_project);
  auto* attached = new VoxelProject(&TheCore(), true);
  attached->Init();
  // Not current before the file is opened, so that the main project stays the Core's current one
  // until the toggle further down.
  attached->SetIsCurrent(false);
  attached->SetIsBound(true);
  TheCore().SetAttachedProject(attached);
  attached->ResetFrameHz();
  attached->OpenProjectFile(s_project->string().c_str(), true, true);
  attached->LoadFirstFrame();
  const glm::vec3 offset =
      attached->GetTransformation()->GetPosition() - main->GetTransformation()->GetPosition();
  // Compared as an offset from the main project: the attached one is put 1.42 m to the side along
  // x, at the same height and depth.
  EXPECT_NEAR(glm::length(offset - glm::vec3(1.42f, 0.0f, 0.0f)), 0.0f, 1e-5f);
  EXPECT_EQ(TheCore().GetCurrentProject(), main);
  // Toggling the attached project is enough to move the Core's current project over to it; nothing
  // is called on the main one.
  attached->ToggleIsCurrent();
  EXPECT_EQ(TheCore().GetCurrentProject(), attached);
  EXPECT_TRUE(attached->GetIsBoundingBoxFading());
  ASSERT_TRUE(Settle(*attached));
  // The picture is small and its content is not looked at. The call only has to get through
  // drawing with two projects open.
  app_.OffScreenRender(glm::ivec2(32));
}

using Sent = std::vector<std::string>;

TEST_F(VoxelProjectGLTest, TheLookGoesToTheRoomInOrderAndTheAttachedProjectSendsNoRaster) {
  RecordingSender sender;
  std::unique_ptr<VoxelProject> main = OpenOwn(*s_project, &sender);
  // The comparison covers the order as well as the set: the render comes before its variant and
  // uniforms, and the palette's name before its raster. A new item in the shared look has to be
  // added here at its place.
  EXPECT_EQ(sender.sent, (Sent{"ShaderRenderID 0", "ShaderVariant", "ShaderUniforms", "ColorMatrix", "NewColorPalette",
                               "RasterPalette", "Cutplanes", "SurfaceTagOpacities", "SurfaceGlobalOpacity",
                               "TransferFunctionColors", "TransferFunctionOpacity", "MeshTransform"}));
  // The ids are white for the one channel of this project, then green, blue and violet for
  // channels it does not have. They are sent as four values whatever the channel count.
  EXPECT_EQ(sender.colorIds, glm::ivec4(7, 3, 5, 6));
  EXPECT_EQ(sender.uniforms.find('\n'), std::string::npos) << "one line";
  EXPECT_NE(sender.uniforms.find("\"u_contrast\""), std::string::npos);

  RecordingSender attachedSender;
  std::unique_ptr<VoxelProject> attached = OpenOwn(*s_project, &attachedSender, true);
  // The attached project has calls of its own for the shader, the colours and the mesh transform.
  // Cut planes, opacities and the transfer function go through the same calls as the main
  // project's.
  EXPECT_EQ(attachedSender.sent,
            (Sent{"AttachedShaderRenderID 0", "AttachedShaderVariant", "AttachedShaderUniforms", "AttachedColorMatrix",
                  "NewAttachedColorPalette", "Cutplanes", "SurfaceTagOpacities", "SurfaceGlobalOpacity",
                  "TransferFunctionColors", "TransferFunctionOpacity", "AttachedMeshTransform"}));
  attachedSender.sent.clear();
  attached->SetColorIdForChannel(1, VoxelProject::kOrange);
  // Changing one colour sends the colour ids and nothing else of the look, so dragging through
  // colours does not repeat the palettes and uniforms.
  EXPECT_EQ(attachedSender.sent, Sent{"AttachedColorMatrix"});
  EXPECT_EQ(attachedSender.colorIds, glm::ivec4(7, 1, 5, 6));
}

TEST_F(VoxelProjectGLTest, NothingOfTheLookIsSentWhileANarrationPlays) {
  RecordingSender sender;
  std::unique_ptr<VoxelProject> project = OpenOwn(*s_twoChannels, &sender);
  sender.sent.clear();
  sender.narrationPlaying = true;
  project->ShareProjectSettings();
  // During a narration the change itself is refused, not just its message: the channel is still
  // red below. The same call takes effect once the narration has ended.
  project->SetColorIdForChannel(0, VoxelProject::kBlue);
  EXPECT_TRUE(sender.sent.empty());
  EXPECT_EQ(project->GetColorIdForChannel(0), VoxelProject::kRed) << "the narration's colours stay";

  sender.narrationPlaying = false;
  project->SetColorIdForChannel(0, VoxelProject::kBlue);
  EXPECT_EQ(sender.sent, Sent{"ColorMatrix"});
  EXPECT_EQ(sender.colorIds, glm::ivec4(5, 3, 5, 6));
}

// A running exercise sets up the look the students see: the room is not
// told the project's settings until the module has stopped.
TEST_F(VoxelProjectGLTest, TheProjectsSettingsAreNotSharedWhileAnExerciseRuns) {
  RecordingSender sender;
  std::unique_ptr<VoxelProject> project = OpenOwn(*s_project, &sender);
  LearningModuleState& modules = *TheCore().GetLearningModuleState();
  LearningModule module("Quiz");
  module.AddExercise(LearningModule::ExerciseInfo(std::make_shared<MultipleChoiceExercise>()));
  modules.RunPresentationLearningModule(module);
  // Without a running exercise the silence checked next would prove nothing, so the test stops
  // here if the module did not start.
  ASSERT_TRUE(modules.HasExercises());
  sender.sent.clear();
  project->ShareProjectSettings();
  EXPECT_TRUE(sender.sent.empty());
  modules.Stop();
  project->ShareProjectSettings();
  EXPECT_FALSE(sender.sent.empty());
}

// The shared look carries the surfaces too: their opacities, the mesh set's
// placement and, for the main project, each mesh's own transform.
TEST_F(VoxelProjectGLTest, TheSharedLookCarriesSurfaceOpacitiesAndMeshTransforms) {
  // A translation that cannot be mistaken for the identity or for the zero matrix the sender
  // starts with.
  const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f));
  for (const bool attached : {false, true}) {
    RecordingSender sender;
    std::unique_ptr<VoxelProject> project = OpenOwn(*s_project, &sender, attached);
    project->GetMeshManager()->SetTagOpacities({{"axon", 0.25f}});
    project->GetMeshManager()->SetGlobalOpacity(0.5f);
    MeshSet& meshes = *project->GetMeshSetPtr();
    meshes.AddMesh(testing_support::MakeCubeMesh("cube", glm::vec3(10.0f), 0.5f));
    meshes.SetTransform(moved);
    // Setting the opacities and the transform may already have sent something. Clearing the list
    // leaves only what the explicit call sends.
    sender.sent.clear();
    project->ShareProjectSettings();
    const Sent surfaces = attached ? Sent{"AttachedMeshTransform"} : Sent{"MeshTransform", "MeshTransforms cube"};
    ASSERT_GE(sender.sent.size(), surfaces.size());
    // Looks at the end of the list, where the surfaces come last. The size check above keeps the
    // iterator arithmetic from reaching before its beginning.
    EXPECT_EQ(Sent(sender.sent.end() - static_cast<std::ptrdiff_t>(surfaces.size()), sender.sent.end()), surfaces)
        << "attached " << attached;
    EXPECT_EQ(sender.tagOpacities, (std::map<std::string, float>{{"axon", 0.25f}}));
    EXPECT_FLOAT_EQ(sender.globalOpacity, 0.5f);
    EXPECT_EQ(sender.meshSetTransform, moved);
  }
}

// Closing a project tells the room what it shared is gone (its cut planes,
// its data source); while a narration restores a recorded world, that
// world's items stay for the project the restore opens next.
TEST_F(VoxelProjectGLTest, AClosedProjectClearsWhatItSharedUnlessANarrationRestoresTheWorld) {
  using Record = StateSync::GlobalStateRecord;
  NarrationPlayer& narration = *TheCore().GetNarrationPlayer();
  MultiplayerClient& client = *TheCore().GetMultiplayerClient();
  const StateSync::WorldState& world = *TheCore().GetWorldState();
  const glm::vec4 plane(0.0f, 0.0f, 1.0f, -0.5f);
  for (const bool restoring : {false, true}) {
    RecordingSender sender;
    std::unique_ptr<VoxelProject> project = OpenOwn(*s_project, &sender);
    std::vector<glm::vec4> planes{plane};
    client.UpdateCutplanes(planes);
    client.UpdateMVDSource(2);
    // The plane has to be in the world state before the project closes, or finding it cleared
    // afterwards would mean nothing.
    ASSERT_EQ(world.GetField<glm::vec4>(Record::Cutplanes), plane);
    narration.SetIsRestoringState(restoring);
    // Destroying the project is what clears the room's items. The restoring flag is raised just
    // around this step and lowered before the checks, so the next pass starts without it.
    project.reset();
    narration.SetIsRestoringState(false);
    EXPECT_EQ(world.GetField<glm::vec4>(Record::Cutplanes), restoring ? plane : glm::vec4(0.0f))
        << "restoring " << restoring;
    EXPECT_EQ(world.GetField<int8_t>(Record::MVDSource), restoring ? 2 : 0) << "restoring " << restoring;
  }
}

// A project whose volume box is empty (only surfaces) sizes the desktop
// cut plane from its mesh set's box: the plane starts at 0.6 of the
// largest component of the box's farther corner, times 1.733.
TEST_F(VoxelProjectGLTest, TheDesktopCutPlaneOfAProjectWithoutAVolumeBoxIsSizedFromItsSurfaces) {
  VoxelProject* project = OpenOwn(*s_project, nullptr).release();
  TheCore().SetProject(project);
  // Takes the volume's box away by hand: the project file has a volume, but the transformation now
  // reports a box without extent.
  project->GetTransformation()->SetBoundingBox({glm::vec3(0.0f), glm::vec3(0.0f)});
  MeshSet& meshes = *project->GetMeshSetPtr();
  // Far beyond the volume's centre, so that the box's upper corner is the
  // farther one.
  meshes.AddMesh(testing_support::MakeCubeMesh("far", glm::vec3(300, 310, 320), 0.5f));
  const MeshSet::Box box = meshes.ComputeBoundingBox();
  // The formula starts from the farther corner, and the extent worked out below uses the upper
  // one, so the test first makes sure that they are the same.
  ASSERT_GT(glm::length(box.second), glm::length(box.first));
  const float extent = std::max({box.second.x, box.second.y, box.second.z}) * 1.733f;
  ASSERT_GT(extent, 1.0f);

  ArcballController arcball(TheCore().GetCamera());
  arcball.SetCore(&TheCore());
  NQ::BasicEvents::OnKeyEvent shift;
  shift.key = ArcballController::kLeftShift;
  shift.action = NQ::BasicEvents::kActionPress;
  arcball.OnEvent(shift);
  // With the left shift key held, the wheel moves the desktop cut plane instead of zooming. The
  // key event therefore has to come first.
  arcball.ApplyWheelZoom();
  const std::vector<glm::vec4> planes = project->GetPlaneList();
  // Searches the whole list, as the slot is of no interest here. The normal has to match exactly,
  // while the distance allows for rounding in the products.
  EXPECT_TRUE(std::any_of(planes.begin(), planes.end(), [&](const glm::vec4& plane) {
    return glm::vec3(plane) == glm::vec3(-1.0f, 0.0f, 0.0f) && std::abs(plane.w - 0.6f * extent) < 1e-4f;
  }));
  TheCore().SetProject(nullptr);
}

TEST_F(VoxelProjectGLTest, TheRoomsCutPlanesReplaceTheProjectsAndTheSelectedSlotStays) {
  RecordingSender sender;
  std::unique_ptr<VoxelProject> project = OpenOwn(*s_project, &sender);
  OctreeDriver& octree = *project->GetOctree();
  // A plane of the project's own, put in before the room's arrive. It must be gone afterwards and
  // not stand beside them.
  octree.SetCutPlaneObject(glm::vec4(1.0f, 0.0f, 0.0f, 3.0f), false);
  octree.SelectCutplaneIndex(4);
  std::vector<glm::vec4> room(10, glm::vec4(0.0f));
  room[1] = glm::vec4(0.0f, 1.0f, 0.0f, 2.0f);
  room[6] = glm::vec4(0.0f, 0.0f, 1.0f, -1.0f);
  room[8] = glm::vec4(std::nanf(""), 0.0f, 1.0f, 0.0f);  // from a hostile peer: skipped
  TheCore().GetMultiplayerClient()->UpdateCutplanes(room);

  project->ReceiveSharedProjectSettings();
  const std::vector<glm::vec4> planes = octree.GetCutPlaneList();
  // The room's planes from slots 1 and 6 move up to slots 0 and 1, so the empty slots between them
  // are not kept.
  EXPECT_EQ(planes[0], room[1]);
  EXPECT_EQ(planes[1], room[6]);
  for (int i = 2; i < 10; ++i) EXPECT_EQ(planes[static_cast<size_t>(i)], glm::vec4(0.0f)) << i;
  EXPECT_EQ(octree.GetCutPlaneCount(), 2);
  // Slot 4 is empty after the exchange, yet it stays selected: what the user has picked is not
  // part of what the room replaces.
  EXPECT_EQ(octree.GetCutplaneIndex(), 4);
}

TEST_F(VoxelProjectGLTest, ReceivedRenderSettingsApplyOnlyWhenTheyDifferAndPassTheirChecks) {
  testing_support::LogCapture log;
  RecordingSender sender;
  std::unique_ptr<VoxelProject> project = OpenOwn(*s_twoChannels, &sender);
  MultiplayerClient& room = *TheCore().GetMultiplayerClient();
  RenderSchemes::Render& render = *project->GetRenderSchemes()->GetCurrentRender();
  // Looks the slider up anew at each call through the current render, so it reads the right one
  // even if a received setting were to switch renders.
  auto contrast = [&] { return project->GetRenderSchemes()->GetCurrentRender()->FindFloatSlider("Contrast")->value; };
  sender.sent.clear();

  // The project's own text changes nothing; another value is taken.
  room.UpdateShaderUniforms(sender.uniforms);
  project->ReceiveSharedProjectSettings();
  EXPECT_EQ(contrast(), 1.0f);
  // The uniforms travel as JSON with the numbers written as strings. One that names a single
  // uniform is enough; the others keep their values.
  room.UpdateShaderUniforms("{\"u_contrast\":\"2.50000\"}");
  project->SetIsAdjustingUniforms(true);
  project->ReceiveSharedProjectSettings();
  EXPECT_EQ(contrast(), 1.0f) << "not while the user drags a slider";
  project->SetIsAdjustingUniforms(false);
  project->ReceiveSharedProjectSettings();
  EXPECT_EQ(contrast(), 2.5f);
  // A text cut off in the middle, a list in place of an object and a bare number. None of them may
  // throw out of the update or touch the contrast taken before.
  for (const char* bad : {"{\"u_contrast\":", "[\"u_contrast\", \"3\"]", "3"}) {
    room.UpdateShaderUniforms(bad);
    project->ReceiveSharedProjectSettings();
    EXPECT_EQ(contrast(), 2.5f) << bad;
  }

  // Renders and variants the project does not have.
  room.UpdateShaderRenderID(project->GetRenderSchemes()->GetRenderCount());
  project->ReceiveSharedProjectSettings();
  // The count is one past the last valid id. It is ignored without an answer to the room.
  EXPECT_EQ(project->GetRenderSchemes()->GetCurrentRenderID(), 0);
  EXPECT_TRUE(sender.sent.empty());
  room.UpdateShaderRenderID(-1);
  room.UpdateShaderVariant(100000);
  project->ReceiveSharedProjectSettings();
  // With -1 the project stays on render 0 and sends that id back to the room, unlike the id that
  // was too large. The variant it does not have adds no message.
  EXPECT_EQ(sender.sent, Sent{"ShaderRenderID 0"});
  EXPECT_EQ(&render, project->GetRenderSchemes()->GetCurrentRender());
}

TEST_F(VoxelProjectGLTest, ReceivedChannelColoursAreCheckedAndNoneMeansLeaveThemAlone) {
  testing_support::LogCapture log;
  RecordingSender sender;
  std::unique_ptr<VoxelProject> project = OpenOwn(*s_twoChannels, &sender);
  MultiplayerClient& room = *TheCore().GetMultiplayerClient();
  const glm::ivec4 opened(0, 3, 5, 6);
  // The first set is the one for no colours. The second has an id one above the highest, the third
  // a single negative one. A set is taken whole or not at all, so their valid entries change
  // nothing either.
  for (const glm::ivec4& refused : {glm::ivec4(-1), glm::ivec4(1, 2, 10, 3), glm::ivec4(-1, 2, 3, 4)}) {
    room.UpdateColorMatrix(refused);
    project->ReceiveSharedProjectSettings();
    for (int channel = 0; channel < 4; ++channel) EXPECT_EQ(project->GetColorIdForChannel(channel), opened[channel]);
  }
  // Includes 9, the highest id there is, to show that the limit itself is accepted.
  room.UpdateColorMatrix(glm::ivec4(2, 4, 8, 9));
  sender.sent.clear();
  project->ReceiveSharedProjectSettings();
  EXPECT_EQ(project->GetColorIdForChannel(1), VoxelProject::kLightBlue);
  EXPECT_EQ(project->GetColorForChannel(0), glm::vec3(1.0f, 0.933f, 0.0f));
  // The renderer's matrix has to follow too. Each column is one channel's colour, with 1 in the
  // fourth place for a channel that is shown.
  EXPECT_EQ(project->GetDVR().lock()->GetColorMatrix()[1], glm::vec4(0.0f, 0.6f, 1.0f, 1.0f));
  EXPECT_TRUE(sender.sent.empty()) << "what the room sent is not sent back";
}

TEST_F(VoxelProjectGLTest, AReceivedPaletteIsTakenByNameOrFromAnEightBitRaster) {
  testing_support::LogCapture log;
  RecordingSender sender;
  std::unique_ptr<VoxelProject> project = OpenOwn(*s_project, &sender);
  RenderSchemes& schemes = *project->GetRenderSchemes();
  MultiplayerClient& room = *TheCore().GetMultiplayerClient();
  // Both rasters have the right size of 256 entries and fail on their data type alone: one has
  // 16-bit samples, the other floating-point ones.
  for (Raster::DataType refused : {Raster::R16, Raster::RGBF}) {
    room.UpdateNewColorPalette("theirs");
    room.UpdateRasterPalette(Raster::ConstructEmpty(refused, glm::ivec3(1, 256, 1)));
    project->ReceiveSharedProjectSettings();
    EXPECT_FALSE(schemes.HasPalette("theirs")) << refused;
  }
  // The name was left in the room by the refused attempts, so this raster arriving on its own is
  // enough to complete the palette.
  Raster ramp = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(1, 256, 1));
  room.UpdateRasterPalette(ramp);
  project->ReceiveSharedProjectSettings();
  EXPECT_TRUE(schemes.HasPalette("theirs"));
  EXPECT_EQ(schemes.GetCurrentPaletteID(), "theirs");
  // A peer showing its transfer function sends that palette's name and no
  // raster: no palette list holds it, yet it is taken.
  room.UpdateNewColorPalette(RenderSchemes::k_transferFunctionPaletteID);
  room.UpdateRasterPalette(Raster());
  project->ReceiveSharedProjectSettings();
  EXPECT_EQ(schemes.GetCurrentPaletteID(), RenderSchemes::k_transferFunctionPaletteID);
}

// The palette's name and its raster reach the server in records of their
// own: a snapshot may bring a new name over the raster of the palette
// before it. The palette made of that follows the raster when it arrives.
TEST_F(VoxelProjectGLTest, ARoomPaletteNamedBeforeItsRasterArrivedTakesTheRasterWhenItDoes) {
  RecordingSender sender;
  std::unique_ptr<VoxelProject> project = OpenOwn(*s_project, &sender);
  RenderSchemes& schemes = *project->GetRenderSchemes();
  MultiplayerClient& room = *TheCore().GetMultiplayerClient();
  // Filled with one level throughout, so that the first byte tells which of the two rasters a
  // palette was made from.
  const auto ramp = [](uint8_t level) {
    Raster raster = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(1, 256, 1));
    std::fill_n(raster.GetData(), raster.GetLength(), level);
    return raster;
  };
  room.UpdateNewColorPalette("first");
  room.UpdateRasterPalette(ramp(10));
  project->ReceiveSharedProjectSettings();
  // Only the name is new. The room still holds the raster of level 10 that belongs to the first
  // palette, and the project switches to the new name all the same.
  room.UpdateNewColorPalette("second");
  project->ReceiveSharedProjectSettings();
  ASSERT_EQ(schemes.GetCurrentPaletteID(), "second");
  room.UpdateRasterPalette(ramp(200));
  project->ReceiveSharedProjectSettings();
  EXPECT_EQ(schemes.GetCurrentPaletteID(), "second");
  // The name has not changed since the last call, so a check by name alone would skip this raster
  // and leave the level at 10.
  EXPECT_EQ(schemes.GetRaster().GetData()[0], 200);
}

TEST_F(VoxelProjectGLTest, TheFrameLoopAppliesTheRoomsLookWhenRemoteStateArrived) {
  VoxelProject* project = OpenMain(*s_twoChannels);
  TheCore().GetMultiplayerClient()->UpdateColorMatrix(glm::ivec4(6, 2, 5, 6));
  app_.Update(0.016f);
  EXPECT_EQ(project->GetColorIdForChannel(0), VoxelProject::kRed) << "a local write is no news";
  // Marks the state as having come from another participant. The ids written above are still in
  // the room's state and are applied in the next frame.
  TheCore().GetWorldState()->SetIsRemoteState(true);
  app_.Update(0.016f);
  EXPECT_EQ(project->GetColorIdForChannel(0), VoxelProject::kViolet);
  EXPECT_EQ(project->GetColorIdForChannel(1), VoxelProject::kYellow);
}

TEST_F(VoxelProjectGLTest, PresetsStoreTheirColoursAndRateUnderTheirOwnKeys) {
  testing_support::TempFolder folder;
  const fs::path path = CopyOf(*s_twoChannels, folder);
  testing_support::LogCapture log;
  RecordingSender sender;
  std::unique_ptr<VoxelProject> project = OpenOwn(path, &sender);
  ProjectIO::DBAccessor database = project->GetProjectFile().GetDBAccessor();
  EXPECT_TRUE(project->HasShaderPreset(0) == false);

  project->SetShaderPreset(2);
  project->SetColorIdForChannel(0, VoxelProject::kGrey);
  project->SetFrameHzIndex(3, false);
  project->SaveShaderSettings();
  // The keys of preset 2 are those of preset 0 without their first two letters: playbackHz becomes
  // aybackHz and colorSwitch:: becomes lorSwitch::. Existing databases hold these names, so they
  // cannot be tidied up without losing stored presets.
  EXPECT_EQ(database.GetExperimentInt("aybackHz", -1), 3);
  EXPECT_EQ(database.GetExperimentValue("lorSwitch::", std::vector<int32_t>()), (std::vector<int32_t>{8, 3, 5, 6}));
  // The fallback of -1 comes back, so saving preset 2 has not written the rate under preset 0's
  // key.
  EXPECT_EQ(database.GetExperimentInt("playbackHz", -1), -1);
  EXPECT_TRUE(project->HasShaderPreset(2));
  EXPECT_FALSE(project->HasShaderPreset(3));
  EXPECT_FALSE(project->HasShaderPreset(10));
  EXPECT_FALSE(project->HasShaderPreset(-1));

  // A preset never saved only changes the number; others are refused.
  project->SetColorIdForChannel(0, VoxelProject::kOrange);
  project->SetFrameHzIndex(6, false);
  // Preset 3 has nothing stored, so the orange chosen before stays and only the number of the
  // preset moves on.
  project->SetShaderPreset(3);
  EXPECT_EQ(project->GetShaderPreset(), 3);
  EXPECT_EQ(project->GetColorIdForChannel(0), VoxelProject::kOrange);
  project->SetShaderPreset(10);
  project->SetShaderPreset(-1);
  EXPECT_EQ(project->GetShaderPreset(), 3);

  sender.sent.clear();
  project->SetShaderPreset(2);
  EXPECT_EQ(project->GetColorIdForChannel(0), VoxelProject::kGrey);
  EXPECT_EQ(project->GetFrameHzIndex(), 3);
  // Loading a preset shares the shader, colours and palette again, but neither cut planes nor
  // surfaces, which are no part of a preset.
  EXPECT_EQ(sender.sent, (Sent{"ShaderRenderID 0", "ShaderVariant", "ShaderUniforms", "ColorMatrix",
                               "NewColorPalette", "RasterPalette"}));

  // Stored lists from a damaged or foreign database are checked.
  database.PutExperimentValue("lorSwitch::", std::vector<int32_t>{1, 2, 3, 4, 5});
  project->SetShaderPreset(2);
  EXPECT_EQ(project->GetColorIdForChannel(0), VoxelProject::kGrey);
  // One entry would be a valid length, so this list fails on its id alone, while the list before
  // had ids in range but one entry too many.
  database.PutExperimentValue("lorSwitch::", std::vector<int32_t>{11});
  project->SetShaderPreset(2);
  EXPECT_EQ(project->GetColorIdForChannel(0), VoxelProject::kGrey);
}

// A save the disk could not take was answered "Settings saved", with what
// part of it was written standing: now nothing of it is stored, the answer
// is false and the settings saved before stay.
TEST_F(VoxelProjectGLTest, SettingsTheDiskCannotTakeAreRefusedWholeAndThoseSavedBeforeStay) {
  testing_support::TempFolder folder;
  const fs::path path = CopyOf(*s_twoChannels, folder);
  std::unique_ptr<VoxelProject> project = OpenOwn(path, nullptr);
  const ProjectIO::DBAccessor database = project->GetProjectFile().GetDBAccessor();
  const std::string rate = ShaderPresetKeys::PlaybackHz(0);
  project->SetFrameHzIndex(3, false);
  // Stores rate 3 as the state that has to survive the failed save below.
  ASSERT_TRUE(project->SaveSettings());
  project->SetFrameHzIndex(6, false);
  testing_support::LogCapture log;
  {
    // The full disk lasts as long as this object does. The block ends it, so that the last save of
    // the test finds room again.
    const testing_support::FullDisk full(path.parent_path() / (path.stem().string() + "_metadata"), 0);
    EXPECT_FALSE(project->SaveSettings());
  }
  EXPECT_TRUE(log.Contains("could not be written to its metadata; those saved before stay")) << log.Text();
  // The rate is still the one saved first, although the project itself is already set to 6.
  EXPECT_EQ(database.GetExperimentInt(rate, -1), 3);
  EXPECT_TRUE(project->SaveSettings());
  EXPECT_EQ(database.GetExperimentInt(rate, -1), 6);
}

// The display window its source stored opens a project whose look was
// never saved: every render's window, one range per channel (the first
// range for channels the text names none for), the whole volume's window
// spanning them all, so that each channel is shaded in its own range. A
// saved look wins, and a damaged text is warned about and changes nothing.
TEST_F(VoxelProjectGLTest, AProjectOpensWithItsSourcesWindowUntilItsOwnLookIsSaved) {
  using Range = std::pair<float, float>;
  // Reads five ranges from a project: the whole volume's first, then one for each of the four
  // channels. The expected lists below are in that order, so channel n is at place n + 1.
  const auto window = [](VoxelProject& project) {
    const RenderSchemes::Render& standard = *project.GetRenderSchemes()->GetRender(0);
    const glm::vec2 single = standard.GetVec2Slider("Window")->value;
    const glm::vec4 low = standard.GetVec4Slider("RGBA Window Low")->value;
    const glm::vec4 high = standard.GetVec4Slider("RGBA Window High")->value;
    std::vector<Range> ranges{{single.x, single.y}};
    for (int channel = 0; channel < 4; ++channel) ranges.emplace_back(low[channel], high[channel]);
    return ranges;
  };
  const auto near = [](const std::vector<Range>& actual, const std::vector<Range>& expected) {
    EXPECT_EQ(actual.size(), expected.size());
    // Runs to the shorter of the two lengths, so a wrong size is reported above without reading
    // past the end here.
    for (size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
      EXPECT_NEAR(actual[i].first, expected[i].first, 1e-4f) << "range " << i;
      EXPECT_NEAR(actual[i].second, expected[i].second, 1e-4f) << "range " << i;
    }
  };
  const Range a{0.25f, 0.5f}, b{0.1f, 0.9f}, c{0.6f, 0.95f}, whole{0.0f, 1.0f};
  const auto text = [](std::initializer_list<Range> ranges) {
    std::string joined;
    for (const Range& r : ranges)
      joined += DisplayWindow::Text(r.first, r.second, 1.0) + " ";
    return joined;
  };
  // With a and b stored the whole volume runs from min(0.25, 0.1) to max(0.5, 0.9), which happens
  // to equal b. With a and c it runs from 0.25 to 0.95 and equals neither. Channels 2 and 3 have
  // no range of their own and take a, the first.
  const struct {
    std::string stored;
    std::vector<Range> opened;
  } cases[] = {
      {"", {whole, whole, whole, whole, whole}},
      {text({a}), {a, a, a, a, a}},
      {text({a, b}), {b, a, b, a, a}},
      {text({a, c}), {{0.25f, 0.95f}, a, c, a, a}},
      {"-2.5 oops", {whole, whole, whole, whole, whole}},
      {"-1 -2", {whole, whole, whole, whole, whole}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    testing_support::TempFolder folder;
    const fs::path path = CopyOf(*s_twoChannels, folder);
    // Opens the copy just to store the text and closes it again at the end of the statement. The
    // window is read when a project opens, so the effect shows in the one opened next.
    OpenOwn(path, nullptr)->GetProjectFile().ApplyWindowDefaults(c.stored);
    testing_support::LogCapture log;
    std::unique_ptr<VoxelProject> project = OpenOwn(path, nullptr);
    near(window(*project), c.opened);
    // The first damaged text holds something that is no number; the second is a pair that falls
    // instead of rising. An empty text is a normal case and must not cause a warning.
    EXPECT_EQ(log.Contains("is not rising pairs of numbers"), c.stored == "-2.5 oops" || c.stored == "-1 -2");
    // What the colour shader gets for each channel is the channel's range.
    const RenderShading shading = RenderShading::Of(project->GetRenderSchemes()->GetRender(0), true);
    for (int channel = 0; channel < 2; ++channel) {
      // Skips the first entry, which is the whole volume's range, to reach that of the channel.
      EXPECT_NEAR(shading.windowLow[channel], c.opened[1 + channel].first, 1e-4f) << "channel " << channel;
      EXPECT_NEAR(shading.windowHigh[channel], c.opened[1 + channel].second, 1e-4f) << "channel " << channel;
    }
  }
  // The user's own look, once saved, is what opens.
  testing_support::TempFolder folder;
  const fs::path path = CopyOf(*s_twoChannels, folder);
  OpenOwn(path, nullptr)->GetProjectFile().ApplyWindowDefaults(text({a}));
  {
    std::unique_ptr<VoxelProject> project = OpenOwn(path, nullptr);
    // Differs from the stored window a, so the value read after opening again shows which of the
    // two won.
    project->GetRenderSchemes()->GetRender(0)->GetVec2Slider("Window")->value = glm::vec2(b.first, b.second);
    project->SaveShaderSettings();
  }
  std::unique_ptr<VoxelProject> project = OpenOwn(path, nullptr);
  EXPECT_NEAR(window(*project)[0].first, b.first, 1e-4f);
  EXPECT_NEAR(window(*project)[0].second, b.second, 1e-4f);
}

// The contrast its source stored sets the contrast a project opens with:
// the whole volume's with one channel, each channel's with more (the first
// number for channels it names none for), held to the sliders' range. The
// optical model switches the volume render to absorption or maximum
// projection. Damaged contrast is warned about and changes nothing; a
// saved look wins over both.
TEST_F(VoxelProjectGLTest, AProjectOpensWithItsSourcesContrastAndOpticalModel) {
  // Writes the defaults into the project's file the way a conversion would leave them. They take
  // effect at the next opening, so the callers let this project go first.
  const auto store = [](VoxelProject& project, const std::string& contrast, ProjectIO::OpticalModel model) {
    ProjectIO::Project file = project.GetProjectFile();
    file.ApplyContrastDefaults(contrast);
    if (model == ProjectIO::OpticalModel::kAbsorption) file.ApplyAbsorptionModel();
    if (model == ProjectIO::OpticalModel::kMaximumProjection) file.ApplyMIPModel();
  };
  using Model = ProjectIO::OpticalModel;
  // Numbers outside the sliders' range are held to its ends: 9 becomes 4 and 0.01 becomes 0.1.
  // With two channels "0.5 3" gives channels 2 and 3 the first number, 0.5, while the contrast of
  // the whole volume stays at 1.
  const struct {
    const char* name;
    bool twoChannels;
    std::string stored;
    Model model;
    float single;
    glm::vec4 perChannel;
    const char* option;  // on in the volume render; null: neither
    bool warned;
  } cases[] = {
      {"nothing stored", false, "", Model::kDefault, 1.0f, glm::vec4(1.0f), nullptr, false},
      {"one channel", false, "2.5", Model::kAbsorption, 2.5f, glm::vec4(1.0f), "EMISSION", false},
      {"held to the range", false, "9 1", Model::kMaximumProjection, 4.0f, glm::vec4(1.0f), "MAXPROJECTION", false},
      {"per channel", true, "0.5 3", Model::kDefault, 1.0f, glm::vec4(0.5f, 3.0f, 0.5f, 0.5f), nullptr, false},
      {"one for all", true, "0.01", Model::kMaximumProjection, 1.0f, glm::vec4(0.1f), "MAXPROJECTION", false},
      {"not a number", true, "2 x", Model::kAbsorption, 1.0f, glm::vec4(1.0f), "EMISSION", true},
      {"zero", false, "0", Model::kDefault, 1.0f, glm::vec4(1.0f), nullptr, true},
      {"NaN", false, "nan", Model::kDefault, 1.0f, glm::vec4(1.0f), nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempFolder folder;
    const fs::path path = CopyOf(c.twoChannels ? *s_twoChannels : *s_project, folder);
    store(*OpenOwn(path, nullptr), c.stored, c.model);
    testing_support::LogCapture log;
    std::unique_ptr<VoxelProject> project = OpenOwn(path, nullptr);
    // The expected values depend on the number of channels, so the test stops if the copied
    // project is not the one meant.
    ASSERT_EQ(project->GetChannelCount(), c.twoChannels ? 2 : 1);
    for (int index : {0, 1, 3}) {
      const RenderSchemes::Render& render = *project->GetRenderSchemes()->GetRender(index);
      EXPECT_FLOAT_EQ(render.FindFloatSlider("Contrast")->value, c.single) << render.GetName();
      for (int channel = 0; channel < 4; ++channel)
        EXPECT_FLOAT_EQ(render.GetVec4Slider("Contrast")->value[channel], c.perChannel[channel]) << render.GetName();
    }
    const RenderSchemes::Render& volume = *project->GetRenderSchemes()->GetRender(0);
    // Both options are checked in each case, since switching one on must not leave the other on
    // beside it.
    EXPECT_EQ(volume.IsOptionEnabled("EMISSION"), c.option != nullptr && std::string(c.option) == "EMISSION");
    EXPECT_EQ(volume.IsOptionEnabled("MAXPROJECTION"), c.option != nullptr && std::string(c.option) == "MAXPROJECTION");
    EXPECT_EQ(volume.IsOptionEnabled("COLORRGB"), c.twoChannels);
    // A text that is refused affects the contrast alone: the case "not a number" still opens with
    // its absorption model.
    EXPECT_EQ(log.Contains("is not numbers above 0"), c.warned);
  }
  // The user's own look, once saved, is what opens.
  testing_support::TempFolder folder;
  const fs::path path = CopyOf(*s_project, folder);
  store(*OpenOwn(path, nullptr), "3", Model::kMaximumProjection);
  {
    std::unique_ptr<VoxelProject> project = OpenOwn(path, nullptr);
    RenderSchemes::Render& volume = *project->GetRenderSchemes()->GetRender(0);
    volume.FindFloatSlider("Contrast")->value = 0.7f;
    // The file asks for maximum projection, and the user chooses the other model and another
    // contrast. After saving, neither of the file's defaults may come back.
    volume.EnableOption("EMISSION", true, true);
    project->SaveShaderSettings();
  }
  std::unique_ptr<VoxelProject> project = OpenOwn(path, nullptr);
  const RenderSchemes::Render& volume = *project->GetRenderSchemes()->GetRender(0);
  EXPECT_FLOAT_EQ(volume.FindFloatSlider("Contrast")->value, 0.7f);
  EXPECT_TRUE(volume.IsOptionEnabled("EMISSION"));
  EXPECT_FALSE(volume.IsOptionEnabled("MAXPROJECTION"));
}

// An ImageJ hyperstack saved with a display range per channel converts,
// as the command line converts it, into a project that opens with each
// channel's own range.
TEST_F(VoxelProjectGLTest, AnImageJHyperstackOpensWithEachChannelsRange) {
  testing_support::TempFolder folder;
  const std::string source = (folder.Path() / "hyperstack.tif").string();
  // Writes 4 slices of 2 channels of 8 x 8 samples. That is 512 values, and the largest, 51100,
  // fits 16 bits. The ranges come in pairs of low and high, one pair per channel.
  const std::string script =
      "import numpy, tifffile; tifffile.imwrite('" + source +
      "', (numpy.arange(512).reshape(4, 2, 8, 8) * 100).astype(numpy.uint16), imagej=True, "
      "metadata={'axes': 'ZCYX', 'Ranges': (655.35, 6553.5, 13107.0, 52428.0)})";
  // Needs the system's Python with numpy and tifffile. If either cannot be loaded the command
  // returns something other than 0 and the test ends here.
  ASSERT_EQ(std::system(("/usr/bin/python3 -c \"" + script + "\"").c_str()), 0) << script;
  VolumeInput input;
  ASSERT_TRUE(input.Open(source, false, false)) << input.GetError();
  ProjectIO::Project made = ProjectIO::CreateProject(folder.Path(), "hyperstack", false);
  ConversionDriver driver(false);
  driver.SetInput(input.GetProvider());
  driver.SetOutput(made);
  ASSERT_TRUE(driver.Start()) << driver.GetLastError();
  // Closed before the project is opened again from its path, so that the file is not held open
  // twice.
  made.Close();
  std::unique_ptr<VoxelProject> project = OpenOwn(folder.Path() / "hyperstack" / "hyperstack.vqg", nullptr);
  ASSERT_EQ(project->GetChannelCount(), 2);
  const RenderSchemes::Render& volume = *project->GetRenderSchemes()->GetRender(0);
  const glm::vec4 low = volume.GetVec4Slider("RGBA Window Low")->value;
  const glm::vec4 high = volume.GetVec4Slider("RGBA Window High")->value;
  // The stored ranges are divided by 65535, the top of 16 bits: 655.35 gives 0.01, 6553.5 gives
  // 0.1, 13107 gives 0.2 and 52428 gives 0.8.
  EXPECT_NEAR(low[0], 0.01f, 1e-4f);
  EXPECT_NEAR(high[0], 0.1f, 1e-4f);
  EXPECT_NEAR(low[1], 0.2f, 1e-4f);
  EXPECT_NEAR(high[1], 0.8f, 1e-4f);
}

TEST_F(VoxelProjectGLTest, OpeningMigratesTheOlderColourKeysOnce) {
  testing_support::TempFolder folder;
  const fs::path path = CopyOf(*s_project, folder);
  {
    std::unique_ptr<VoxelProject> first = OpenOwn(path, nullptr);
    ProjectIO::DBAccessor database = first->GetProjectFile().GetDBAccessor();
    // Puts back the older keys as a database from before the change would hold them, one for each
    // of the presets 0, 1 and 2. The last has an id above the highest colour.
    database.PutExperimentValue("colorMatrix", std::vector<int32_t>{3, 4});
    database.PutExperimentValue("olorMatrix", std::vector<int32_t>{2});
    database.PutExperimentValue("lorMatrix", std::vector<int32_t>{12});
  }
  // Lets background work on the closed project finish before the same files are opened again.
  TaskManager::GetInstance().WaitForAll();
  testing_support::LogCapture log;
  std::unique_ptr<VoxelProject> project = OpenOwn(path, nullptr);
  ProjectIO::DBAccessor database = project->GetProjectFile().GetDBAccessor();
  // One channel: the first id becomes white.
  EXPECT_EQ(database.GetExperimentValue("colorSwitch::", std::vector<int32_t>()), (std::vector<int32_t>{7, 4}));
  EXPECT_EQ(database.GetExperimentValue("olorSwitch::", std::vector<int32_t>()), (std::vector<int32_t>{7}));
  EXPECT_TRUE(database.GetExperimentValue("lorSwitch::", std::vector<int32_t>()).empty()) << "12 is no colour";
  for (const char* old : {"colorMatrix", "olorMatrix", "lorMatrix"}) {
    std::string ignored;
    // The old keys are gone even where nothing could be taken over. Left in place, they would
    // overwrite newer colours at each later opening.
    EXPECT_FALSE(database.Get("default::" + std::string(old), ignored)) << old;
  }
  EXPECT_EQ(project->GetColorIdForChannel(0), VoxelProject::kWhite);
  EXPECT_EQ(project->GetColorIdForChannel(1), VoxelProject::kLightBlue);
}

TEST_F(VoxelProjectGLTest, ColourBlindModeOverridesStoredColoursFromTwoChannelsOn) {
  testing_support::TempFolder folder;
  const fs::path pair = CopyOf(*s_twoChannels, folder);
  const fs::path single = CopyOf(*s_project, folder);
  for (const fs::path& path : {pair, single}) {
    std::unique_ptr<VoxelProject> first = OpenOwn(path, nullptr);
    // Stores yellow for both channels, which neither the colour-blind pair nor the white of a
    // single channel would leave as it is.
    first->GetProjectFile().GetDBAccessor().PutExperimentValue("colorSwitch::", std::vector<int32_t>{2, 2});
  }
  TaskManager::GetInstance().WaitForAll();
  // The setting is read while a project opens. It is global, so it is switched back right after
  // the two openings, before any check can end the test.
  ConfigManager::SetBoolVariable("useColorBlindMode", true);
  std::unique_ptr<VoxelProject> two = OpenOwn(pair, nullptr);
  std::unique_ptr<VoxelProject> one = OpenOwn(single, nullptr);
  ConfigManager::SetBoolVariable("useColorBlindMode", false);
  EXPECT_EQ(two->GetColorIdForChannel(0), VoxelProject::kViolet);
  EXPECT_EQ(two->GetColorIdForChannel(1), VoxelProject::kYellow);
  // With one channel the colour comes from the palette, so it is white in this mode as well,
  // whatever was stored.
  EXPECT_EQ(one->GetColorIdForChannel(0), VoxelProject::kWhite);
}

TEST_F(VoxelProjectGLTest, AHiddenChannelKeepsItsColourButLeavesTheRenderersMatrix) {
  std::unique_ptr<VoxelProject> project = OpenOwn(*s_twoChannels, nullptr);
  // A copy, kept to show that the project's own matrix stays the same while a channel is hidden
  // and shown.
  const glm::mat4 stored = project->GetColorMatrix();
  // The project keeps the renderer alive. The pointer from lock() is gone after this line, so the
  // reference is good only as long as the project is.
  const DenseVoxelRenderer& renderer = *project->GetDVR().lock();
  EXPECT_EQ(renderer.GetColorMatrix()[1], glm::vec4(0.0f, 1.0f, 0.0f, 1.0f));
  // Channels 2 and 3 do not exist: shown off from the start, coloured all the same.
  EXPECT_EQ(renderer.GetColorMatrix()[2], glm::vec4(0.0f));
  EXPECT_EQ(stored[3], glm::vec4(0.67f, 0.286f, 0.67f, 1.0f));
  project->ToggleColorChannelSwitch(1);
  EXPECT_FALSE(project->GetIsChannelEnabled(1));
  EXPECT_EQ(project->GetColorMatrix(), stored);
  EXPECT_EQ(project->GetColorForChannel(1), glm::vec3(0.0f, 1.0f, 0.0f));
  // A hidden channel has a column of zeros in the renderer's matrix alone. Its colour stays in the
  // project, which is how it can come back unchanged.
  EXPECT_EQ(renderer.GetColorMatrix()[1], glm::vec4(0.0f));
  EXPECT_EQ(renderer.GetColorMatrix()[0], stored[0]);
  project->ToggleColorChannelSwitch(7);  // no such channel: only re-sends
  EXPECT_EQ(renderer.GetColorMatrix()[1], glm::vec4(0.0f));
  project->ToggleColorChannelSwitch(1);
  EXPECT_EQ(renderer.GetColorMatrix()[1], stored[1]);
}

TEST_F(VoxelProjectGLTest, HidingAChannelRemovesItsColourFromTheRender) {
  VoxelProject* project = OpenMain(*s_twoChannels);
  ASSERT_TRUE(Settle(*project));
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  const glm::vec3 centre = project->GetTransformation()->LocalToWorld(glm::vec3(0.0f));
  // At the centre both channels are lit, so red and green have to show together before one of them
  // is taken away.
  const glm::ivec3 both = RgbAt(app_.OffScreenRender(glm::ivec2(kVoxelProjectPicture)), centre);
  EXPECT_GT(both.r, 100);
  EXPECT_GT(both.g, 100);
  project->ToggleColorChannelSwitch(1);
  const glm::ivec3 redOnly = RgbAt(app_.OffScreenRender(glm::ivec2(kVoxelProjectPicture)), centre);
  EXPECT_GT(redOnly.r, 100);
  EXPECT_LT(redOnly.g, 20) << "green was channel 1's";
  project->ToggleColorChannelSwitch(1);
  EXPECT_GT(RgbAt(app_.OffScreenRender(glm::ivec2(kVoxelProjectPicture)), centre).g, 100);
}

// The orthogonal patches show each channel in its own colour at its own
// brightness, as the volume does: with the channel colours swapped (green
// first, red second) and the second channel's brightness at its minimum,
// the patches through the sphere show green, not the red of the channel
// turned down.
TEST_F(VoxelProjectGLTest, PatchesShowEachChannelInItsColourAtItsBrightness) {
  VoxelProject* project = OpenMain(*s_twoChannels);
  ASSERT_TRUE(Settle(*project));
  project->GetOctree()->EnableOrthogonalPatches(true);
  // Centred on the volume, unturned, and three quarters of its side in size, so the patches pass
  // through the sphere at the point that is measured.
  project->GetOctree()->SetOrthogonalPatches(glm::vec3(0.0f), glm::mat4(1.0f), 0.75f * kSide);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  const glm::vec3 centre = project->GetTransformation()->LocalToWorld(glm::vec3(0.0f));
  // The frame loop renders the patches before it draws the views.
  const auto picture = [&] {
    // Has to come before the picture, which shows what the slice renderer holds by then. Resetting
    // it afterwards lets the next picture start with patches rendered from the new colours and
    // brightness.
    project->GetOctree()->RenderOrthogonalPatches(project->GetDataSliceRenderer().get());
    const glm::ivec3 rgb = RgbAt(app_.OffScreenRender(glm::ivec2(kVoxelProjectPicture)), centre);
    project->GetDataSliceRenderer()->Reset();
    return rgb;
  };
  const glm::ivec3 both = picture();
  EXPECT_GT(both.r, 100);
  EXPECT_GT(both.g, 100);
  project->SetColorIdForChannel(0, VoxelProject::kGreen);
  project->SetColorIdForChannel(1, VoxelProject::kRed);
  RenderSchemes::Render& render = *project->GetRenderSchemes()->GetCurrentRender();
  ASSERT_TRUE(render.IsOptionEnabled("COLORRGB"));
  // The slider holds one brightness per channel, and y is that of channel 1. Its own minimum is
  // used instead of a fixed number, so the test follows the slider's range.
  render.GetVec3Slider("Brightness")->value.y = render.GetVec3Slider("Brightness")->min.y;
  const glm::ivec3 first = picture();
  EXPECT_GT(first.g, 100) << "channel 0 is green";
  EXPECT_LT(first.r, 20) << "channel 1, red, is turned down";
  project->GetOctree()->EnableOrthogonalPatches(false);
}

TEST_F(VoxelProjectGLTest, OpeningStoresTheDefaultMaskColourMapAndAnswersItsColours) {
  testing_support::TempFolder folder;
  const fs::path path = CopyOf(*s_project, folder);
  testing_support::LogCapture log;
  {
    std::unique_ptr<VoxelProject> first = OpenOwn(path, nullptr);
    // Covers the first id, two neighbours, one above 255 and the largest that 16 bits can hold.
    for (uint16_t id : {1, 23, 24, 300, 65535}) EXPECT_EQ(first->GetMaskColorByID(id), ProjectIO::DefaultMaskColor(id));
    EXPECT_EQ(first->GetMaskColorByID(0), 0u) << "id 0, the unpainted background, has no colour";
    // A map of another shape in the database is not uploaded as it is.
    first->GetProjectFile().GetDBAccessor().PutExperimentValue(
        "maskColorMap::1", Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(8, 8, 1)));
  }
  TaskManager::GetInstance().WaitForAll();
  std::unique_ptr<VoxelProject> project = OpenOwn(path, nullptr);
  // The 8 x 8 map stored above is not taken: the colours are the default ones again, even for an
  // id far beyond its 64 entries.
  EXPECT_EQ(project->GetMaskColorByID(300), ProjectIO::DefaultMaskColor(300));
  project->LoadMaskColorMap(256);
  EXPECT_EQ(project->GetMaskColorByID(300), ProjectIO::DefaultMaskColor(300)) << "map 256 refused";
}

TEST_F(VoxelProjectGLTest, ASlabTakesSlotsZeroAndOneAndTheNextPlaneClearsIt) {
  RecordingSender sender;
  std::unique_ptr<VoxelProject> project = OpenOwn(*s_project, &sender);
  const glm::vec4 front(0, 0, 1, -0.1f), back(0, 0, -1, 0.2f), single(1, 0, 0, 0.0f);
  sender.sent.clear();
  project->SetSlab(front, back, false);
  std::vector<glm::vec4> planes = project->GetPlaneList();
  EXPECT_EQ(planes[0], front);
  EXPECT_EQ(planes[1], back);
  EXPECT_EQ(project->GetPlaneCount(), 2);
  // The slab occupies two slots, and the first of them is the selected one. The next single plane
  // therefore replaces it there, and the slab's second plane has to be cleared as well.
  EXPECT_EQ(project->GetOctree()->GetCutplaneIndex(), 0);
  EXPECT_TRUE(project->GetIsSlabActive());
  EXPECT_EQ(std::count(sender.sent.begin(), sender.sent.end(), "Cutplanes"), 1) << "sent whatever share says";

  project->SetCutPlaneObject(single, false);
  planes = project->GetPlaneList();
  EXPECT_EQ(planes[0], single);
  // If the back plane were left behind in slot 1, the single plane would still be cut off by half
  // of a slab that is no longer active.
  EXPECT_EQ(planes[1], glm::vec4(0.0f));
  EXPECT_EQ(project->GetPlaneCount(), 1);
  EXPECT_FALSE(project->GetIsSlabActive());
}

TEST_F(VoxelProjectGLTest, SavedCutPlanesLeaveOutEmptySlots) {
  testing_support::TempFolder folder;
  const fs::path path = CopyOf(*s_project, folder);
  std::unique_ptr<VoxelProject> project = OpenOwn(path, nullptr);
  ProjectIO::DBAccessor database = project->GetProjectFile().GetDBAccessor();
  const glm::vec4 plane(0, 1, 0, -0.25f);
  // Any slot but the first will do: the slots before it stay empty and must not reach the
  // database.
  project->GetOctree()->SelectCutplaneIndex(3);
  project->SetCutPlaneObject(plane, false);
  project->SaveCutPlanes();
  // The stored list holds the one plane without its slot number, so it does not record that the
  // plane was in slot 3.
  EXPECT_EQ(database.GetVec4List("cutPlaneList"), std::vector<glm::vec4>{plane});
  project->ResetCutPlaneObject();
  project->SaveCutPlanes();
  EXPECT_TRUE(database.GetVec4List("cutPlaneList").empty());
}

// The library shows the picture through the main menu's own decoder.
TEST_F(VoxelProjectGLTest, SavingTheLookMakesTheNextFrameTheThumbnailOfAListedProjectWithoutOne) {
  testing_support::TempFolder folder;
  const fs::path path = CopyOf(*s_project, folder);
  VoxelProject* project = OpenMain(path);
  project->GetRenderSchemes()->SetCurrentPalette(kGreyPalette);
  ASSERT_TRUE(Settle(*project));
  VolumeLibrary& library = *TheCore().GetVolumeLibrary();
  CaptureManager& capture = *TheCore().GetCaptureManager();
  const std::string name = project->GetProjectName();
  // Listed without a thumbnail, which is the condition for saving to arm the capture.
  library.PutEntry(library.CreateEntryFromPath(path.string(), name), "", false);

  project->SaveShaderSettings();
  // Saving only asks for the picture. It is taken by the next drawn frame, so the library's entry
  // is still empty at this point.
  EXPECT_TRUE(capture.GetIsThumbnailCapture());
  EXPECT_TRUE(library.GetEntry(name).thumbnail.empty()) << "taken when the frame is drawn";
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  app_.DrawAll();
  EXPECT_FALSE(capture.GetIsThumbnailCapture());
  const MainMenuThumbnail::Pixels shown = MainMenuThumbnail::Decode(library.GetEntry(name).thumbnail);
  ASSERT_EQ(shown.width, 135);
  ASSERT_EQ(shown.height, 135);
  const auto sum = [&shown](size_t pixel) {
    return shown.rgba[pixel * 4] + shown.rgba[pixel * 4 + 1] + shown.rgba[pixel * 4 + 2];
  };
  int brightest = 0;
  // Searches the whole thumbnail for its brightest pixel, so the test does not depend on where the
  // sphere falls in it. The first and the last pixel stand for the dark background.
  for (size_t pixel = 0; pixel < shown.rgba.size() / 4; ++pixel) brightest = std::max(brightest, sum(pixel));
  EXPECT_GT(brightest, 150) << "the sphere is in the picture";
  EXPECT_LT(sum(0), 30);
  EXPECT_LT(sum(shown.rgba.size() / 4 - 1), 30);

  // A thumbnail once taken stays; an unlisted project arms no capture.
  app_.Update(0.016f);
  VolumeLibrary::LibraryEntry entry = library.GetEntry(name);
  // Any text that is not empty counts as a thumbnail here. It is never decoded, only seen to be
  // there.
  entry.thumbnail = "kept";
  library.PutEntry(entry, "", false);
  project->SaveShaderSettings();
  EXPECT_EQ(capture.GetCaptureReceiver(), nullptr);
  library.DeleteEntry(name);
  project->SaveShaderSettings();
  EXPECT_EQ(capture.GetCaptureReceiver(), nullptr);
  // Nor does it cut into a capture under way.
  library.PutEntry(library.CreateEntryFromPath(path.string(), name), "", false);
  const auto photo = std::make_shared<CallbackCaptureReceiver>(glm::ivec2(16), false, [](Raster) {});
  capture.SetReciever(photo);
  project->SaveShaderSettings();
  // The photo's receiver is still the one in place, so the capture somebody else asked for will
  // get its picture.
  EXPECT_EQ(capture.GetCaptureReceiver(), photo);
  capture.SetReciever(nullptr);
}

// The room's annotation plot keeps its axes in the project while it is the
// one shown.
TEST_F(VoxelProjectGLTest, SavingSettingsStoresTheAnnotationPlotsAxesOnlyWhileTheRoomShowsIt) {
  testing_support::TempFolder folder;
  VoxelProject* project = OpenMain(CopyOf(*s_project, folder));
  const std::shared_ptr<MVD::Visualization> plot =
      project->GetMultivariateDataMap().at(MVD::DataSource::Annotation);
  std::vector<MVD::ColumnPtr> columns;
  for (const char* column : {"a", "b", "c"}) {
    columns.push_back(MVD::MakeColumn(0));
    columns.back()->SetName(column);
  }
  MVD::DataSet set("set", columns);
  set.AddRow("0", {"1", "2", "3"});
  plot->SetDataSet(set);
  // The arguments are the column and then the axis: column 2 goes on the first axis and column 0
  // on the third. That gives (2, 1, 0, -1), with -1 for a colour axis without a column.
  plot->SetAxisIndex(2, 0);
  plot->SetAxisIndex(0, 2);
  const ProjectIO::DBAccessor database = project->GetProjectFile().GetDBAccessor();
  // Passed as the fallback and then compared, so getting it back means that nothing is stored
  // under the key. The table has three columns, so 7 cannot be a stored axis.
  const glm::ivec4 none(7);

  TheCore().GetMultiplayerClient()->UpdateMVDSource(static_cast<uint8_t>(MVD::DataSource::MaskStatistics));
  project->SaveSettings();
  // The room shows the mask statistics, so the axes of the annotation plot must not be written
  // although they were changed.
  EXPECT_EQ(database.GetExperimentValue(MVD::kAxisIndexKey, none), none);

  TheCore().GetMultiplayerClient()->UpdateMVDSource(static_cast<uint8_t>(MVD::DataSource::Annotation));
  project->SaveSettings();
  EXPECT_EQ(database.GetExperimentValue(MVD::kAxisIndexKey, none), glm::ivec4(2, 1, 0, -1));
  // The stored axes come back through the plot's own reader.
  plot->SetDataSet(set);
  plot->LoadAxisIndex(database);
  EXPECT_EQ(plot->GetAxisIndex(), glm::ivec4(2, 1, 0, -1));
}

// A table imported into the project and the axes saved while the room
// showed it come back when the project opens again: the annotation plot
// shows the set with those axes beside the volume, the room is told, and
// the plot colouring by mask shows the same set. A damaged set record
// opens the project without a plot.
TEST_F(VoxelProjectGLTest, OpeningShowsTheImportedTableWithTheAxesSavedBefore) {
  testing_support::TempFolder folder;
  const fs::path path = CopyOf(*s_project, folder);
  const StateSync::WorldState& world = *TheCore().GetWorldState();
  using R = StateSync::GlobalStateRecord;
  ObjectScene& scene = *TheCore().GetObjectScene();
  // Counted before any project of this test is open. The plot's frame adds one object, and closing
  // the project has to bring the count back to this number.
  const size_t sceneObjects = scene.GetObjectCount("Default");
  {
    VoxelProject* project = OpenMain(path);
    ProjectIO::Project file = project->GetProjectFile();
    const std::string experiment = file.GetDBAccessor().GetCurrentExperiment();
    ASSERT_TRUE(file.ImportMultivariateDataCSV(experiment, folder.WriteFile("cells.csv", "id,b,c\n1,2,3\n4,5,6\n").string()));
    EXPECT_EQ(world.GetField<uint8_t>(R::MVDSource), 0) << "the table came after the opening";
    MVD::Visualization& plot = *project->GetMultivariateDataMap().at(MVD::DataSource::Annotation);
    plot.SetDataSet(MVD::LoadFromProject(file.GetDBAccessor(), "cells"));
    plot.SetAxisIndex(2, 0);
    plot.SetAxisIndex(0, 2);
    // The room has to show the annotation source before the settings are saved, because the axes
    // are stored only then.
    TheCore().GetMultiplayerClient()->UpdateMVDSource(static_cast<uint8_t>(MVD::DataSource::Annotation));
    project->SaveSettings();
  }
  // Closes the project so that what is seen next was read from its files and not kept in memory.
  TheCore().CloseProjects();

  VoxelProject* reopened = OpenMain(path);
  const MVD::Visualization& plot = *reopened->GetMultivariateDataMap().at(MVD::DataSource::Annotation);
  EXPECT_EQ(plot.GetDataSet().GetColumns().size(), 3u);
  EXPECT_EQ(plot.GetPoints().size(), 2u) << "rebuilt";
  EXPECT_EQ(plot.GetAxisIndex(), glm::ivec4(2, 1, 0, -1));
  EXPECT_EQ(glm::vec3(plot.GetFrameTransform()[3]), glm::vec3(-2.5f, 0.0f, 0.5f));
  EXPECT_EQ(world.GetField<uint8_t>(R::MVDSource), static_cast<uint8_t>(MVD::DataSource::Annotation));
  // The room is told the axes as well as the source, so that the other participants see the same
  // plot.
  EXPECT_EQ(world.GetField<glm::ivec4>(R::MVDAxisIndex), glm::ivec4(2, 1, 0, -1));
  EXPECT_EQ(scene.GetObjectCount("Default"), sceneObjects + 1) << "the plot's frame can be grabbed";
  MVD::Visualization& byMask = *reopened->GetMultivariateDataMap().at(MVD::DataSource::MaskAnnotation);
  EXPECT_EQ(byMask.GetDataSet().GetColumns().size(), 3u);
  EXPECT_EQ(reopened->GetAnnotatedMaskIDColumnName(), "id");
  // Coloured by the mask-id column, the rows of masks the volume does not
  // hold are black and select nothing; another column keeps the ramp.
  byMask.SetAxisIndex(0, 3);
  byMask.Rebuild();
  // The file has a header and two rows, and each row becomes a point whichever column colours it.
  ASSERT_EQ(byMask.GetPoints().size(), 2u);
  EXPECT_FALSE(byMask.IsRampColored());
  for (const MVD::VisualizationPoint& point : byMask.GetPoints()) EXPECT_EQ(point.color, glm::ivec4(0));
  const uint16_t activeMask = reopened->GetActiveMaskID();
  // The point's mask is not in the volume, so releasing on it leaves the active mask as it was.
  byMask.OnPointRelease(1);
  EXPECT_EQ(reopened->GetActiveMaskID(), activeMask);
  // Column 1 is not the mask-id column, so its values are shown on the ramp like any other number.
  byMask.SetAxisIndex(1, 3);
  byMask.Rebuild();
  EXPECT_TRUE(byMask.IsRampColored());

  ProjectIO::DBAccessor database = reopened->GetProjectFile().GetDBAccessor();
  // Replaces the stored set by one byte, which is too short for a table. The project has to open
  // all the same, with an empty plot, no source told to the room and no frame in the scene.
  database.PutRecord(database.GetCurrentExperiment() + "::" + MVD::kDataSetKeyPrefix + "cells", std::string("\x05"));
  TheCore().CloseProjects();
  EXPECT_EQ(scene.GetObjectCount("Default"), sceneObjects) << "the closed project's frame is gone";
  VoxelProject* damaged = OpenMain(path);
  EXPECT_TRUE(damaged->GetMultivariateDataMap().at(MVD::DataSource::Annotation)->GetDataSet().IsEmpty());
  EXPECT_EQ(world.GetField<uint8_t>(R::MVDSource), 0);
  EXPECT_EQ(scene.GetObjectCount("Default"), sceneObjects);
}

// The frame loop draws the plot of the room's current source: nothing
// while the room shows none, its points (and their pick points) once it
// shows the table, again after a row is added.
TEST_F(VoxelProjectGLTest, TheFrameDrawsThePlotOfTheRoomsSourceAndRebuildsItWhenItsTableChanges) {
  testing_support::TempFolder folder;
  VoxelProject* project = OpenMain(CopyOf(*s_project, folder));
  ProjectIO::Project file = project->GetProjectFile();
  const std::string experiment = file.GetDBAccessor().GetCurrentExperiment();
  ASSERT_TRUE(file.ImportMultivariateDataCSV(experiment, folder.WriteFile("cells.csv", "id,b,c\n1,2,3\n4,5,6\n").string()));
  MVD::Visualization& plot = *project->GetMultivariateDataMap().at(MVD::DataSource::Annotation);
  plot.SetDataSet(MVD::LoadFromProject(file.GetDBAccessor(), "cells"));
  // Adds a third row to the two from the file without rebuilding, so the points can only appear
  // through the frame loop.
  plot.GetDataSet().AddRow("9", {"9", "1", "1"});
  GeometryRenderer& renderer = *TheCore().GetGeometryRenderer();
  ObjectScene& scene = *TheCore().GetObjectScene();
  // The vertices this frame queued at the plot's points.
  const auto drawnPoints = [&] {
    size_t drawn = 0;
    for (const MVD::VisualizationPoint& point : plot.GetPoints()) {
      const glm::vec3 at = plot.ToWorld(point.position);
      // Asks for each point whether some vertex lies at its place in the room. A point drawn with
      // several vertices therefore counts once, and vertices of other things in the scene do not
      // count.
      drawn += std::any_of(renderer.GetVertices().begin(), renderer.GetVertices().end(),
                           [&at](const GeometryVertex& vertex) { return glm::distance(vertex.position, at) < 1e-5f; });
    }
    return drawn;
  };
  renderer.Clear(false);
  app_.Update(0.016f);
  // The table has rows by now, but a plot that is not shown is not rebuilt either: neither points
  // nor pick points exist yet.
  EXPECT_TRUE(plot.GetPoints().empty()) << "the room shows no source";
  EXPECT_EQ(scene.GetObjectCount(MVD::kPickSceneName), 0u);

  TheCore().GetMultiplayerClient()->UpdateMVDSource(static_cast<uint8_t>(MVD::DataSource::Annotation));
  renderer.Clear(false);
  app_.Update(0.016f);
  ASSERT_EQ(plot.GetPoints().size(), 3u) << "rebuilt in the frame";
  EXPECT_EQ(drawnPoints(), 3u);
  EXPECT_EQ(scene.GetObjectCount(MVD::kPickSceneName), 3u);

  // Changes the table while it is on show. The next frame has to notice this by itself, as nothing
  // here asks for a rebuild.
  plot.GetDataSet().AddRow("10", {"10", "2", "7"});
  renderer.Clear(false);
  app_.Update(0.016f);
  EXPECT_EQ(plot.GetPoints().size(), 4u);
  EXPECT_EQ(drawnPoints(), 4u);
  TheCore().GetMultiplayerClient()->UpdateMVDSource(0);
}

TEST_F(VoxelProjectGLTest, OpeningLoadsTheStoredCutPlaneColoursAndSavingWritesTheFirstTen) {
  testing_support::TempFolder folder;
  const fs::path path = CopyOf(*s_project, folder);
  std::vector<glm::vec4> twelve;
  for (int i = 0; i < 12; ++i) twelve.emplace_back(static_cast<float>(i), 0.5f, 0.0f, 255.0f);
  {
    std::unique_ptr<VoxelProject> first = OpenOwn(path, nullptr);
    ProjectIO::DBAccessor database = first->GetProjectFile().GetDBAccessor();
    database.PutExperimentValue("cutPlanesColorList", twelve);
    // The length of 4 is given because the prefix contains zero bytes. Without it the string would
    // end at the first of them.
    database.Put("default::meshReview", std::string("\x13\x00\x00\x00", 4) + "{\"meshReview\":null}");
  }
  std::unique_ptr<VoxelProject> project = OpenOwn(path, nullptr);
  // Loading takes over the twelve colours as they are; the cut to ten happens when they are saved.
  EXPECT_EQ(project->GetCutPlaneManager()->GetColorList(), twelve);
  // The review markers read the same database.
  EXPECT_TRUE(project->GetMeshReviewPointManager()->LoadFromDB());
  project->SaveSettings();
  std::string stored;
  ASSERT_TRUE(project->GetProjectFile().GetDBAccessor().Get("default::cutPlanesColorList", stored));
  // 10, then (i, 0.5, 0, 255) as float32 for i = 0 to 9.
  std::string golden("\x0a\x00\x00\x00", 4);
  const char* const kFloatBytesOfIndex[] = {"\x00\x00\x00\x00", "\x00\x00\x80\x3f", "\x00\x00\x00\x40",
                                            "\x00\x00\x40\x40", "\x00\x00\x80\x40", "\x00\x00\xa0\x40",
                                            "\x00\x00\xc0\x40", "\x00\x00\xe0\x40", "\x00\x00\x00\x41",
                                            "\x00\x00\x10\x41"};
  for (const char* red : kFloatBytesOfIndex) {
    // Each part is built with its length of 4, since zero bytes inside a literal would otherwise
    // end it early.
    golden += std::string(red, 4) + std::string("\x00\x00\x00\x3f", 4) + std::string("\x00\x00\x00\x00", 4) +
              std::string("\x00\x00\x7f\x43", 4);
  }
  // Four bytes for the count and ten colours of four floats: 4 + 10 * 16 = 164. Twelve colours
  // would make 196.
  EXPECT_EQ(stored.size(), 164u);
  EXPECT_EQ(stored, golden);
}

TEST_F(VoxelProjectGLTest, AnEmptyMaskShowsAnEmptyHistogramAtOnce) {
  std::unique_ptr<VoxelProject> project = OpenOwn(*s_twoChannels, nullptr);
  OctreeDriver* driver = project->GetOctree();
  project->SetMaskID(5, false);
  EXPECT_EQ(driver->GetMaskID(), 5);
  // No voxel carries mask 5, so there is nothing to count. The histogram is ready at once without
  // a pass being requested.
  EXPECT_FALSE(driver->GetCreateHistogram());
  EXPECT_TRUE(driver->GetIsHistogramReady());
  // No voxels: no averages and no porosity for the tablet to show (they
  // read 0.0000 and 0.000 %).
  EXPECT_EQ(driver->GetAverageIntensities(), glm::vec4(-1.0f));
  EXPECT_TRUE(std::isnan(driver->GetPorosity()));
  EXPECT_TRUE(driver->GetCalculateColoc()) << "two channels";
}

// The statistics cycle: a volume count queues the masked ids, each frame
// asks for one id's histogram, its row is written, and the active id comes
// back at the end.
TEST_F(VoxelProjectGLTest, MaskStatisticsWriteOneRowPerMaskedId) {
  namespace VS = VolumeStatistics;
  std::unique_ptr<VoxelProject> project = OpenOwn(*s_twoChannels, nullptr);
  OctreeDriver* driver = project->GetOctree();
  // Has one place for each possible mask id, so the index is the id. Ids whose volume stays 0 are
  // not queued.
  std::vector<double> volumes(VS::kMaskIds, 0.0);
  volumes[2] = 3.0;
  volumes[9] = 0.5;
  project->SetMaskID(2, true);
  // Hands over the result of a volume count without running one on the graphics card, so the cycle
  // can be followed step by step with known numbers.
  driver->FinishVolumeCountPass(volumes);
  EXPECT_TRUE(project->GetMaskStatisticsQueue().empty()) << "the room shows no statistics";
  driver->FinishHistogramPass(VS::HistogramSums(VS::kDisplayBins));
  TheCore().GetMultiplayerClient()->UpdateMVDSource(static_cast<uint8_t>(MVD::DataSource::MaskStatistics));
  project->SetMaskID(2, true);
  EXPECT_TRUE(driver->GetCountVolume());
  driver->FinishVolumeCountPass(volumes);
  // The ids with a volume above 0, in rising order. They are queued only now that the room shows
  // the mask statistics; the same count queued nothing before.
  EXPECT_EQ(project->GetMaskStatisticsQueue(), (std::vector<uint16_t>{2, 9}));
  driver->FinishHistogramPass(VS::HistogramSums(VS::kDisplayBins));  // the request SetMaskID raised

  std::vector<uint32_t> counters(2 * VS::kDisplayBins + VS::HistogramExtraCounters(2), 0);
  // Eight counts in bin 40 of the first channel. The bins of the second channel follow after
  // kDisplayBins places and stay 0.
  counters[40] = 8;
  VS::HistogramSums sums(VS::kDisplayBins);
  ASSERT_TRUE(sums.Add(counters, 2, {1.0}));
  // The queue holds 2 and then 9, and it is worked off from its end. Each step asks for the
  // histogram of one id and waits until that pass has finished before the next.
  for (uint16_t expected : {9, 2}) {
    project->StepMaskStatistics();
    EXPECT_EQ(driver->GetMaskID(), expected);
    EXPECT_TRUE(project->GetIsMaskStatisticsRunning());
    driver->FinishHistogramPass(sums);
  }
  // One step more than there are ids: it finds the queue empty, ends the run and puts the user's
  // mask back.
  project->StepMaskStatistics();
  EXPECT_FALSE(project->GetIsMaskStatisticsRunning());
  EXPECT_EQ(driver->GetMaskID(), 2);
  const auto& rows = project->GetMaskStatisticsRows();
  ASSERT_EQ(rows.size(), 2u);
  const std::vector<std::string>& row = rows.at(9);
  ASSERT_EQ(row.size(), 12u);
  EXPECT_EQ(row[0], "9");
  EXPECT_EQ(row[1], "0.500000");
  EXPECT_EQ(row[2], "40.000000");  // channel 1 only in bin 40
  EXPECT_EQ(row[3], "40.000000");
  // A channel without any counts keeps the values its search started from, a minimum of 255 above
  // a maximum of 0.
  EXPECT_EQ(row[7], "255.000000");  // channel 2 has no positive bin
  EXPECT_EQ(row[8], "0.000000");
  // The statistics plot shows a point per mask, placed by the id on x and
  // the volume on y.
  const MVD::Visualization& plot = *project->GetMultivariateDataMap().at(MVD::DataSource::MaskStatistics);
  ASSERT_EQ(plot.GetDataSet().GetColumns().size(), 12u);
  EXPECT_EQ(plot.GetDataSet().GetColumns()[1]->GetName(), "Volume");
  ASSERT_EQ(plot.GetPoints().size(), 2u);
  for (const MVD::VisualizationPoint& point : plot.GetPoints()) {
    // Each axis is scaled to 0 to 1 over its own column. Id 2 is the smaller id with the larger
    // volume of 3, so it lands at (0, 1); id 9 with 0.5 lands at (1, 0).
    const glm::vec2 expected = point.key == "2" ? glm::vec2(0.0f, 1.0f) : glm::vec2(1.0f, 0.0f);
    EXPECT_EQ(glm::vec2(point.position), expected) << point.key;
  }
  // Coloured by the id, each point takes its mask's colour; choosing one
  // makes its mask the active one.
  MVD::Visualization& shown = *project->GetMultivariateDataMap().at(MVD::DataSource::MaskStatistics);
  // Puts column 0, the id, on the fourth axis, which is the colour.
  shown.SetAxisIndex(0, 3);
  shown.Rebuild();
  EXPECT_FALSE(shown.IsRampColored());
  size_t nine = 0;
  for (size_t i = 0; i < shown.GetPoints().size(); ++i) {
    const MVD::VisualizationPoint& point = shown.GetPoints()[i];
    EXPECT_EQ(point.color, MaskStatistics::MaskPaletteColor(std::stoi(point.key))) << point.key;
    if (point.key == "9") nine = i;
  }
  // The point is hovered before it is released, in the order in which a pointer would do it.
  shown.OnPointHoverBegin(nine, true);
  shown.OnPointRelease(nine);
  EXPECT_EQ(project->GetActiveMaskID(), 9);
  TheCore().GetMultiplayerClient()->UpdateMVDSource(0);
}

// The project of a signed 8-bit source keeps its samples shifted by 128:
// the room's statistics of a mask give each bin as the source value it
// stands for, and without the mapping (a project converted before it was
// kept) the bins, as before.
TEST_F(VoxelProjectGLTest, MaskStatisticsOfAShiftedSourceAreInTheSourcesValues) {
  namespace VS = VolumeStatistics;
  testing_support::TempFolder folder;
  const fs::path path = CopyOf(*s_twoChannels, folder);
  std::unique_ptr<VoxelProject> project = OpenOwn(path, nullptr);
  OctreeDriver* driver = project->GetOctree();
  // Two channels' bins, the porosity counter, then each channel's two sums
  // of its samples and its NaN samples (none here).
  std::vector<uint32_t> counters(2 * VS::kDisplayBins + 1 + 2 * 3, 0);
  counters[40] = 8;  // channel 1, bin 40
  VS::HistogramSums sums(VS::kDisplayBins);
  ASSERT_TRUE(sums.Add(counters, 2, {1.0}));
  driver->FinishHistogramPass(sums);
  ProjectIO::DBAccessor database = project->GetProjectFile().GetDBAccessor();
  const struct {
    const char* mapping;  // null: none
    // A source value is the bin times the scale plus the offset: 40 * 1 - 128 = -88. Without the
    // mapping the bin itself is shown.
    const char* shown;
  } cases[] = {{R"({"offset": [-128, -128], "scale": [1, 1]})", "-88.000000"}, {nullptr, "40.000000"}};
  for (const auto& c : cases) {
    if (c.mapping != nullptr) {
      database.PutValue("storedSampleMapping", std::string(c.mapping));
    } else {
      ASSERT_TRUE(database.Delete("storedSampleMapping"));
    }
    // Both passes give the same histogram, so the change in the row comes from the mapping alone.
    // It also shows that the mapping is read at each update and not once on opening.
    project->UpdateMaskMVD(9, driver->GetHistogram());
    const std::vector<std::string>& row = project->GetMaskStatisticsRows().at(9);
    ASSERT_EQ(row.size(), 12u);
    EXPECT_EQ(row[2], c.shown) << "minimum";
    EXPECT_EQ(row[3], c.shown) << "maximum";
    EXPECT_EQ(row[5], c.shown) << "mean";
  }
}

// The ROI tool's dilate mode: pressing requests one dilation on the ROI
// manager's channel, releasing (or switching projects) ends it.
TEST_F(VoxelProjectGLTest, DilationIsRequestedOnTheRoisChannelWithinItsThresholdUntilReleased) {
  std::unique_ptr<VoxelProject> project = OpenOwn(*s_twoChannels, nullptr);
  DenseVoxelRenderer& renderer = *project->GetDVR().lock();
  const MaskEditState& edit = renderer.GetMaskEdit();
  RenderSchemes::Render* render = project->GetRenderSchemes()->GetCurrentRender();
  ASSERT_NE(render->GetVec4Slider("RGBA Threshold Low"), nullptr);
  // Raises the lower threshold of channel 1 alone, so its range differs from that of channel 0 and
  // taking the wrong channel would be noticed.
  render->GetVec4Slider("RGBA Threshold Low")->value = glm::vec4(0.0f, 0.5f, 0.0f, 0.0f);
  project->AllowMaskDilation(true);
  EXPECT_TRUE(edit.GetAllowDilation());
  project->GetROIManager()->SetMaskDilateChannel(1);

  project->DilateMasks(true);
  EXPECT_EQ(renderer.GetDilationState(), 0) << "no mask edit pending";
  // Dilation needs an edit of the mask to be pending. The same call did nothing one line earlier.
  renderer.GetMaskEdit().SetMaskEditPending(true);
  project->DilateMasks(true);
  EXPECT_EQ(renderer.GetDilationState(), 1);
  EXPECT_EQ(edit.GetDilationChannel(), 1);
  const glm::vec2 native = render->GetNativeThreshold(1, true);
  // The threshold in the data's own units is held to 0 to 1 before it reaches the renderer.
  EXPECT_EQ(edit.GetDilationThresholds(), glm::clamp(native, 0.0f, 1.0f));
  EXPECT_NE(native, render->GetNativeThreshold(0, true)) << "channel 1's own threshold";

  project->GetROIManager()->SetMaskDilateChannel(0);
  project->DilateMasks(true);
  // The channel is fixed when the request starts. Another one chosen meanwhile counts only after
  // release and a new press.
  EXPECT_EQ(edit.GetDilationChannel(), 1) << "a standing request is kept";
  project->DilateMasks(false);
  EXPECT_EQ(renderer.GetDilationState(), 0);

  project->DilateMasks(true);
  // Switching projects with the button still held has to end the request, as the release may no
  // longer reach this project.
  project->ToggleIsCurrent();
  EXPECT_EQ(renderer.GetDilationState(), 0);

  testing_support::LogCapture log;
  // Channels count from 0, so 2 is the first that a project with two channels does not have.
  project->GetROIManager()->SetMaskDilateChannel(2);
  project->DilateMasks(true);
  EXPECT_EQ(renderer.GetDilationState(), 0) << "the project has two channels";
  project->AllowMaskDilation(false);
  EXPECT_FALSE(edit.GetAllowDilation());
}

// The decorations and drawings reach the opened project's database, the
// frame update batches the strokes and the end of the drawn frame empties
// the batch.
TEST_F(VoxelProjectGLTest, AnOpenedProjectStoresItsDecorationsAndDrawingsAndBatchesStrokesForOneFrame) {
  // A copy: the arrow and the stroke stay in the project and would show in
  // the pictures of the tests that open it after this one.
  testing_support::TempFolder folder;
  VoxelProject* project = OpenMain(CopyOf(*s_project, folder));
  DecoratorToolManager* decorations = project->GetDecoratorToolManager();
  DrawingManager* drawings = project->GetDrawingManager();
  ASSERT_NE(decorations, nullptr);
  ASSERT_NE(drawings, nullptr);
  decorations->PushArrow({1, 0, 0, 1}, {0, 0, 0, 1}, 0.5f, {255, 0, 0, 255});
  DrawingNodes::Stroke stroke;
  for (int i = 0; i < 4; ++i) {
    stroke.push_back(DrawingNodes::MakeNode({float(i), 0, 0}, {0, 0, 1}, {0, 240, 15}, 1.0f, 1,
                                            DrawingNodes::kPointAdded, 1));
  }
  drawings->AddStroke(stroke);
  // Only a damaged stored value holds a stroke without nodes; it is not
  // batched.
  drawings->GetCurrentUserDrawings().insert(drawings->GetCurrentUserDrawings().begin(), DrawingNodes::Stroke{});
  ProjectIO::DBAccessor db = project->GetProjectFile().GetDBAccessor();
  // The arrow is in the database as soon as it is pushed, without the settings being saved.
  EXPECT_EQ(db.GetExperimentInt("m_arrow_count", -1), 1);
  std::string stored;
  EXPECT_TRUE(db.Get("default::drawings", stored));
  app_.Update(0.016f);
  // Two strokes are in the list and one is batched: the one without nodes has no first vertex, and
  // the line below that reads [0][0] relies on its being left out.
  ASSERT_EQ(drawings->GetBatchVertices().size(), 1u);
  EXPECT_EQ(drawings->GetBatchBrushTypes(), std::vector<int32_t>{1});
  const DrawingManager::BrushVertex& first = drawings->GetBatchVertices()[0][0];
  EXPECT_NEAR(glm::distance(first.position, project->GetTransformation()->LocalToWorld(glm::vec3(0.0f))), 0.0f,
              1e-5f);
  // The stroke's width of 1 is in project units, so in the room it is multiplied by the project's
  // scale. The first node at the origin lands at the volume's centre.
  EXPECT_NEAR(first.width, project->GetTransformation()->GetScale(), 1e-7f);
  // A frame that is not drawn (an iconified window) does not pile up.
  app_.Update(0.016f);
  // The second update replaces the batch of the first. Emptying it is otherwise left to the drawn
  // frame, so without this an undrawn window would add a stroke at each update.
  EXPECT_EQ(drawings->GetBatchVertices().size(), 1u);
  app_.DrawAll();
  EXPECT_TRUE(drawings->GetBatchVertices().empty());
}

}  // namespace
