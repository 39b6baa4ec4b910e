// Image-series registration: the refusals, the progress of a job stage by
// stage, the 16-bit outputs of every pixel type as tifffile reads them,
// repeated jobs, failures that end the job with their reason, deleting the
// object during a job, and a real registration of a moved and turned
// volume (TIFF slices onto which a DICOM series is aligned).
#include "foundation/voxels/imageprocessing/registration/elastixregistration.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "configsettings/configmanager.h"
#include "foundation/voxels/imageprocessing/registration/elastixrunner.h"
#include "foundation/voxels/imageprocessing/registration/registrationvolume.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"
#include "support/waituntil.h"
#include "taskmanager/taskmanager.h"

namespace {

using namespace std::chrono_literals;

// Runs image registration jobs and inspects their progress, error text and output files. A Python
// script, reached through this command prefix, writes the input slices and reports on the written
// TIFFs. A test adds the fixed series first and the series to move after it, calls
// WriteRegisteredFiles with one path per series, and polls until the progress reaches 1, which
// marks success and failure alike. StagedRunner takes the place of the elastix program where
// timing or a known result matters; the tests on RealElastixTest start the program itself. The
// program setting is shared by the process, so the fixture resets it.
const std::string kRegistrationFixtures =
    std::string("/usr/bin/python3 ") + VELQUOR_TESTS_SOURCE_DIR +
    "/foundation/voxels/imageprocessing/registration/registration_fixtures.py ";

std::string RegistrationFixture(const std::string& arguments) {
  // The arguments are appended as they are: the prefix ends in a space, and spaces inside the
  // arguments separate them.
  return testing_support::CommandOutput(kRegistrationFixtures + arguments);
}

// A directory iterator gives entries in no defined order, so sorting by path makes the series the
// same on each run. The folder may hold nothing but the slices, as whatever lies in it is listed.
std::vector<std::string> SortedFiles(const boost::filesystem::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : boost::filesystem::directory_iterator(folder)) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Children of this process whose program is elastix, exited or not.
int ElastixChildren() {
  // Reads the process id, the name in parentheses, the state and the parent's id from each
  // /proc/<pid>/stat. Entries that are not processes fail to parse or do not match the name. A
  // killed child keeps its entry until its parent has waited for it, so a count of 0 also shows
  // that the child was reaped.
  int count = 0;
  DIR* proc = opendir("/proc");
  for (dirent* entry = proc != nullptr ? readdir(proc) : nullptr; entry != nullptr; entry = readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string pid, name, state;
    long parent = 0;
    if (stat >> pid >> name >> state >> parent && parent == getpid() && name == "(elastix)") ++count;
  }
  if (proc != nullptr) closedir(proc);
  return count;
}

// Answers each stage with the series it was built with, once the test lets
// that stage go, and notes the job's progress as each stage begins.
class StagedRunner : public ElastixRunner {
 public:
  explicit StagedRunner(std::vector<std::string> result) : m_result(std::move(result)) {}
  std::unique_ptr<RegistrationVolume> Register(const RegistrationVolume&, const RegistrationVolume&,
                                               std::string& error) override {
    // The lock guards the recorded progress and the released count, which the test's thread uses
    // while the job is inside this call.
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_registration != nullptr) m_progressAtStages.push_back(m_registration->GetProgress());
    // Stages count from 1 once a registration is watched, as its progress has just been added.
    // Without Watch nothing is recorded, the stage stays 0 and the wait below passes at once.
    const size_t stage = m_progressAtStages.size();
    m_changed.notify_all();
    // Waiting gives the mutex up, so Release can get in while a stage is held. After Release(0)
    // stage 1 waits, since 0 < 1; Release(3) lets stages 1 to 3 go.
    m_changed.wait(lock, [&] { return m_released >= stage; });
    // Both volumes are ignored: the result is read anew from the files, and a failed read passes
    // its reason on through error.
    return RegistrationVolume::ReadSeries(m_result, error);
  }
  // Takes no lock, so it has to be called before the job starts. The registration is not owned.
  void Watch(const ElastixRegistration* registration) { m_registration = registration; }
  void Release(size_t stages) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = stages;
    m_changed.notify_all();
  }
  // Returns a copy made under the lock, so the caller can go through it while a job may still add
  // to it.
  std::vector<float> ProgressAtStages() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_progressAtStages;
  }

 private:
  std::vector<std::string> m_result;
  const ElastixRegistration* m_registration = nullptr;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  // High enough that a test which never calls Release is not held up at any of its few stages.
  size_t m_released = 1000;
  std::vector<float> m_progressAtStages;
};

