// A volume project's surface extraction and automatic counting requests,
// and the ROI menus after a volume count, on Mesa's software rasteriser
// under Xvfb (the projects: projects/voxelprojectglfixture.h). The
// extractions run to their end; counting is stood in for by a counter of
// the test's own.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <glm/glm.hpp>

#include "configsettings/configmanager.h"
#include "misc/csharpcallback.h"
#include "foundation/voxels/autoannotation/autocounting/iautocounter.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "foundation/voxels/statistics/volumestatistics.h"
#include "nqframework/nqshader/nqshader.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "projects/voxelprojectglfixture.h"
#include "scene/roommanager.h"
#include "support/logcapture.h"
#include "taskmanager/taskmanager.h"

namespace {

namespace VS = VolumeStatistics;
using testing_support::kSide;

constexpr const char* kWaitingMessage = "[[[[[[[[[[[[[[Waiting on previous tasks.]]]]]]]]]]]]]]";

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
  struct MeshBox {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
  };
  static MeshBox BoxOf(SurfaceMesh& mesh) {
    MeshBox box;
    mesh.GetBoundingBox(box.min, box.max);
    return box;
  }
  // Runs the project's extraction to its end; the log of the run.
  static std::string RunExtraction(VoxelProject& project) {
    testing_support::LogCapture log;
    MeshManager& meshes = *project.GetMeshManager();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (meshes.IsBusy() && std::chrono::steady_clock::now() < deadline) {
      meshes.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(meshes.IsBusy());
    return log.Text();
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
  std::vector<uint32_t> counters(VS::kIntensityBins + 1, 0);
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
class ProjectMeshGLTest : public testing_support::VoxelProjectGLFixture {};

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
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (meshes.IsBusy() && std::chrono::steady_clock::now() < deadline) {
    meshes.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(meshes.IsBusy());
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

}  // namespace
