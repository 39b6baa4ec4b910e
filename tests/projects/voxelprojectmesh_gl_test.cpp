// A volume project's surface extraction and automatic counting requests,
// and the ROI menus after a volume count, on Mesa's software rasteriser
// under Xvfb (the projects: projects/voxelprojectglfixture.h). The
// extractions run to their end; counting is stood in for by a counter of
// the test's own.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "configsettings/configmanager.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/readers/dataprovider.h"
#include "foundation/voxels/readers/ireader.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "projectfileio/maskfile.h"
#include "projectfileio/projectcreation.h"
#include "misc/csharpcallback.h"
#include "foundation/voxels/autoannotation/autocounting/iautocounter.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "foundation/voxels/statistics/volumestatistics.h"
#include "nqframework/nqshader/nqshader.h"
#include "foundation/meshmanager/meshextractionplan.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "projects/voxelprojectglfixture.h"
#include "scene/roommanager.h"
#include "support/logcapture.h"
#include "support/meshmeasures.h"
#include "support/tempfolder.h"
#include "taskmanager/taskmanager.h"

namespace {

namespace VS = VolumeStatistics;
using testing_support::kSide;

constexpr const char* kWaitingMessage = "[[[[[[[[[[[[[[Waiting on previous tasks.]]]]]]]]]]]]]]";

// The manager's work to its end without frames, as the command line runs
// it (or a generous time).
void RunUntilIdle(MeshManager& meshes) { EXPECT_TRUE(meshes.RunUntilIdle(60.0)); }

struct MeshBox {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
};

MeshBox BoxOf(SurfaceMesh& mesh) {
  MeshBox box;
  mesh.GetBoundingBox(box.min, box.max);
  return box;
}

// Runs the project's extraction to its end; the log of the run.
std::string RunExtraction(VoxelProject& project) {
  testing_support::LogCapture log;
  RunUntilIdle(*project.GetMeshManager());
  return log.Text();
}

class MeshRequestGLTest : public testing_support::VoxelProjectGLFixture {
 protected:
  void SetUp() override {
    VoxelProjectGLFixture::SetUp();
    ConfigManager::SetBoolVariable("mcSingleMask", false);
  }

  // The main project, with the ROI box over the upper half of x.
  VoxelProject* OpenWithRoi(const boost::filesystem::path& path) {
    VoxelProject* project = OpenMain(path);
    project->GetROIManager()->SetRoiBB(glm::vec3(0.0f, -kSide / 2.0f, -kSide / 2.0f), glm::vec3(kSide / 2.0f), false);
    return project;
  }
  static NQ::Shader& MaskProgram(VoxelProject& project) {
    return *project.GetDVR().lock()->GetComputeProgram(DenseVoxelRenderer::ComputeProgram::kMeshMask);
  }
  static GLint Location(const NQ::Shader& program, const char* name) {
    return glGetUniformLocation(program.GetProgramId(), name);
  }
  static glm::vec2 ReadVec2(const NQ::Shader& program, const char* name) {
    glm::vec2 value(-1.0f);
    glGetUniformfv(program.GetProgramId(), Location(program, name), &value.x);
    return value;
  }
  static GLint ReadInt(const NQ::Shader& program, const char* name) {
    GLint value = -1;
    glGetUniformiv(program.GetProgramId(), Location(program, name), &value);
    return value;
  }
  // Values the extraction must overwrite, and another program current.
  static void Scramble(NQ::Shader& program) {
    program.Use();
    glUniform2f(Location(program, "u_nativeThreshold"), -5.0f, -5.0f);
    glUniform1i(Location(program, "u_cullPaint"), 1);
    NQ::Shader::ResetCurrentProgram();
    glUseProgram(0);
  }
};

TEST_F(MeshRequestGLTest, MaskMeshesTakeTheRoiTheChannelAndTheRendersThresholdOnTheMaskProgram) {
  VoxelProject* project = OpenWithRoi(*s_twoChannels);
  NQ::Shader& program = MaskProgram(*project);
  ASSERT_TRUE(program.IsLinked());
  ASSERT_NE(Location(program, "u_nativeThreshold"), -1);
  OctreeDriver* driver = project->GetOctree();
  driver->SetMaskedVolume(3, 1.0f);
  driver->SetMaskedVolume(9, 2.5f);
  project->GetMeshManager()->SetMeshChannel(1);
  RenderSchemes::Render* render = project->GetRenderSchemes()->GetCurrentRender();
  render->GetVec4Slider("RGBA Threshold Low")->value = glm::vec4(0.1f, 0.7f, 0.0f, 0.0f);
  const glm::vec2 channelOne = glm::clamp(render->GetNativeThreshold(1, true), 0.0f, 1.0f);
  ASSERT_GE(channelOne.x, 0.7f) << "the mesh manager's channel, not channel 0";

  struct Case {
    bool singleMask;
  };
  MeshBox channelOneBox;
  for (const Case& c : {Case{false}, Case{true}}) {
    ConfigManager::SetBoolVariable("mcSingleMask", c.singleMask);
    Scramble(program);
    project->CreateMesh();
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), program.GetProgramId()) << c.singleMask;
    EXPECT_EQ(ReadVec2(program, "u_nativeThreshold"), channelOne) << c.singleMask;
    EXPECT_EQ(ReadInt(program, "u_cullPaint"), 0) << c.singleMask;
    const std::string log = RunExtraction(*project);
    EXPECT_FALSE(log.empty());
    const std::vector<std::shared_ptr<SurfaceMesh>> made = project->GetMeshSetPtr()->GetMeshes();
    ASSERT_FALSE(made.empty()) << log;
    const MeshBox box = BoxOf(*made.back());
    // The ROI's upper half of x, and channel one's sphere (its low threshold
    // 0.7 keeps the bright core) within the volume on y and z.
    EXPECT_GE(box.min.x, kSide / 2.0f) << c.singleMask;
    EXPECT_GT(box.min.y, 8.0f) << c.singleMask;
    EXPECT_LT(box.max.y, kSide - 8.0f) << c.singleMask;
    if (!c.singleMask) channelOneBox = box;
  }
  // Channel 0's threshold 0.1 takes the sphere's dimmer rim as well.
  project->GetMeshManager()->SetMeshChannel(0);
  project->CreateMesh();
  RunExtraction(*project);
  const MeshBox channelZeroBox = BoxOf(*project->GetMeshSetPtr()->GetMeshes().back());
  EXPECT_LT(channelZeroBox.min.y, channelOneBox.min.y);
  EXPECT_GT(channelZeroBox.max.y, channelOneBox.max.y);
}

