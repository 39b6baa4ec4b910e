// Opening converted projects through the application's Core and drawing
// them with the frame loop, on Mesa's software rasteriser under Xvfb. The
// fixture converts a synthetic volume of two time points: a bright sphere
// in the centre, then a small bright sphere off to +x.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include <boost/filesystem/operations.hpp>
#include <glm/glm.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/conversiondriver.h"
#include "foundation/voxels/dataprovider.h"
#include "foundation/voxels/ireader.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "nqframework/nqcamera.h"
#include "projectfileio/projectcreation.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/roommanager.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"
#include "vqapplication.h"

namespace fs = boost::filesystem;

namespace {

constexpr int kSide = 64;
constexpr int kPicture = 128;
constexpr int kGreyPalette = 0;

// Frame 0: a sphere of radius 0.3 about the centre; frame 1: a sphere of
// radius 0.12 about (0.75, 0.5, 0.5), in units of the side.
class TwoTimePointReader : public IReader {
 public:
  explicit TwoTimePointReader(int channels) : m_channels(channels) {}
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override {
    Raster block = Raster::ConstructEmpty(
        ProjectIO::DataTypeAndChannelToRasterType(ProjectIO::UINT8, GetChannelsCount()), size);
    const glm::vec3 centre = frame == 0 ? glm::vec3(0.5f) : glm::vec3(0.75f, 0.5f, 0.5f);
    const float radius = frame == 0 ? 0.3f : 0.12f;
    for (int z = 0; z < size.z; ++z)
      for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
          const glm::vec3 p = (glm::vec3(offset + glm::ivec3(x, y, z)) + 0.5f) / static_cast<float>(kSide);
          const uint8_t value = glm::length(p - centre) < radius ? 255 : 0;
          for (int c = 0; c < m_channels; ++c) block.GetScanLinePtr(y, z)[x * m_channels + c] = value;
        }
    return block;
  }
  glm::ivec3 GetSize() const override { return glm::ivec3(kSide); }
  int GetFrameCount() const override { return m_channels == 1 ? 2 : 1; }
  ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT8; }
  ProjectIO::Channels GetChannelsCount() const override { return static_cast<ProjectIO::Channels>(m_channels); }
  bool HasSupportOfArbitraryReads() const override { return true; }

 private:
  int m_channels;
};

fs::path Convert(const fs::path& folder, const std::string& name, int channels) {
  ProjectIO::Project created = ProjectIO::CreateProject(folder, name, false);
  {
    ConversionDriver driver(false);
    driver.SetInput(DataProvider(std::make_shared<TwoTimePointReader>(channels)));
    driver.SetOutput(created);
    driver.Start();
    EXPECT_TRUE(driver.Succeeded()) << driver.GetLastError();
  }
  created.Close();
  return folder / name / (name + ".vqg");
}

