// The ray caster's measurement against a converted project whose layer and
// pores are known, its sites and export, and the project it measures in.
#include "projects/raycaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/packing.hpp>

#include "capture/callbackcapturereceiver.h"
#include "capture/capturemanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/readers/dataprovider.h"
#include "foundation/voxels/fakereader.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/projectcreation.h"
#include "projectfileio/projectestimates.h"
#include "projects/iprogresssink.h"
#include "projects/raycastproject.h"
#include "taskmanager/taskmanager.h"
#include "support/faultstorage.h"
#include "support/freshsettings.h"
#include "support/heldworkers.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace {

constexpr int kSide = 64;
constexpr int kSteps = 64;
// The layer fills voxel planes 20 to 39; every plane whose index is a
// multiple of 4 is empty (pores), the others hold `solid` (1000 in 16 bits:
// a reader of bytes would see something else).
constexpr int kLayerFirst = 20;
constexpr int kLayerEnd = 40;
constexpr double kSolid = 1000.0;

ProjectIO::Project LayerProject(const testing_support::TempFolder& folder,
                                ProjectIO::DataType type = ProjectIO::UINT16, double solid = kSolid,
                                const std::string& name = "layer") {
  ConversionDriver driver;
  driver.SetInput(DataProvider(std::make_shared<voxel_fixtures::FakeReader>(
      type, ProjectIO::SingleChannel, glm::ivec3(kSide), [solid](int, int, int z, int) {
        return z >= kLayerFirst && z < kLayerEnd && z % 4 != 0 ? solid : 0.0;
      })));
  driver.SetOutput(ProjectIO::CreateProject(folder.Path(), name, false));
  EXPECT_TRUE(driver.Start()) << driver.GetLastError();
  ProjectIO::Project project = ProjectIO::OpenProject(folder / name / (name + ".vqg"));
  project.SetVoxelSize(glm::vec3(1.0f));
  return project;
}

// A box 32 wide in x and y and 64 deep in z about the centre; its rays run
// down the project's z axis (box y up = project z up, box z = project -y).
// It is moved off the voxel lattice a little, so that no voxel lies on an
// edge of the measured surfaces (where crossings would be ambiguous).
glm::mat4 Box() {
  return glm::mat4(glm::vec4(16, 0, 0, 0), glm::vec4(0, 0, 32, 0), glm::vec4(0, -16, 0, 0),
                   glm::vec4(0.25f, 0.2f, 0.0f, 1.0f));
}

// What the driver's pass would deliver for 9 rays of 64 steps through the
// layer: step i samples project z = 32 - i - 0.5, voxel plane 63 - i.
void DeliverLayer(RayCaster& caster) {
  std::vector<std::vector<float>> sums(9, std::vector<float>(kSteps, 0.0f));
  for (std::vector<float>& ray : sums)
    for (int i = 0; i < kSteps; ++i) {
      const int plane = kSide - 1 - i;
      if (plane >= kLayerFirst && plane < kLayerEnd) ray[static_cast<size_t>(i)] = static_cast<float>(kSolid);
    }
  caster.SetRayResults(sums, {}, std::vector<std::vector<float>>(9, std::vector<float>(kSteps, 1.0f)));
}

TEST(RayCasterTest, ALayerOfKnownThicknessIsMeasuredWithItsPoresAndGreyLevels) {
  testing_support::TempFolder folder;
  const ProjectIO::Project project = LayerProject(folder);
  ASSERT_EQ(project.GetProjectDimensions(), glm::vec3(kSide));
  RayCaster caster(nullptr, nullptr, nullptr);
  caster.SetTransform(Box());
  DeliverLayer(caster);
  ASSERT_TRUE(caster.HasResults());
  ASSERT_TRUE(caster.GetNeedsEvaluation());
  caster.EvaluateResults(project, project.GetProjectDimensions());

  // The surfaces pass through the centres of the first and last bright
  // samples, 19 voxels apart along the downward normal.
  const RayCastMath::Measurement m = caster.GetMeasurement();
  EXPECT_NEAR(m.averageThickness, 19.0f, 1e-3f);
  EXPECT_NEAR(caster.GetSurfaceNormal().z, -1.0f, 1e-5f);
  for (const glm::vec3& ray : caster.GetRayExtents()) EXPECT_NEAR(ray.y, 19.0f, 1e-3f);
  // The core is the middle three quarters of the layer: voxel planes 23 to
  // 37, 21 x 21 voxels across the grid; planes 24, 28, 32 and 36 are pores.
  EXPECT_DOUBLE_EQ(m.coreCount, 21.0 * 21.0 * 15.0);
  EXPECT_FLOAT_EQ(m.porosity, 4.0f / 15.0f);
  // The mean over the core, pores included.
  EXPECT_FLOAT_EQ(m.averageGrayLevel, static_cast<float>(kSolid * 11.0 / 15.0));
  EXPECT_DOUBLE_EQ(m.coreGraySum, 21.0 * 21.0 * 11.0 * kSolid);
  EXPECT_GT(m.slabGraySum, m.coreGraySum);
  // The entry face is 32 x 32 millimetres: square metres.
  EXPECT_NEAR(m.crossSectionArea, 32.0 * 32.0 * 1e-6, 1e-9);
}