// The driver's intensity-list pass calls the project back, and the
// extraction runs over the ROI with the whole range inside.
TEST_F(MeshRequestGLTest, IntensityMeshesAskForTheListFirstThenExtractOverTheRoi) {
  VoxelProject* project = OpenWithRoi(*s_project);
  NQ::Shader& program = MaskProgram(*project);
  OctreeDriver* driver = project->GetOctree();
  MeshManager* meshes = project->GetMeshManager();
  meshes->SetWaitingForIntensities(true);
  project->CreateMeshByIntensity();
  EXPECT_TRUE(driver->GetCreateHistogram());
  EXPECT_EQ(driver->GetHistogramMode(), 3);
  EXPECT_FALSE(meshes->IsBusy()) << "nothing is extracted before the list exists";
  EXPECT_TRUE(meshes->GetWaitingForIntensities());

  Scramble(program);
  std::vector<uint32_t> counters(VS::kIntensityBins + VS::HistogramExtraCounters(1), 0);
  counters[0] = 40;  // the background is never a surface
  counters[17] = 2;
  counters[255] = 9;
  VS::HistogramSums sums(VS::kIntensityBins);
  ASSERT_TRUE(sums.Add(counters, 1, {1.0}));
  driver->FinishHistogramPass(sums);

  EXPECT_FALSE(meshes->GetWaitingForIntensities());
  EXPECT_FALSE(driver->GetIsIntensityListReady()) << "the list is used once";
  EXPECT_EQ(ReadVec2(program, "u_nativeThreshold"), glm::vec2(0.0f, 1.0f));
  EXPECT_EQ(ReadInt(program, "u_cullPaint"), 0);
  const std::string log = RunExtraction(*project);
  // The whole range is inside: the surface is the ROI's box, the upper
  // half of x.
  ASSERT_EQ(project->GetMeshSetPtr()->GetMeshes().size(), 1u) << log;
  const MeshBox box = BoxOf(*project->GetMeshSetPtr()->GetMeshes().back());
  EXPECT_GE(box.min.x, kSide / 2.0f);
  EXPECT_LE(box.min.y, 1.0f);
  EXPECT_GE(box.max.x, kSide - 1.0f);

  // As labels, an 8-bit project's values are the labels themselves: the
  // sphere's 255.
  meshes->SetSegmentationMode(true);
  project->CreateMeshByIntensity();
  driver->FinishHistogramPass(sums);
  const std::string labelLog = RunExtraction(*project);
  const std::vector<std::shared_ptr<SurfaceMesh>> made = project->GetMeshSetPtr()->GetMeshes();
  ASSERT_EQ(made.size(), 2u) << labelLog;
  const std::string name = made.back()->GetName();
  EXPECT_EQ(name.substr(name.size() - 8), "_255.obj") << name;
  const MeshBox sphere = BoxOf(*made.back());
  EXPECT_GE(sphere.min.x, kSide / 2.0f);
  EXPECT_NEAR(sphere.min.y, kSide * 0.2f, 1.5f);
  EXPECT_NEAR(sphere.max.x, kSide * 0.8f, 1.5f);
}