std::map<std::string, std::string> FolderBytes(const fs::path& folder) {
  std::map<std::string, std::string> bytes;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (!fs::is_regular_file(entry.path())) continue;
    std::ifstream in(entry.path().string(), std::ios::binary);
    bytes[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return bytes;
}

class VoxelProjectGLTest : public testing::Test {
 protected:
  // One context for the suite: the shader manager keeps the programs it
  // made for the rest of the process.
  static void SetUpTestSuite() {
    s_context = new testing_support::HiddenGLContext;
    s_folder = new testing_support::TempFolder;
    s_project = new fs::path(Convert(s_folder->Path(), "sphere", 1));
    s_twoChannels = new fs::path(Convert(s_folder->Path(), "pair", 2));
  }
  static void TearDownTestSuite() {
    TaskManager::GetInstance().WaitForAll();
    delete s_project;
    delete s_twoChannels;
    delete s_folder;
    delete s_context;
  }

  void SetUp() override {
    ASSERT_TRUE(s_context->Valid());
    app_.SetupFileSystem();
    app_.SetHasGlfw(true);
    app_.SetDPI(96, 96);
    ASSERT_EQ(app_.Init(), 0);
    ConfigManager::SetBoolVariable("MSAA", false);
    ConfigManager::SetBoolVariable("FXAA", false);
    ConfigManager::SetStringVariable("videoCaptureMode", "Standard");
    ConfigManager::SetIntVariable("skyboxID", -1);
    ConfigManager::SetIntVariable("maxLevel", 0);
    ConfigManager::SetFloatVariable("blockStop", 1.0f);
    ConfigManager::SetIntVariable("maxUploadMBPerUpdate", 128);
    ConfigManager::SetIntVariable("streamingLoaderSlots", 64);
    ConfigManager::SetBoolVariable("distanceFade", false);
    ConfigManager::SetBoolVariable("forceIsotropicity", false);
    ConfigManager::SetFloatVariable("headClippingRadius", 0.01f);
    ConfigManager::SetStringVariable("foveatedRendering", "Off");
    // The volume is looked at over the clear colour, without the room.
    TheCore().GetRoom()->SetRoomVisibleState(false);
  }
  void TearDown() override {
    TaskManager::GetInstance().WaitForAll();
    app_.Free();
  }

  Core& TheCore() { return *app_.GetCore(); }

  // The opening sequence of a main project as the library's card runs it.
  VoxelProject* OpenMain(const fs::path& path) {
    auto* project = new VoxelProject(&TheCore(), false);
    project->Init();
    project->OpenProjectFile(path.string().c_str(), false, true);
    TheCore().SetProject(project);
    project->LoadFirstFrame();
    return project;
  }

  // Frames of the application until the shown time point is complete.
  bool Settle(VoxelProject& project) {
    for (int frame = 0; frame < 600; ++frame) {
      app_.Update(0.016f);
      if (!project.IsBusy()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Brightness (r + g + b) of the last picture where the room point
  // `world` lands, moved by `pixels` along x.
  int SumAt(const Raster& picture, const glm::vec3& world, int pixels = 0) {
    const NQ::Camera& camera = *TheCore().GetCamera();
    glm::vec4 clip = camera.GetProjectionMatrix() * camera.GetViewMatrix() * glm::vec4(world, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    const int x = static_cast<int>((ndc.x + 1.0f) * 0.5f * kPicture) + pixels;
    const int y = static_cast<int>((ndc.y + 1.0f) * 0.5f * kPicture);
    return PixelSum(picture, x, y);
  }
  static int PixelSum(const Raster& picture, int x, int y) {
    const uint8_t* rgb = picture.GetData() + (static_cast<size_t>(y) * kPicture + x) * 3;
    return rgb[0] + rgb[1] + rgb[2];
  }
  static void ExpectDarkCorners(const Raster& picture) {
    for (int x : {2, kPicture - 3})
      for (int y : {2, kPicture - 3}) EXPECT_LT(PixelSum(picture, x, y), 30) << x << " " << y;
  }

  static testing_support::HiddenGLContext* s_context;
  static testing_support::TempFolder* s_folder;
  static fs::path* s_project;
  static fs::path* s_twoChannels;
  testing_support::RedirectedUserFolders folders_;
  vqApplication app_;
};

testing_support::HiddenGLContext* VoxelProjectGLTest::s_context = nullptr;
testing_support::TempFolder* VoxelProjectGLTest::s_folder = nullptr;
fs::path* VoxelProjectGLTest::s_project = nullptr;
fs::path* VoxelProjectGLTest::s_twoChannels = nullptr;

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

TEST_F(VoxelProjectGLTest, AProjectThatCannotBeOpenedThrowsAndWritesNothing) {
  testing_support::TempFolder damaged;
  const fs::path copy = damaged.Path() / "sphere";
  fs::create_directories(copy);
  for (const fs::directory_entry& entry : fs::directory_iterator(s_project->parent_path())) {
    if (fs::is_regular_file(entry.path())) fs::copy_file(entry.path(), copy / entry.path().filename());
  }
  {
    std::fstream data((copy / "sphere.vqg").string(), std::ios::in | std::ios::out | std::ios::binary);
    data.write("damaged!", 8);
  }
  const std::map<std::string, std::string> before = FolderBytes(damaged.Path());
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
  TaskManager::GetInstance().WaitForAll();
  EXPECT_EQ(FolderBytes(damaged.Path()), before);
}

TEST_F(VoxelProjectGLTest, TheFrameLoopDrawsEachTimePointOfTheMainProject) {
  VoxelProject* project = OpenMain(*s_project);
  project->GetRenderSchemes()->SetCurrentPalette(kGreyPalette);
  ASSERT_TRUE(Settle(*project));
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  const Raster first = app_.OffScreenRender(glm::ivec2(kPicture));
  ASSERT_EQ(first.GetSize(), glm::ivec3(kPicture, kPicture, 1));
  const ITransformation& frame = *project->GetTransformation();
  const glm::vec3 centre = frame.LocalToWorld(glm::vec3(0.0f));
  const glm::vec3 offCentre = frame.LocalToWorld(glm::vec3(0.25f * kSide, 0.0f, 0.0f));
  EXPECT_GT(SumAt(first, centre), 150);
  ExpectDarkCorners(first);

  project->LoadNextFrame();
  EXPECT_EQ(project->GetCurrentFrameId(), 1);
  EXPECT_EQ(project->GetOctree()->GetFrame(), 1);
  ASSERT_TRUE(Settle(*project));
  const Raster second = app_.OffScreenRender(glm::ivec2(kPicture));
  EXPECT_LT(SumAt(second, centre), 30) << "the first sphere is gone";
  EXPECT_GT(SumAt(second, offCentre), 150);
  ExpectDarkCorners(second);
  // The window's own frame draws it too.
  app_.DrawAll();
}

TEST_F(VoxelProjectGLTest, PlaybackStepsThroughTheTimePointsAsTheirBlocksArrive) {
  VoxelProject* project = OpenMain(*s_project);
  ASSERT_TRUE(Settle(*project));
  project->SetFrameHzIndex(8);  // 60 Hz
  project->SetPlayState(true);
  std::vector<int> shown{project->GetCurrentFrameId()};
  for (int frame = 0; frame < 400 && shown.size() < 3; ++frame) {
    app_.Update(0.02f);
    if (shown.empty() || shown.back() != project->GetCurrentFrameId()) shown.push_back(project->GetCurrentFrameId());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 0}));
}

TEST_F(VoxelProjectGLTest, TheAttachedProjectStandsBesideTheMainOneAndTakesTurnsBeingCurrent) {
  VoxelProject* main = OpenMain(*s_project);
  auto* attached = new VoxelProject(&TheCore(), true);
  attached->Init();
  attached->SetIsCurrent(false);
  attached->SetIsBound(true);
  TheCore().SetAttachedProject(attached);
  attached->ResetFrameHz();
  attached->OpenProjectFile(s_project->string().c_str(), true, true);
  attached->LoadFirstFrame();
  const glm::vec3 offset =
      attached->GetTransformation()->GetPosition() - main->GetTransformation()->GetPosition();
  EXPECT_NEAR(glm::length(offset - glm::vec3(1.42f, 0.0f, 0.0f)), 0.0f, 1e-5f);
  EXPECT_EQ(TheCore().GetCurrentProject(), main);
  attached->ToggleIsCurrent();
  EXPECT_EQ(TheCore().GetCurrentProject(), attached);
  EXPECT_TRUE(attached->GetIsBoundingBoxFading());
  ASSERT_TRUE(Settle(*attached));
  app_.OffScreenRender(glm::ivec2(32));
}

}  // namespace
