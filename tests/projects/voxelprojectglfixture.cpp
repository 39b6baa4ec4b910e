/*
 * Builds small synthetic volumes, converts them into project files on disk and opens those for
 * tests that draw. Suite set-up makes one GL context and one temporary folder, then runs a
 * procedural reader through the conversion driver; the resulting paths are kept in statics that
 * the suite's tests share. Each test then starts its own application on that context, opens a
 * project by path and runs frames until it is no longer busy. Background tasks are waited for
 * before the application, the files or the context go away.
 */
#include "projects/voxelprojectglfixture.h"

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <glm/glm.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/readers/dataprovider.h"
#include "foundation/voxels/readers/ireader.h"
#include "projectfileio/projectcreation.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/roommanager.h"
#include "taskmanager/taskmanager.h"
#include "support/testapplication.h"

namespace fs = boost::filesystem;

namespace testing_support {

namespace {

// One channel or more, each time point a bright sphere (in units of the
// side) or, of radius 0, dark.
class SpheresReader : public IReader {
 public:
  SpheresReader(int channels, std::vector<VoxelProjectGLFixture::Sphere> spheres)
      : m_channels(channels), m_spheres(std::move(spheres)) {}
  // `frame` indexes the spheres unchecked, so it must stay below GetFrameCount().
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override {
    Raster block = Raster::ConstructEmpty(
        ProjectIO::DataTypeAndChannelToRasterType(ProjectIO::UINT8, GetChannelsCount()), size);
    const VoxelProjectGLFixture::Sphere& sphere = m_spheres[static_cast<size_t>(frame)];
    for (int z = 0; z < size.z; ++z)
      for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
          // Adding the block's offset makes a voxel's value independent of how the volume is cut
          // into blocks. With radius 0.3 about 0.5, voxel 13 on the middle row has its centre at
          // 13.5 / 64 = 0.211 and is bright; voxel 12, at 0.195, is dark.
          const glm::vec3 p = (glm::vec3(offset + glm::ivec3(x, y, z)) + 0.5f) / static_cast<float>(kSide);
          // The strict comparison is what leaves a sphere of radius 0 without a single bright
          // voxel.
          const uint8_t value = glm::length(p - sphere.centre) < sphere.radius ? 255 : 0;
          // Channels are interleaved: with two of them, voxel x = 5 fills bytes 10 and 11 of its
          // row.
          for (int c = 0; c < m_channels; ++c) block.GetScanLinePtr(y, z)[x * m_channels + c] = value;
        }
    return block;
  }
  glm::ivec3 GetSize() const override { return glm::ivec3(kSide); }
  int GetFrameCount() const override { return static_cast<int>(m_spheres.size()); }
  ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT8; }
  ProjectIO::Channels GetChannelsCount() const override { return static_cast<ProjectIO::Channels>(m_channels); }
  // Holds because ReadBlock computes each voxel from its position alone and keeps no state between
  // calls.
  bool HasSupportOfArbitraryReads() const override { return true; }

 private:
  int m_channels;
  std::vector<VoxelProjectGLFixture::Sphere> m_spheres;
};

}  // namespace

HiddenGLContext* VoxelProjectGLFixture::s_context = nullptr;
TempFolder* VoxelProjectGLFixture::s_folder = nullptr;
fs::path* VoxelProjectGLFixture::s_project = nullptr;
fs::path* VoxelProjectGLFixture::s_twoChannels = nullptr;

fs::path VoxelProjectGLFixture::ConvertSpheres(const fs::path& folder, const std::string& name, int channels,
                                               const std::vector<Sphere>& spheres) {
  ProjectIO::Project created = ProjectIO::CreateProject(folder, name, false);
  {
    // The inner scope destroys the driver before the project it writes to is closed.
    ConversionDriver driver(false);
    driver.SetInput(DataProvider(std::make_shared<SpheresReader>(channels, spheres)));
    driver.SetOutput(created);
    driver.Start();
    // EXPECT, since gtest's ASSERT macros need a function returning void; a failed conversion
    // still returns a path.
    EXPECT_TRUE(driver.Succeeded()) << driver.GetLastError();
  }
  created.Close();
  return folder / name / (name + ".vqg");
}

void VoxelProjectGLFixture::SetUpTestSuite() {
  s_context = new HiddenGLContext;
  s_folder = new TempFolder;
  const Sphere central{glm::vec3(0.5f), 0.3f};
  // The second sphere spans 0.63 to 0.87 in x, so the volume's centre is bright at the first time
  // point and dark at the second.
  s_project = new fs::path(ConvertSpheres(s_folder->Path(), "sphere", 1,
                                          {central, Sphere{glm::vec3(0.75f, 0.5f, 0.5f), 0.12f}}));
  s_twoChannels = new fs::path(ConvertSpheres(s_folder->Path(), "pair", 2, {central}));
}

void VoxelProjectGLFixture::TearDownTestSuite() {
  // A task still running could be using the project files or the context deleted below.
  TaskManager::GetInstance().WaitForAll();
  delete s_project;
  delete s_twoChannels;
  delete s_folder;
  delete s_context;
}

void VoxelProjectGLFixture::SetUp() {
  // A fatal failure here makes gtest skip the test body, though TearDown still runs.
  ASSERT_TRUE(s_context->Valid());
  testing_support::PrepareTestApplication(app_);
  ASSERT_EQ(app_.Init(), 0);
  // Settings are static and TearDown does not put them back, so each test writes the same starting
  // values before it opens a project. Derived fixtures change theirs after calling this.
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

void VoxelProjectGLFixture::TearDown() {
  TaskManager::GetInstance().WaitForAll();
  app_.Free();
}

VoxelProject* VoxelProjectGLFixture::OpenMain(const fs::path& path) {
  auto* project = new VoxelProject(&TheCore(), false);
  project->Init();
  project->OpenProjectFile(path.string().c_str(), false, true);
  // The fixture keeps no owning pointer and never deletes the project; the caller gets a plain
  // pointer to use.
  TheCore().SetProject(project);
  project->LoadFirstFrame();
  return project;
}

std::unique_ptr<VoxelProject> VoxelProjectGLFixture::OpenOwn(const fs::path& path, LookSender* sender,
                                                             bool attached) {
  auto project = std::make_unique<VoxelProject>(&TheCore(), attached);
  // Set before Init and the opening, so the sender is in place throughout both; tests may pass
  // null.
  project->SetLookSender(sender);
  project->Init();
  project->OpenProjectFile(path.string().c_str(), attached, true);
  // The caller owns the project. Held in a local of the test body, it is destroyed before TearDown
  // frees the application.
  return project;
}

fs::path VoxelProjectGLFixture::CopyOf(const fs::path& project, const TempFolder& into) {
  const fs::path copy = into.Path() / project.parent_path().filename();
  fs::create_directories(copy);
  // The iterator yields a directory before its contents, so a file's target folder exists by the
  // time it is copied.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(project.parent_path())) {
    const fs::path target = copy / fs::relative(entry.path(), project.parent_path());
    if (fs::is_directory(entry.path())) {
      fs::create_directories(target);
    } else {
      // Without an overwrite option this throws if the target exists, so one folder takes a single
      // copy of a given project.
      fs::copy_file(entry.path(), target);
    }
  }
  return copy / project.filename();
}

bool VoxelProjectGLFixture::Settle(VoxelProject& project) {
  // At least one frame runs before the first check. A project that stays busy gives false after
  // 600 frames, at least 6 seconds of sleeping, so a test fails instead of hanging.
  for (int frame = 0; frame < 600; ++frame) {
    app_.Update(0.016f);
    if (!project.IsBusy()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace testing_support