TEST_F(MeshRequestGLTest, ABusyManagerOrAProjectNotCurrentTurnsRequestsAway) {
  VoxelProject* project = OpenWithRoi(*s_project);
  MeshManager* meshes = project->GetMeshManager();
  OctreeDriver* driver = project->GetOctree();
  driver->SetMaskedVolume(3, 1.0f);
  project->CreateMesh();
  ASSERT_TRUE(meshes->IsBusy()) << "its blocks are queued";
  {
    testing_support::LogCapture log;
    project->CreateMesh();
    project->CreateMeshByIntensity();
    EXPECT_FALSE(driver->GetCreateHistogram()) << "no intensity list is asked for";
    size_t waiting = 0;
    for (const std::string& call : log.Calls()) waiting += call.find(kWaitingMessage) != std::string::npos;
    EXPECT_EQ(waiting, 2u) << log.Text();
  }
  RunExtraction(*project);

  project->SetIsCurrent(false);
  testing_support::LogCapture log;
  project->CreateMesh();
  project->CreateMeshByIntensity();
  EXPECT_FALSE(meshes->IsBusy());
  EXPECT_FALSE(driver->GetCreateHistogram());
  EXPECT_FALSE(log.Contains(kWaitingMessage));
}

// A volume count changes the masks' volumes the ROI menus list.
TEST_F(MeshRequestGLTest, AVolumeCountMarksTheRoiMenusDirty) {
  std::unique_ptr<VoxelProject> project = OpenOwn(*s_project, nullptr);
  ROIManager* roi = project->GetROIManager();
  roi->SetAreMenusDirty(false, false);
  std::vector<double> volumes(VS::kMaskIds, 0.0);
  volumes[4] = 2.0;
  project->GetOctree()->FinishVolumeCountPass(volumes);
  EXPECT_EQ(roi->GetAreMenusDirty(), std::make_pair(true, true));
  roi->SetAreMenusDirty(false, false);
  project->GetOctree()->ResetMaskedVolume();
  EXPECT_EQ(roi->GetAreMenusDirty(), std::make_pair(true, true));
}

// A counter whose progress the test sets.
class FakeCounter : public IAutoCounter {
 public:
  void Run() override { ++runs; }
  float GetProgress() const override { return progress; }
  int runs = 0;
  float progress = 0.0f;
};

// Records what the room's progress bar is asked to do.
class BarRecorder : public CSharpCallback {
 public:
  explicit BarRecorder(std::vector<std::string>& calls) : m_calls(calls) {}
  void PerformVoidCallback() override { m_calls.push_back("close"); }
  void PerformVoidCallbackStringArg(const std::string& value) override { m_calls.push_back("open " + value); }
  void PerformVoidCallbackFloatArg(float value) override {
    m_calls.push_back("update " + std::to_string(static_cast<int>(value)));
  }

 private:
  std::vector<std::string>& m_calls;
};

class AutoCountGLTest : public testing_support::VoxelProjectGLFixture {
 protected:
  struct Made {
    VoxelProject* project;
    TaskManager* tasks;
    float threshold;
    bool async;
  };

  void SetUp() override {
    VoxelProjectGLFixture::SetUp();
    ConfigManager::SetIntVariable("autoCountChn", 0);
    AutoCounting::SetFactory([this](VoxelProject& project, TaskManager& tasks, float threshold, bool async) {
      made_.push_back({&project, &tasks, threshold, async});
      counter_ = std::make_shared<FakeCounter>();
      return counter_;
    });
    RoomManager* room = TheCore().GetRoom();
    room->SetProgressBarCallback(&bar_);
    room->SetUpdateProgressBarCallback(&bar_);
    room->SetCloseProgressBarCallback(&bar_);
  }
  void TearDown() override {
    AutoCounting::SetFactory(AutoCounting::BuiltInFactory());
    RoomManager* room = TheCore().GetRoom();
    room->SetProgressBarCallback(nullptr);
    room->SetUpdateProgressBarCallback(nullptr);
    room->SetCloseProgressBarCallback(nullptr);
    VoxelProjectGLFixture::TearDown();
  }

  std::vector<Made> made_;
  std::shared_ptr<FakeCounter> counter_;
  std::vector<std::string> barCalls_;
  BarRecorder bar_{barCalls_};
};