// The same layer stored as floats of 0.6 and as half floats of 0.75: the
// voxels' values as they are, not cut to whole numbers, which made every
// voxel a pore. Floats of 500 are stored mapped onto 0 to 1, and measured
// as 500 again.
TEST(RayCasterTest, ALayerOfFloatsIsMeasuredByItsValues) {
  struct Case {
    ProjectIO::DataType type;
    double solid;
    const char* name;
  };
  const Case cases[] = {{ProjectIO::FLOAT, 0.6, "floats"},
                        {ProjectIO::HALF_FLOAT, static_cast<double>(glm::packHalf1x16(0.75f)), "halves"},
                        {ProjectIO::FLOAT, 500.0, "floats stored mapped, measured in the source's units"}};
  testing_support::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProjectIO::Project project = LayerProject(folder, c.type, c.solid, c.name);
    const double solid = c.type == ProjectIO::HALF_FLOAT ? 0.75 : static_cast<float>(c.solid);
    RayCaster caster(nullptr, nullptr, nullptr);
    caster.SetTransform(Box());
    DeliverLayer(caster);
    caster.EvaluateResults(project, project.GetProjectDimensions());
    const RayCastMath::Measurement m = caster.GetMeasurement();
    EXPECT_DOUBLE_EQ(m.coreCount, 21.0 * 21.0 * 15.0);
    EXPECT_FLOAT_EQ(m.porosity, 4.0f / 15.0f);
    EXPECT_FLOAT_EQ(m.averageGrayLevel, static_cast<float>(solid * 11.0 / 15.0));
    EXPECT_NEAR(m.coreGraySum, 21.0 * 21.0 * 11.0 * solid, 1e-9 * m.coreGraySum);
  }
}

TEST(RayCasterTest, AnEmptyRegionStoresNoNotANumber) {
  testing_support::TempFolder folder;
  const ProjectIO::Project project = LayerProject(folder);
  RayCaster caster(nullptr, nullptr, nullptr);
  // A box far outside the volume: the profile still finds surfaces, but no
  // voxel lies in the core and the thickness rays may miss.
  caster.SetTransform(glm::translate(glm::mat4(1.0f), glm::vec3(500.0f)) * Box());
  DeliverLayer(caster);
  caster.EvaluateResults(project, project.GetProjectDimensions());
  const RayCastMath::Measurement m = caster.GetMeasurement();
  EXPECT_FALSE(std::isnan(m.averageGrayLevel));
  EXPECT_FALSE(std::isnan(m.porosity));
  EXPECT_FALSE(std::isnan(m.averageThickness));
  EXPECT_EQ(m.coreCount, 0.0);
}

TEST(RayCasterTest, SitesAreSavedOnlyForAPendingCastAndNumberedFromZero) {
  RayCaster caster(nullptr, nullptr, nullptr);
  caster.SetTransform(Box());
  caster.SaveSite();
  EXPECT_TRUE(caster.GetSites().empty()) << "no cast pending";
  for (int i = 0; i < 2; ++i) {
    caster.SetTransform(Box());
    caster.SetCastPending(true);
    caster.SaveSite();
  }
  ASSERT_EQ(caster.GetSites().size(), 2u);
  EXPECT_EQ(caster.GetSites().begin()->first, 0);
  EXPECT_EQ(caster.GetSites().at(1).transform, Box());
  EXPECT_EQ(caster.GetTransform(), glm::mat4(0.0f)) << "saving resets the box";
  EXPECT_FALSE(caster.GetCastPending());
  EXPECT_EQ(caster.GetAreMenusDirty(), std::make_pair(true, true));
  caster.ClearSites();
  EXPECT_TRUE(caster.GetSites().empty());
  caster.SetCastPending(true);
  caster.SaveSite();
  EXPECT_EQ(caster.GetSites().begin()->first, 0) << "numbering restarts";
}