class ElastixRegistrationTest : public testing::Test {
 protected:
  // The setting is static and outlives the fixture; without this the nonexistent program set by
  // the failure test would carry over into later tests.
  void TearDown() override { ConfigManager::SetStringVariable(ElastixRunner::kProgramSetting, ""); }

  // A 4 x 4 volume of `type`, slice k filled with values[k], as slices.
  std::vector<std::string> ValueSeries(const std::string& name, const std::string& type, const std::string& values) {
    // The values go last because their number varies and sets the number of slices: "1 2 3" gives
    // three files, "1 2" gives two.
    RegistrationFixture("values " + (folder_ / name).string() + " " + type + " " + values);
    return SortedFiles(folder_ / name);
  }
  std::string Output(const std::string& name) const { return (folder_ / name).string(); }
  // A true result says only that the job has ended. A failed job reaches 1 as well, so callers
  // look at GetLastError afterwards.
  static bool Finish(const ElastixRegistration& registration, std::chrono::milliseconds within = 20s) {
    return testing_support::WaitUntil([&] { return registration.GetProgress() >= 1.0f; }, within, "the job's end");
  }
  static std::string Describe(const std::string& path) { return RegistrationFixture("describe " + path); }

  testing_support::TempFolder folder_;
};

TEST_F(ElastixRegistrationTest, AFifthSeriesAndAPathCountThatDiffersAreRefusedChangingNothing) {
  ElastixRegistration registration;
  const std::vector<std::string> series = ValueSeries("a", "uint8", "1 2 3");
  // The same files may be added repeatedly; what is limited is the number of series, not their
  // being different.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(registration.AddImageSeries(series));
  testing_support::LogCapture log;
  EXPECT_FALSE(registration.AddImageSeries(series));
  EXPECT_TRUE(log.Contains("Cannot register more than four images."));
  EXPECT_TRUE(log.Contains("elastixregistration.cpp\nline:")) << log.Text();
  // Four series are held, as the fifth was not kept, so three paths are one too few.
  EXPECT_FALSE(registration.WriteRegisteredFiles({Output("0.tif"), Output("1.tif"), Output("2.tif")}));
  EXPECT_TRUE(log.Contains(
      "Number of target paths given for registration must match number of images for registration."));
  EXPECT_EQ(registration.GetProgress(), 0.0f) << "no job started";
  EXPECT_FALSE(boost::filesystem::exists(Output("0.tif")));
}

TEST_F(ElastixRegistrationTest, AnUnreadableSeriesIsRefusedWithItsReason) {
  ElastixRegistration registration;
  testing_support::LogCapture log;
  EXPECT_FALSE(registration.AddImageSeries({folder_.WriteFile("broken.tif", "not a picture").string()}));
  EXPECT_FALSE(registration.AddImageSeries({}));
  EXPECT_TRUE(log.Contains("broken.tif")) << log.Text();
  // The number of paths must equal the number of series, so an empty list of paths is accepted
  // only if neither refused series was kept.
  EXPECT_TRUE(registration.WriteRegisteredFiles({})) << "the list is still empty";
  EXPECT_TRUE(Finish(registration));
}