TEST_F(AutoCountGLTest, ACountUsesTheChosenChannelsThresholdClampedAndRunsOneAtATime) {
  std::unique_ptr<VoxelProject> project = OpenOwn(*s_twoChannels, nullptr);
  RenderSchemes::Render* render = project->GetRenderSchemes()->GetCurrentRender();
  render->GetVec4Slider("RGBA Threshold Low")->value = glm::vec4(0.1f, 0.7f, 0.0f, 0.0f);
  struct Case {
    int channel;
    float threshold;
  };
  // Channel 7 has no threshold at all (0): the lowest 8-bit step is used.
  for (const Case& c : {Case{1, render->GetNativeThreshold(1, true).x}, Case{7, 0.003921569f}}) {
    ConfigManager::SetIntVariable("autoCountChn", c.channel);
    made_.clear();
    project->TiledConvolution(false);
    ASSERT_EQ(made_.size(), 1u) << c.channel;
    EXPECT_EQ(made_[0].project, project.get());
    EXPECT_NE(made_[0].tasks, &TaskManager::GetInstance()) << "the project's own workers";
    EXPECT_FLOAT_EQ(made_[0].threshold, c.threshold) << c.channel;
    EXPECT_FALSE(made_[0].async);
    EXPECT_EQ(counter_->runs, 1);
    EXPECT_EQ(project->GetAutoCounter(), counter_.get());

    testing_support::LogCapture log;
    project->TiledConvolution();
    EXPECT_EQ(made_.size(), 1u) << "one at a time, finished or not";
    EXPECT_TRUE(log.Contains("========== Auto counter running. ==========")) << log.Text();

    std::weak_ptr<FakeCounter> released = counter_;
    counter_.reset();
    project->ResetAutoCounter();
    EXPECT_TRUE(released.expired());
    EXPECT_EQ(project->GetAutoCounter(), nullptr);
  }
  EXPECT_GE(render->GetNativeThreshold(1, true).x, 0.7f);
}

TEST_F(AutoCountGLTest, WithoutACountingImplementationNothingStarts) {
  AutoCounting::SetFactory(nullptr);
  std::unique_ptr<VoxelProject> project = OpenOwn(*s_project, nullptr);
  testing_support::LogCapture log;
  project->TiledConvolution();
  EXPECT_EQ(project->GetAutoCounter(), nullptr);
  EXPECT_TRUE(log.Contains("Automatic counting is not available in this build.")) << log.Text();
}

TEST_F(AutoCountGLTest, TheProgressBarShowsTheRunningCountAndLeavesOtherBarsAlone) {
  VoxelProject* project = OpenMain(*s_project);
  RoomManager* room = TheCore().GetRoom();
  project->TiledConvolution();
  for (float progress : {0.25f, 0.5f, 1.0f, 1.0f}) {
    counter_->progress = progress;
    project->Update(0.016f);
  }
  EXPECT_EQ(barCalls_, (std::vector<std::string>{"open Auto Counting", "update 25", "update 50", "close"}));
  EXPECT_FALSE(room->HasProgressBar());

  // A finished count held on does not close another task's bar.
  barCalls_.clear();
  room->OpenProgressBar("Exporting Project: x");
  project->Update(0.016f);
  EXPECT_TRUE(room->HasProgressBar());
  room->CloseProgressBar();

  // A count dropped while running takes its bar with it.
  project->ResetAutoCounter();
  project->TiledConvolution();
  counter_->progress = 0.5f;
  project->Update(0.016f);
  barCalls_.clear();
  project->ResetAutoCounter();
  EXPECT_EQ(barCalls_, std::vector<std::string>{"close"});
  EXPECT_FALSE(room->HasProgressBar());
}

// The whole chain from the project: its mask program's pass over each
// block on the render thread, marching cubes on the manager's workers, and
// the mesh of the voxels the render shows in the project's own set.
class ProjectMeshGLTest : public testing_support::VoxelProjectGLFixture {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  // Settings outlive a test; the mask tests turn this one on.
  void TearDown() override {
    ConfigManager::SetBoolVariable("positiveMask", false);
    VoxelProjectGLFixture::TearDown();
  }
  // The label cube converted once for the suite (below); each test opens
  // a copy, as a test stores meshes and masks into it.
  static testing_support::TempFolder* s_cubeFolder;
  static boost::filesystem::path* s_cube;
};

testing_support::TempFolder* ProjectMeshGLTest::s_cubeFolder = nullptr;
boost::filesystem::path* ProjectMeshGLTest::s_cube = nullptr;

TEST_F(ProjectMeshGLTest, TheShownSphereBecomesOneMeshOfTheProjectsSetBlockByBlock) {
  ConfigManager::SetBoolVariable("mcSingleMask", false);
  VoxelProject* project = OpenMain(*s_project);
  ASSERT_TRUE(Settle(*project));
  project->GetROIManager()->SetRoiBB(glm::vec3(-kSide / 2.0f), glm::vec3(kSide / 2.0f), false);
  MeshManager& meshes = *project->GetMeshManager();
  meshes.SetExtractionLevel(1);
  testing_support::LogCapture log;
  project->CreateMeshOfIds({1});
  EXPECT_TRUE(meshes.IsBusy());
  RunUntilIdle(meshes);
  for (int block = 1; block <= 8; ++block) {
    EXPECT_TRUE(log.Contains("Raster " + std::to_string(block) + " has been loaded.")) << block;
  }
  EXPECT_TRUE(log.Contains("All new meshes loaded.")) << log.Text();
  const std::vector<std::shared_ptr<SurfaceMesh>> made = project->GetMeshSetPtr()->GetMeshes();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->GetName().rfind("sphere_", 0), 0u) << made[0]->GetName();
  glm::vec3 min(0.0f);
  glm::vec3 max(0.0f);
  made[0]->GetBoundingBox(min, max);
  // The sphere of radius 0.3 of the side about the centre, in voxels.
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(min[axis], kSide * 0.2f, 1.5f) << axis;
    EXPECT_NEAR(max[axis], kSide * 0.8f, 1.5f) << axis;
  }
}