// Keeps the messages a ray caster shows; it opens no bar.
class MessageRecorder : public IProgressSink {
 public:
  bool HasProgressBar() const override { return false; }
  void OpenProgressBar(const std::string&) override {}
  void UpdateProgressBar(float) override {}
  void CloseProgressBar() override {}
  void ShowMessage(const std::string& text, int durationMs) override {
    messages.push_back(text + " " + std::to_string(durationMs));
  }
  std::vector<std::string> messages;
};

TEST(RayCasterTest, ExportWritesTheCsvOnceWithASafeNameAndEndsTheExport) {
  testing_support::RedirectedUserFolders folders;
  MessageRecorder progress;
  RayCaster caster(nullptr, nullptr, &progress);
  caster.SetCastPending(true);
  caster.SaveSite();
  caster.SetExportPending(true);
  caster.Update(0.0f);
  EXPECT_FALSE(caster.GetExportPending());
  const boost::filesystem::path exports = folders.Documents() / "RayCaster";
  ASSERT_TRUE(boost::filesystem::is_directory(exports));
  std::vector<boost::filesystem::path> files(boost::filesystem::directory_iterator(exports), {});
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].extension(), ".csv");
  std::ifstream in(files[0].string(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), RayCastMath::CsvHeader(""));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << "the header and one site";
  caster.Update(0.0f);
  EXPECT_EQ(std::distance(boost::filesystem::directory_iterator(exports), {}), 1) << "written once";
  EXPECT_EQ(progress.messages, std::vector<std::string>{"Exported CSV 2000"}) << "shown once, for two seconds";
  EXPECT_EQ(RayCaster::ExportBase("../a/b").rfind("RayCaster/__a_b", 0), 0u);
}

// An export the disk cannot take whole leaves no file, says so once with
// the file and the cause, and tells the user nothing was exported.
TEST(RayCasterTest, AnExportTheDiskCannotTakeLeavesNoFileAndSaysWhy) {
  testing_support::RedirectedUserFolders folders;
  testing_support::LogCapture log;
  MessageRecorder progress;
  RayCaster caster(nullptr, nullptr, &progress);
  caster.SetCastPending(true);
  caster.SaveSite();
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    EXPECT_FALSE(caster.ExportCsv());
  }
  EXPECT_TRUE(log.Contains("Ray caster: Cannot write RayCaster/")) << log.Text();
  EXPECT_TRUE(log.Contains(std::string(".csv: ") + std::strerror(ENOSPC))) << log.Text();
  const boost::filesystem::path exports = folders.Documents() / "RayCaster";
  EXPECT_EQ(std::distance(boost::filesystem::directory_iterator(exports), {}), 0);
  EXPECT_TRUE(progress.messages.empty());
}

// In a Core the export takes the next frame as its picture, beside the CSV,
// and stays pending until the picture is written; a ray caster that goes
// first takes its armed capture with it.
TEST(RayCasterTest, AnExportInACoreSavesTheNextFrameBesideTheCsvAndThenEnds) {
  testing_support::RedirectedUserFolders folders;
  testing_support::FreshSettings settings;
  testing_support::LogCapture log;
  Core core(glm::ivec2(96, 96), true, false);
  CaptureManager& capture = *core.GetCaptureManager();
  auto caster = std::make_unique<RayCaster>(&core, nullptr, nullptr);
  caster->SetCastPending(true);
  caster->SaveSite();
  caster->SetExportPending(true);
  caster->Update(0.0f);
  EXPECT_TRUE(caster->GetExportPending()) << "until the picture is written";
  const auto receiver = std::dynamic_pointer_cast<CallbackCaptureReceiver>(capture.GetCaptureReceiver());
  ASSERT_NE(receiver, nullptr);
  EXPECT_EQ(receiver->GetSize(), glm::ivec2(1024));
  EXPECT_TRUE(capture.GetIsThumbnailCapture());

  Raster frame = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(8, 8, 1));
  std::fill_n(frame.GetData(), Raster::GetLengthFor(Raster::RGB8, frame.GetSize()), uint8_t{90});
  receiver->PushFrame(frame);
  EXPECT_FALSE(capture.GetIsThumbnailCapture());
  TaskManager::GetInstance().WaitForAll();
  EXPECT_FALSE(caster->GetExportPending());
  const boost::filesystem::path exports = folders.Documents() / "RayCaster";
  std::vector<boost::filesystem::path> files(boost::filesystem::directory_iterator(exports), {});
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].extension(), ".csv");
  EXPECT_EQ(files[1].extension(), ".png");
  EXPECT_EQ(files[0].stem(), files[1].stem());

  capture.Update(0.0f);
  caster->SetExportPending(true);
  caster->Update(0.0f);
  ASSERT_NE(capture.GetCaptureReceiver(), nullptr);
  caster.reset();
  EXPECT_EQ(capture.GetCaptureReceiver(), nullptr);
  EXPECT_FALSE(capture.GetIsThumbnailCapture());
}