TEST_F(ElastixRegistrationTest, WithoutASeriesToMoveTheJobEndsAtOnceAndWritesNothing) {
  // The first series is the one the others are aligned onto, so with none or just one there is
  // nothing to register. Not even the fixed image is written then, though its path was given.
  for (const int count : {0, 1}) {
    ElastixRegistration registration;
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(registration.AddImageSeries(ValueSeries("s" + std::to_string(i), "uint16", "1 2")));
      paths.push_back(Output("only" + std::to_string(i) + ".tif"));
    }
    ASSERT_TRUE(registration.WriteRegisteredFiles(paths)) << count;
    ASSERT_TRUE(Finish(registration)) << count;
    EXPECT_EQ(registration.GetProgress(), 1.0f);
    EXPECT_EQ(registration.GetLastError(), "");
    for (const std::string& path : paths) EXPECT_FALSE(boost::filesystem::exists(path)) << path;
  }
}

TEST_F(ElastixRegistrationTest, FourSeriesAdvanceTheProgressByAThirdOfTheRestPerRegisteredSeries) {
  const std::vector<std::string> series = ValueSeries("a", "uint16", "5 6 7");
  auto runner = std::make_shared<StagedRunner>(series);
  ElastixRegistration registration;
  registration.SetRunner(runner);
  // The runner needs the registration to read its progress, and must know it before
  // WriteRegisteredFiles starts the job.
  runner->Watch(&registration);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(registration.AddImageSeries(series));
  // Holds the job at its first stage, so that the progress can be checked below while no series
  // has been registered yet.
  runner->Release(0);
  const std::vector<std::string> paths = {Output("0.tif"), Output("1.tif"), Output("2.tif"), Output("3.tif")};
  ASSERT_TRUE(registration.WriteRegisteredFiles(paths));
  // The job may or may not have reached its first stage here, so the bound admits both the initial
  // 0 and the 0.1 of that stage.
  EXPECT_LT(registration.GetProgress(), 0.11f);
  runner->Release(3);
  ASSERT_TRUE(Finish(registration));
  const std::vector<float> stages = runner->ProgressAtStages();
  // Three stages for four series, since the first is the fixed one. Each adds 0.9 / 3 = 0.3 to the
  // starting 0.1, which gives 0.1, 0.4 and 0.7 as the stages begin.
  ASSERT_EQ(stages.size(), 3u);
  EXPECT_NEAR(stages[0], 0.1f, 1e-5f);
  EXPECT_NEAR(stages[1], 0.4f, 1e-5f);
  EXPECT_NEAR(stages[2], 0.7f, 1e-5f);
  EXPECT_EQ(registration.GetProgress(), 1.0f);
  for (const std::string& path : paths) EXPECT_TRUE(boost::filesystem::exists(path)) << path;
}