// A 128-voxel volume of 16-bit labels: a cube of label 5 about the centre,
// across the blocks of the finest level on every axis.
constexpr int kLargeSide = 128;
constexpr uint16_t kPaintedId = 3;
constexpr uint16_t kCubeLabel = 5;
constexpr float kPaintedRadius = 30.0f;
constexpr int kCubeFirst = 52;
constexpr int kCubeEnd = 76;

bool InCubeRange(int v) { return v >= kCubeFirst && v < kCubeEnd; }

// Fills the row's voxels from `first` (volume x) that lie in the cube.
void FillCubeRow(uint16_t* row, int first, int width) {
  for (int x = std::max(kCubeFirst - first, 0); x < std::min(kCubeEnd - first, width); ++x) row[x] = kCubeLabel;
}

class LabelCubeReader : public IReader {
 public:
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override {
    Raster block = Raster::ConstructEmpty(Raster::R16, size);
    for (int z = 0; z < size.z; ++z)
      for (int y = 0; y < size.y; ++y)
        if (InCubeRange(offset.y + y) && InCubeRange(offset.z + z)) {
          FillCubeRow(reinterpret_cast<uint16_t*>(block.GetScanLinePtr(y, z)), offset.x, size.x);
        }
    return block;
  }
  glm::ivec3 GetSize() const override { return glm::ivec3(kLargeSide); }
  int GetFrameCount() const override { return 1; }
  ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT16; }
  ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
  bool HasSupportOfArbitraryReads() const override { return true; }
};

boost::filesystem::path ConvertLabelCube(const boost::filesystem::path& folder) {
  ProjectIO::Project created = ProjectIO::CreateProject(folder, "cube", false);
  {
    ConversionDriver driver(false);
    driver.SetInput(DataProvider(std::make_shared<LabelCubeReader>()));
    driver.SetOutput(created);
    driver.Start();
    EXPECT_TRUE(driver.Succeeded()) << driver.GetLastError();
  }
  created.Close();
  return folder / "cube" / "cube.vqg";
}

// A ball of id 3 painted into a mask of `size` texels over the volume,
// radius 30 voxels about the centre.
Raster PaintedBall(const glm::ivec3& size) {
  Raster mask = Raster::ConstructEmpty(Raster::R16, size);
  const glm::vec3 texel = glm::vec3(kLargeSide) / glm::vec3(size);
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y)
      for (int x = 0; x < size.x; ++x) {
        const glm::vec3 centre = (glm::vec3(x, y, z) + 0.5f) * texel;
        const bool inside = glm::length(centre - glm::vec3(kLargeSide / 2.0f)) < kPaintedRadius;
        reinterpret_cast<uint16_t*>(mask.GetScanLinePtr(y, z))[x] = inside ? kPaintedId : 0;
      }
  return mask;
}

// The labels of every voxel, x fastest, as the extraction sees them: the
// painted id where the mask texel under the voxel's centre holds it, or
// the stored label.
void WriteVoxelLabels(const boost::filesystem::path& path, const Raster* mask) {
  std::vector<uint16_t> labels(static_cast<size_t>(kLargeSide) * kLargeSide * kLargeSide, 0);
  // The texel under voxel v along an axis of n texels.
  auto texelOf = [](int v, int n) {
    return static_cast<int>((static_cast<float>(v) + 0.5f) / static_cast<float>(kLargeSide) * static_cast<float>(n));
  };
  for (int z = 0; z < kLargeSide; ++z)
    for (int y = 0; y < kLargeSide; ++y) {
      uint16_t* row = &labels[(static_cast<size_t>(z) * kLargeSide + static_cast<size_t>(y)) * kLargeSide];
      if (mask == nullptr) {
        if (InCubeRange(y) && InCubeRange(z)) FillCubeRow(row, 0, kLargeSide);
        continue;
      }
      const glm::ivec3 size = mask->GetSize();
      const auto* texels =
          reinterpret_cast<const uint16_t*>(mask->GetScanLinePtr(texelOf(y, size.y), texelOf(z, size.z)));
      for (int x = 0; x < kLargeSide; ++x) row[x] = texels[texelOf(x, size.x)];
    }
  std::ofstream out(path.string(), std::ios::binary);
  out.write(reinterpret_cast<const char*>(labels.data()), static_cast<std::streamsize>(labels.size() * 2));
}

void ProjectMeshGLTest::SetUpTestSuite() {
  VoxelProjectGLFixture::SetUpTestSuite();
  s_cubeFolder = new testing_support::TempFolder;
  s_cube = new boost::filesystem::path(ConvertLabelCube(s_cubeFolder->Path()));
}