// A picture the disk cannot take is logged with its cause and leaves no cut
// file beside the CSV.
TEST(RayCasterTest, AnExportPictureTheDiskCannotTakeIsNotLeftCut) {
  testing_support::RedirectedUserFolders folders;
  testing_support::FreshSettings settings;
  testing_support::LogCapture log;
  Core core(glm::ivec2(96, 96), true, false);
  RayCaster caster(&core, nullptr, nullptr);
  caster.SetCastPending(true);
  caster.SaveSite();
  caster.SetExportPending(true);
  caster.Update(0.0f);
  const auto receiver =
      std::dynamic_pointer_cast<CallbackCaptureReceiver>(core.GetCaptureManager()->GetCaptureReceiver());
  ASSERT_NE(receiver, nullptr);
  Raster frame = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(8, 8, 1));
  std::fill_n(frame.GetData(), Raster::GetLengthFor(Raster::RGB8, frame.GetSize()), uint8_t{90});
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    receiver->PushFrame(frame);
    TaskManager::GetInstance().WaitForAll();
  }
  EXPECT_FALSE(caster.GetExportPending());
  EXPECT_TRUE(log.Contains(std::string(".png: ") + std::strerror(ENOSPC))) << log.Text();
  std::vector<boost::filesystem::path> files(boost::filesystem::directory_iterator(folders.Documents() / "RayCaster"),
                                             {});
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].extension(), ".csv");
}

// The picture is written on a worker; a ray caster closed before the task
// runs must not be reached by it (under the sanitizer, a task that held the
// caster writes into freed memory here).
TEST(RayCasterTest, ACasterClosedBeforeItsPictureIsWrittenIsNotReachedByTheTask) {
  testing_support::RedirectedUserFolders folders;
  testing_support::FreshSettings settings;
  Core core(glm::ivec2(96, 96), true, false);
  auto caster = std::make_unique<RayCaster>(&core, nullptr, nullptr);
  caster->SetCastPending(true);
  caster->SaveSite();
  caster->SetExportPending(true);
  caster->Update(0.0f);
  const auto receiver = std::dynamic_pointer_cast<CallbackCaptureReceiver>(core.GetCaptureManager()->GetCaptureReceiver());
  ASSERT_NE(receiver, nullptr);

  // Every worker waits until the caster is gone, so the picture's task runs after it.
  TaskManager& tasks = TaskManager::GetInstance();
  std::promise<void> closed;
  const std::shared_future<void> gate = closed.get_future().share();
  testing_support::HoldEveryWorker(tasks, gate);
  Raster frame = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(8, 8, 1));
  std::fill_n(frame.GetData(), Raster::GetLengthFor(Raster::RGB8, frame.GetSize()), uint8_t{90});
  receiver->PushFrame(frame);
  caster.reset();
  closed.set_value();
  tasks.WaitForAll();
  std::vector<boost::filesystem::path> files(boost::filesystem::directory_iterator(folders.Documents() / "RayCaster"), {});
  EXPECT_EQ(files.size(), 2u) << "the CSV and the picture are both written";
}

// A volume project over a converted file, unplaced and without renderers,
// that counts the casts asked of it.
class FileVolume : public RayCastProject {
 public:
  FileVolume(ProjectIO::Project file, std::string name) : m_file(std::move(file)), m_name(std::move(name)) {}
  ITransformation* GetTransformation() const override { return nullptr; }
  GeometryRenderer* GetGrFront() const override { return nullptr; }
  const std::string& GetProjectName() const override { return m_name; }
  ProjectIO::Project GetProjectFile() const override { return m_file; }
  glm::vec3 GetStackSize() const override { return m_file.GetProjectDimensions(); }
  void CastRays() override { ++casts; }
  bool CastRaysNow(double) override {
    ++casts;
    return false;
  }
  int casts = 0;