TEST_F(ElastixRegistrationTest, EveryPixelTypeIsWrittenAsUnsigned16BitSpanningTheWholeRange) {
  // The lowest value of a series becomes 0 and the highest 65535, whatever its type: of 100, 200
  // and 300 the 100 is written as 0 and the 300 as 65535. The values rise from slice to slice, so
  // the first slice holds the lowest and the last the highest.
  const struct {
    const char* type;
    const char* values;
    const char* firstAndLast;  // the written first and last slices' values
  } cases[] = {
      {"int16", "-32768 0 32767", "0 65535"},
      {"uint16", "100 200 300", "0 65535"},
      {"uint8", "3 100 200", "0 65535"},
      {"int8", "-100 0 27", "0 65535"},
      {"float32", "-1.5 0 2.5", "0 65535"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> series = ValueSeries(c.type, c.type, c.values);
    // The runner answers with the input series itself, so the fixed and the moved output span the
    // same range and one expectation serves both.
    auto runner = std::make_shared<StagedRunner>(series);
    ElastixRegistration registration;
    registration.SetRunner(runner);
    ASSERT_TRUE(registration.AddImageSeries(series)) << c.type;
    ASSERT_TRUE(registration.AddImageSeries(series)) << c.type;
    const std::string fixed = Output(std::string(c.type) + "-fixed.tif");
    const std::string moved = Output(std::string(c.type) + "-moved.tif");
    ASSERT_TRUE(registration.WriteRegisteredFiles({fixed, moved}));
    ASSERT_TRUE(Finish(registration)) << c.type;
    EXPECT_EQ(registration.GetLastError(), "") << c.type;
    for (const std::string& path : {fixed, moved}) EXPECT_EQ(Describe(path), "uint16 0 65535\n") << c.type << " " << path;
    // The range of the whole file would be the same with the slices reversed; looking at the first
    // and last slice also checks their order.
    EXPECT_EQ(testing_support::Python3Output(
                  "import sys, tifffile; v = tifffile.imread(sys.argv[1]); print(v[0].min(), v[-1].max())", fixed),
              std::string(c.firstAndLast) + "\n")
        << c.type;
  }
}

TEST_F(ElastixRegistrationTest, TwoJobsOnOneObjectWriteTheSameSignedFixedImage) {
  const std::vector<std::string> series = ValueSeries("signed", "int16", "-32768 -5 32767");
  auto runner = std::make_shared<StagedRunner>(series);
  ElastixRegistration registration;
  registration.SetRunner(runner);
  ASSERT_TRUE(registration.AddImageSeries(series));
  ASSERT_TRUE(registration.AddImageSeries(series));
  // Each job gets its own file names, so the second cannot overwrite the file it is compared with.
  for (const char* job : {"first", "second"}) {
    ASSERT_TRUE(registration.WriteRegisteredFiles({Output(std::string(job) + "-0.tif"), Output(std::string(job) + "-1.tif")}));
    ASSERT_TRUE(Finish(registration)) << job;
  }
  const std::string first = FileBytes(Output("first-0.tif"));
  // FileBytes gives an empty string for a file that cannot be opened, so without this check two
  // missing files would count as equal.
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, FileBytes(Output("second-0.tif"))) << "the stored image was not shifted again";
}

TEST_F(ElastixRegistrationTest, FailuresEndTheJobAtOneAndNameTheirCause) {
  const std::vector<std::string> series = ValueSeries("a", "uint16", "1 2 3");
  {
    ConfigManager::SetStringVariable(ElastixRunner::kProgramSetting, "/nonexistent/elastix");
    ElastixRegistration registration;
    ASSERT_TRUE(registration.AddImageSeries(series));
    ASSERT_TRUE(registration.AddImageSeries(series));
    testing_support::LogCapture log;
    // Starting the job succeeds even though the program does not exist; the failure shows up only
    // in the job, through the last error and the log.
    ASSERT_TRUE(registration.WriteRegisteredFiles({Output("p0.tif"), Output("p1.tif")}));
    ASSERT_TRUE(Finish(registration));
    EXPECT_NE(registration.GetLastError().find("/nonexistent/elastix"), std::string::npos) << registration.GetLastError();
    EXPECT_TRUE(log.Contains("The registration failed")) << log.Text();
    EXPECT_FALSE(boost::filesystem::exists(Output("p1.tif")));
  }
  {
    ElastixRegistration registration;
    // With its own runner this job does not depend on the program setting, which still names the
    // nonexistent program. What fails is the second output, whose folders do not exist.
    registration.SetRunner(std::make_shared<StagedRunner>(series));
    ASSERT_TRUE(registration.AddImageSeries(series));
    ASSERT_TRUE(registration.AddImageSeries(series));
    const std::string unwritable = Output("missing/folder/out.tif");
    ASSERT_TRUE(registration.WriteRegisteredFiles({Output("q0.tif"), unwritable}));
    ASSERT_TRUE(Finish(registration));
    EXPECT_NE(registration.GetLastError().find(unwritable), std::string::npos) << registration.GetLastError();
  }
  {
    // Parameters the disk cannot take whole are not handed to the program.
    ConfigManager::SetStringVariable(ElastixRunner::kProgramSetting, "/nonexistent/elastix");
    ElastixRegistration registration;
    ASSERT_TRUE(registration.AddImageSeries(series));
    ASSERT_TRUE(registration.AddImageSeries(series));
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    // Puts the failing storage in place until the block ends. It is declared after faults, and so
    // is destroyed before the storage it refers to.
    NQ::ScopedStorage scope(faults);
    // Set after the series have been written and added, so that the first write to fail belongs to
    // the job.
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    ASSERT_TRUE(registration.WriteRegisteredFiles({Output("r0.tif"), Output("r1.tif")}));
    ASSERT_TRUE(Finish(registration));
    // The program is missing here too, so an error about the parameters shows that their write is
    // checked before the program is started. The reason given by the system has to follow in the
    // same text.
    EXPECT_NE(registration.GetLastError().find("Could not write the registration parameters "), std::string::npos)
        << registration.GetLastError();
    EXPECT_NE(registration.GetLastError().find(std::strerror(ENOSPC)), std::string::npos)
        << registration.GetLastError();
  }
}