void ProjectMeshGLTest::TearDownTestSuite() {
  delete s_cube;
  delete s_cubeFolder;
  VoxelProjectGLFixture::TearDownTestSuite();
}

// The painted mask of the volume renderer and the stored labels, each
// through the project's own mask program at the finest level, into two
// closed meshes that VTK's discrete marching cubes agrees with, stored and
// found again by the next opening.
TEST_F(ProjectMeshGLTest, APaintedMaskAndAStoredLabelBecomeClosedMeshesAcrossTheBlocksAndAreStored) {
  testing_support::TempFolder folder;
  const boost::filesystem::path path = CopyOf(*s_cube, folder);
  ConfigManager::SetBoolVariable("mcSingleMask", false);
  VoxelProject* project = OpenMain(path);
  ASSERT_TRUE(Settle(*project));
  ASSERT_GE(project->GetProjectFile().GetPyramidHeight(), 1);
  project->GetROIManager()->SetRoiBB(glm::vec3(-1.0e9f), glm::vec3(1.0e9f), false);
  std::shared_ptr<DenseVoxelRenderer> renderer = project->GetDVR().lock();
  ASSERT_NE(renderer, nullptr);
  const Raster mask = PaintedBall(renderer->GetMaskEdit().GetMaskVolumeSize());
  renderer->SetMaskRaster(mask);
  renderer->CreateMaskVolume(true);
  MeshManager& meshes = *project->GetMeshManager();
  meshes.SetExtractionLevel(9);

  testing_support::LogCapture log;
  ConfigManager::SetBoolVariable("positiveMask", true);
  project->CreateMeshOfIds({kPaintedId});
  RunUntilIdle(meshes);
  ConfigManager::SetBoolVariable("positiveMask", false);
  meshes.SetSegmentationMode(true);
  project->CreateMeshOfIds({kCubeLabel});
  RunUntilIdle(meshes);
  EXPECT_EQ(meshes.GetExtractionLevel(), project->GetProjectFile().GetPyramidHeight());
  const std::shared_ptr<MeshSet> set = project->GetMeshSetPtr();
  ASSERT_EQ(set->GetMeshes().size(), 2u) << log.Text();

  const boost::filesystem::path painted = folder.Path() / "painted.raw";
  const boost::filesystem::path stored = folder.Path() / "stored.raw";
  WriteVoxelLabels(painted, &mask);
  WriteVoxelLabels(stored, nullptr);
  const std::map<int, testing_support::ReferenceSurface> vtk =
      testing_support::VtkLabelSurfaces(kLargeSide, {{kPaintedId, painted.string()}, {kCubeLabel, stored.string()}});
  ASSERT_EQ(vtk.size(), 2u) << "python3-vtk9 gave no surfaces";
  std::vector<std::string> made;
  const std::vector<std::shared_ptr<SurfaceMesh>> extracted = set->GetMeshes();
  for (const auto& [label, suffix] : {std::make_pair(int{kPaintedId}, "_3.obj"), std::make_pair(int{kCubeLabel}, "_5.obj")}) {
    const auto found = std::find_if(extracted.begin(), extracted.end(), [&](const auto& mesh) {
      const std::string name = mesh->GetName();
      return name.size() > 6 && name.compare(name.size() - 6, 6, suffix) == 0;
    });
    ASSERT_NE(found, extracted.end()) << suffix;
    SurfaceMesh& mesh = **found;
    made.push_back(mesh.GetName());
    EXPECT_EQ(testing_support::BoundaryEdgeCount(mesh), 0u) << mesh.GetName() << " is not closed across the blocks";
    const testing_support::ReferenceSurface& expected = vtk.at(label);
    EXPECT_NEAR(testing_support::SurfaceArea(mesh), expected.area, 0.02 * expected.area) << mesh.GetName();
    const MeshBox box = BoxOf(mesh);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(box.min[axis], expected.min[axis], 1.0f) << mesh.GetName() << " axis " << axis;
      EXPECT_NEAR(box.max[axis], expected.max[axis], 1.0f) << mesh.GetName() << " axis " << axis;
    }
  }

  meshes.SaveNewMeshes(set);
  RunUntilIdle(meshes);
  EXPECT_TRUE(log.Contains("New meshes have been saved.")) << log.Text();
  // The save's last render-thread job ran before the wait ended.
  EXPECT_EQ(set->GetNewMeshCount(), 0u);
  std::sort(made.begin(), made.end());
  EXPECT_EQ(testing_support::StoredMeshNames(path, meshes.GetMeshFolder()), made);
}

// Six boxes of labels 1 to 6, each lying on one face of a 64-voxel volume
// (label 1 on x = 0, 2 on the last x, 3 on y = 0 ...), of 8- or 16-bit
// voxels.
constexpr int kFacesSide = 64;