 private:
  ProjectIO::Project m_file;
  std::string m_name;
};

// The ray caster measures in the project its source answers each time:
// the current one, whose file evaluates the results and whose name the
// export carries; without one the results are dropped.
TEST(RayCasterTest, TheCurrentProjectEvaluatesTheResultsAndNamesTheExport) {
  testing_support::RedirectedUserFolders folders;
  ConfigManager::Init();
  testing_support::TempFolder folder;
  FileVolume volume(LayerProject(folder), "layer");
  RayCastProject* current = &volume;
  RayCaster caster(nullptr, [&current] { return current; }, nullptr);
  caster.SetTransform(Box());
  DeliverLayer(caster);
  caster.Update(0.0f);
  EXPECT_FALSE(caster.GetNeedsEvaluation());
  EXPECT_NEAR(caster.GetMeasurement().averageThickness, 19.0f, 1e-3f);
  EXPECT_EQ(volume.casts, 0) << "no cast on launch unless the setting asks for one";

  caster.SetCastPending(true);
  caster.SaveSite();
  caster.SetExportPending(true);
  caster.Update(0.0f);
  const boost::filesystem::path exports = folders.Documents() / "RayCaster";
  std::vector<boost::filesystem::path> files(boost::filesystem::directory_iterator(exports), {});
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename().string().rfind("layer", 0), 0u) << files[0];
  std::ifstream in(files[0].string(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string header = RayCastMath::CsvHeader(volume.GetProjectFile().GetVoxelUnit());
  ASSERT_EQ(text.substr(0, header.size()), header);
  EXPECT_EQ(text.substr(header.size()).rfind("layer, 1, ", 0), 0u) << text;

  caster.SetTransform(Box());
  DeliverLayer(caster);
  current = nullptr;
  caster.Update(0.0f);
  EXPECT_FALSE(caster.HasResults()) << "no current project";
  EXPECT_EQ(caster.GetTransform(), glm::mat4(0.0f));
}

// The CSV's sample grey level sum (its last value) is the whole volume's
// total in the source's units, as its site sums are: floats within 0 to 1
// were cut to whole numbers (a sum of 0), mapped ones summed their stored
// shares. An unsigned project writes its stored total, a whole number, as
// it always did.
TEST(RayCasterTest, TheSampleGreyLevelSumIsTheVolumesTotalInTheSourcesUnits) {
  testing_support::RedirectedUserFolders folders;
  ConfigManager::Init();
  testing_support::TempFolder folder;
  const struct {
    ProjectIO::DataType type;
    double solid;
    const char* name;
  } cases[] = {{ProjectIO::UINT16, kSolid, "shorts"}, {ProjectIO::FLOAT, 0.6, "floats"},
               {ProjectIO::FLOAT, 500.0, "mapped"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProjectIO::Project file = LayerProject(folder, c.type, c.solid, c.name);
    std::promise<bool> estimated;
    ProjectIO::EstimateTotalGrayLevels(file, [&estimated](bool stored) { estimated.set_value(stored); });
    ASSERT_TRUE(estimated.get_future().get());
    FileVolume volume(file, c.name);
    RayCaster caster(nullptr, [&volume]() -> RayCastProject* { return &volume; }, nullptr);
    caster.SetTransform(Box());
    DeliverLayer(caster);
    caster.Update(0.0f);
    caster.SetCastPending(true);
    caster.SaveSite();
    caster.SetExportPending(true);
    caster.Update(0.0f);
    std::vector<boost::filesystem::path> files(boost::filesystem::directory_iterator(folders.Documents() / "RayCaster"),
                                               {});
    const auto csv = std::find_if(files.begin(), files.end(), [&](const boost::filesystem::path& path) {
      return path.filename().string().rfind(c.name, 0) == 0 && path.extension() == ".csv";
    });
    ASSERT_NE(csv, files.end());
    std::ifstream in(csv->string(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string row = text.substr(0, text.size() - 1);
    const std::string total = row.substr(row.rfind(", ") + 2);
    // 15 of the 64 planes of 64 x 64 voxels hold the solid.
    const double expected = 64.0 * 64.0 * 15.0 * static_cast<float>(c.solid);
    EXPECT_NEAR(std::stod(total), expected, 1e-5 * expected) << row;
    if (c.type == ProjectIO::UINT16) {
      EXPECT_EQ(total, "61440000");
    }
  }
}

}  // namespace