// The registration program itself, on volumes other programs wrote.
class RealElastixTest : public ElastixRegistrationTest {
 protected:
  // The volume is 96 x 96 x 48 voxels, one file per slice. The kind selects the file format, and
  // moved asks for the displaced volume.
  std::vector<std::string> Blobs(const std::string& kind, const std::string& name, bool moved) {
    RegistrationFixture(kind + " " + (folder_ / name).string() + " 96 96 48" + (moved ? " --moved" : ""));
    return SortedFiles(folder_ / name);
  }
};

TEST_F(RealElastixTest, DeletingTheObjectDuringAJobLeavesNoProgramBehind) {
  auto registration = std::make_unique<ElastixRegistration>();
  ASSERT_TRUE(registration->AddImageSeries(Blobs("blobs", "fixed", false)));
  ASSERT_TRUE(registration->AddImageSeries(Blobs("blobs", "moving", true)));
  ASSERT_TRUE(registration->WriteRegisteredFiles({Output("d0.tif"), Output("d1.tif")}));
  // Also stops when the job has ended, so a program that fails at once does not cost the full
  // minute; the assertion after it then prints the job's error.
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] { return ElastixChildren() == 1 || registration->GetProgress() >= 1.0f; }, 60s, "the program running"));
  ASSERT_EQ(ElastixChildren(), 1) << registration->GetLastError();
  // The destructor has to end the program and wait for it before returning, because the children
  // are counted right afterwards without any polling.
  registration.reset();
  EXPECT_EQ(ElastixChildren(), 0) << "killed and reaped";
  EXPECT_FALSE(boost::filesystem::exists(Output("d1.tif")));
}

TEST_F(RealElastixTest, ADicomSeriesMovedAndTurnedIsAlignedOntoTiffSlices) {
  const std::vector<std::string> fixed = Blobs("blobs", "fixed", false);
  const std::vector<std::string> moving = Blobs("dicom", "moving", true);
  ASSERT_EQ(moving.size(), 48u);
  ElastixRegistration registration;
  ASSERT_TRUE(registration.AddImageSeries(fixed));
  ASSERT_TRUE(registration.AddImageSeries(moving));
  ASSERT_TRUE(registration.WriteRegisteredFiles({Output("fixed.tif"), Output("registered.tif")}));
  ASSERT_TRUE(Finish(registration, 600s));
  ASSERT_EQ(registration.GetLastError(), "");
  Blobs("blobs", "moving-tiff", true);  // the DICOM series' voxels as TIFF slices
  // The correlation before registration is the baseline: below 0.7 it shows that the volumes
  // really differ, so the 0.95 demanded afterwards can only come from the alignment.
  const double unaligned = std::stod(RegistrationFixture("correlate " + Output("fixed.tif") + " " + (folder_ / "moving-tiff").string()));
  const double aligned = std::stod(RegistrationFixture("correlate " + Output("fixed.tif") + " " + Output("registered.tif")));
  EXPECT_LT(unaligned, 0.7);
  EXPECT_GE(aligned, 0.95);
  EXPECT_EQ(Describe(Output("registered.tif")), "uint16 0 65535\n");
}

}  // namespace