uint16_t FaceBoxLabel(int x, int y, int z) {
  const int inner = 20;
  const int outer = kFacesSide - 1 - inner;
  auto within = [](int v) { return v >= 24 && v < 40; };
  if (x < inner && within(y) && within(z)) return 1;
  if (x > outer && within(y) && within(z)) return 2;
  if (y < inner && within(x) && within(z)) return 3;
  if (y > outer && within(x) && within(z)) return 4;
  if (z < inner && within(x) && within(y)) return 5;
  if (z > outer && within(x) && within(y)) return 6;
  return 0;
}

class FaceBoxReader : public IReader {
 public:
  explicit FaceBoxReader(bool eightBit) : m_eightBit(eightBit) {}
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override {
    Raster block = Raster::ConstructEmpty(m_eightBit ? Raster::R8 : Raster::R16, size);
    for (int z = 0; z < size.z; ++z)
      for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
          const uint16_t label = FaceBoxLabel(offset.x + x, offset.y + y, offset.z + z);
          if (m_eightBit) {
            block.GetScanLinePtr(y, z)[x] = static_cast<uint8_t>(label);
          } else {
            reinterpret_cast<uint16_t*>(block.GetScanLinePtr(y, z))[x] = label;
          }
        }
    return block;
  }
  glm::ivec3 GetSize() const override { return glm::ivec3(kFacesSide); }
  int GetFrameCount() const override { return 1; }
  ProjectIO::DataType GetDataType() const override { return m_eightBit ? ProjectIO::UINT8 : ProjectIO::UINT16; }
  ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
  bool HasSupportOfArbitraryReads() const override { return true; }

 private:
  bool m_eightBit;
};

// Labels touching each face of the volume, in 8- and 16-bit volumes alike,
// at the root level and across the blocks of the finest: each label k is
// found as k and its surface is closed at the volume's faces, the low ones
// too, with the area and box VTK gives over the volume padded with zeros,
// and, at the finest level (the volume's own voxels), the very triangles
// scikit-image's marching cubes gives over each label's mask padded so.
TEST_F(ProjectMeshGLTest, LabelsTouchingEveryFaceGiveClosedSurfacesInEightAndSixteenBitVolumes) {
  testing_support::TempFolder folder;
  const boost::filesystem::path labels = folder.Path() / "labels.raw";
  {
    std::vector<uint16_t> voxels;
    for (int z = 0; z < kFacesSide; ++z)
      for (int y = 0; y < kFacesSide; ++y)
        for (int x = 0; x < kFacesSide; ++x) voxels.push_back(FaceBoxLabel(x, y, z));
    std::ofstream out(labels.string(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(voxels.data()), static_cast<std::streamsize>(voxels.size() * 2));
  }
  std::map<int, std::string> volumes;
  for (int label = 1; label <= 6; ++label) volumes[label] = labels.string();
  const std::map<int, testing_support::ReferenceSurface> vtk =
      testing_support::VtkLabelSurfaces(kFacesSide, volumes, true);
  ASSERT_EQ(vtk.size(), 6u) << "python3-vtk9 gave no surfaces";
  const std::map<int, testing_support::ReferenceSurface> skimage =
      testing_support::SkimageLabelSurfaces(kFacesSide, volumes);
  ASSERT_EQ(skimage.size(), 6u) << "python3-skimage gave no surfaces";
  for (const bool eightBit : {true, false}) {
    for (const int level : {0, 9}) {
      SCOPED_TRACE(std::string(eightBit ? "8-bit" : "16-bit") + " at level " + std::to_string(level));
      const std::string name = eightBit ? "faces8" : "faces16";
      ProjectIO::Project created = ProjectIO::CreateProject(folder.Path(), name + std::to_string(level), false);
      {
        ConversionDriver driver(false);
        driver.SetInput(DataProvider(std::make_shared<FaceBoxReader>(eightBit)));
        driver.SetOutput(created);
        driver.Start();
        ASSERT_TRUE(driver.Succeeded()) << driver.GetLastError();
      }
      created.Close();
      const std::string stem = name + std::to_string(level);
      VoxelProject* project = OpenMain(folder.Path() / stem / (stem + ".vqg"));
      ASSERT_TRUE(Settle(*project));
      project->GetROIManager()->SetRoiBB(glm::vec3(-1.0e9f), glm::vec3(1.0e9f), false);
      MeshManager& meshes = *project->GetMeshManager();
      meshes.SetExtractionLevel(level);
      meshes.SetSegmentationMode(true);
      project->CreateMeshOfIds({1, 2, 3, 4, 5, 6, 7});
      RunUntilIdle(meshes);
      meshes.SetSegmentationMode(false);
      EXPECT_EQ(meshes.GetIdsWithoutSurface(), std::vector<uint16_t>{7});
      const std::vector<std::shared_ptr<SurfaceMesh>> made = project->GetMeshSetPtr()->GetMeshes();
      ASSERT_EQ(made.size(), 6u);
      for (const std::shared_ptr<SurfaceMesh>& mesh : made) {
        const std::string meshName = mesh->GetName();
        const int label = meshName[meshName.size() - 5] - '0';
        ASSERT_TRUE(vtk.count(label)) << meshName;
        EXPECT_EQ(testing_support::BoundaryEdgeCount(*mesh), 0u) << meshName << " is open";
        const testing_support::ReferenceSurface& expected = vtk.at(label);
        // VTK's discrete cases cut the boxes' edges otherwise than ours.
        EXPECT_NEAR(testing_support::SurfaceArea(*mesh), expected.area, 0.05 * expected.area) << meshName;
        if (level == 9) {
          const testing_support::ReferenceSurface& cubes = skimage.at(label);
          EXPECT_EQ(static_cast<size_t>(mesh->GetIndexCount()) / 3, cubes.triangles) << meshName;
          EXPECT_NEAR(testing_support::SurfaceArea(*mesh), cubes.area, 1e-4 * cubes.area) << meshName;
        }
        const MeshBox box = BoxOf(*mesh);
        for (int axis = 0; axis < 3; ++axis) {
          EXPECT_NEAR(box.min[axis], expected.min[axis], 1e-3f) << meshName << " axis " << axis;
          EXPECT_NEAR(box.max[axis], expected.max[axis], 1e-3f) << meshName << " axis " << axis;
        }
      }
    }
  }
}

// The ball of id 3 (radius 30 voxels about the centre) in the mask block
// of the node whose box is `box`: texel centres in voxels of the volume.
Raster PaintedBallInBlock(const NodeBox& box, const glm::ivec3& size) {
  Raster mask = Raster::ConstructEmpty(Raster::R16, size);
  const glm::vec3 origin = box.min * static_cast<float>(kLargeSide);
  const glm::vec3 texel = (box.max - box.min) * static_cast<float>(kLargeSide) / glm::vec3(size);
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y)
      for (int x = 0; x < size.x; ++x) {
        const glm::vec3 centre = origin + (glm::vec3(x, y, z) + 0.5f) * texel;
        const bool inside = glm::length(centre - glm::vec3(kLargeSide / 2.0f)) < kPaintedRadius;
        reinterpret_cast<uint16_t*>(mask.GetScanLinePtr(y, z))[x] = inside ? kPaintedId : 0;
      }
  return mask;
}

// In mask preview each block's mask comes from its own mask block; the
// octree's fixed level is the level extracted, whatever the menu's level.
TEST_F(ProjectMeshGLTest, InMaskPreviewTheFixedLevelIsExtractedFromEachBlocksOwnMask) {
  testing_support::TempFolder folder;
  VoxelProject* project = OpenMain(CopyOf(*s_cube, folder));
  ASSERT_TRUE(Settle(*project));
  project->GetROIManager()->SetRoiBB(glm::vec3(-1.0e9f), glm::vec3(1.0e9f), false);
  constexpr int kFixedLevel = 1;
  const int treeK = project->GetProjectFile().GetTreeK();
  ASSERT_EQ(treeK, 8);
  OctreeDriver& octree = *project->GetOctree();
  ProjectIO::MaskFile& file = octree.GetMaskFile();
  const std::vector<NodeBox> boxes = MeshExtractionPlan::LevelBoxes(kFixedLevel, treeK);
  for (size_t i = 0; i < boxes.size(); ++i) {
    const int64_t node = 1 + static_cast<int64_t>(i);
    file.AppendBlock(0, node);
    ASSERT_TRUE(file.WriteBlock(0, node, PaintedBallInBlock(boxes[i], file.GetPaddedBlockSize()))) << node;
  }
  octree.ToggleMaskPreviewMode(true);
  octree.SetResolutionMode(1);
  octree.UpdateFixedLevel(kFixedLevel, false);
  MeshManager& meshes = *project->GetMeshManager();
  meshes.SetExtractionLevel(0);
  ConfigManager::SetBoolVariable("positiveMask", true);
  ConfigManager::SetBoolVariable("mcSingleMask", false);
  testing_support::LogCapture log;
  project->CreateMeshOfIds({kPaintedId});
  RunUntilIdle(meshes);
  EXPECT_EQ(meshes.GetExtractionLevel(), kFixedLevel);
  for (int block = 1; block <= 8; ++block) {
    EXPECT_TRUE(log.Contains("Raster " + std::to_string(block) + " has been pushed to queue.")) << block;
  }
  const std::vector<std::shared_ptr<SurfaceMesh>> made = project->GetMeshSetPtr()->GetMeshes();
  ASSERT_EQ(made.size(), 1u) << log.Text();
  EXPECT_EQ(testing_support::BoundaryEdgeCount(*made[0]), 0u);
  // The outermost voxel centres inside are 34.5 and 93.5 on every axis; the
  // surface passes halfway to the next.
  const MeshBox box = BoxOf(*made[0]);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(box.min[axis], 34.0f, 0.5f) << axis;
    EXPECT_NEAR(box.max[axis], 94.0f, 0.5f) << axis;
  }
}

}  // namespace
