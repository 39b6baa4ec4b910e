#include "configsettings/configmanager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

#include "configsettings/variableconfigurations.h"
#include "nqframework/nqfilesystem/nqfilewritelock.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "configsettings/savedorder.h"
#include "support/faultstorage.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/scopedmount.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;
using Operation = testing_support::FaultStorage::Operation;

namespace {

const char* kDefaults = R"(<?xml version="1.0"?>
<config>
	<string name="name" value="nobody" />
	<int name="count" value="5" />
	<bool name="flag" value="True" />
	<int name="size" value="7" />
	<float name="scale" value="1.5" />
	<vec3 name="where" value="1 2 3" />
	<int name="dup" value="1" />
	<int name="dup" value="2" />
</config>
)";


// The user's settings in a temporary home, the resources in a temporary
// search path holding the defaults above, and a settings store that holds
// nothing at the start.
class ConfigManagerTest : public testing::Test {
 protected:
  void SetUp() override { resources_.WriteFile(ConfigManager::kDefaultsFile, kDefaults); }

  std::string ConfigText() const { return ReadUserFile(ConfigManager::kConfigFile); }
  std::string ReadUserFile(const std::string& name) const {
    std::ifstream file((folders_.LocalAppData() / name).string());
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  // The names in the user's settings folder; none when it does not exist.
  std::set<std::string> UserFiles() const {
    std::set<std::string> names;
    if (!boost::filesystem::is_directory(folders_.LocalAppData())) return names;
    for (const auto& entry : boost::filesystem::directory_iterator(folders_.LocalAppData()))
      names.insert(entry.path().filename().string());
    return names;
  }
  void WriteConfig(const std::string& text) const {
    boost::filesystem::create_directories(folders_.LocalAppData());
    std::ofstream((folders_.LocalAppData() / ConfigManager::kConfigFile).string()) << text;
  }

  testing_support::RestoredMounts mounts_;
  testing_support::RedirectedUserFolders folders_;
  testing_support::TempFolder resources_;
  testing_support::ScopedMount searchPath_{resources_.Path()};
  testing_support::FreshSettings settings_;
  MessageBoxRecorder boxes_;
};

TEST_F(ConfigManagerTest, WithoutAUserFileEveryDefaultIsWrittenByTypeThenKey) {
  ConfigManager::LoadConfig();
  std::vector<std::string> ints = {"count", "size", "dup"};
  std::sort(ints.begin(), ints.end(), [](const std::string& a, const std::string& b) {
    return VariableConfigurations::Key(a.c_str()) < VariableConfigurations::Key(b.c_str());
  });
  EXPECT_THAT(SavedOrder(ConfigText()),
              ElementsAre("bool:flag", "int:" + ints[0], "int:" + ints[1], "int:" + ints[2],
                          "float:scale", "vec3:where", "string:name"));
  EXPECT_THAT(ConfigText(), HasSubstr("<int name=\"dup\" value=\"2\" />"));
  EXPECT_EQ(ConfigManager::GetIntVariable("count"), 5);
  EXPECT_EQ(ConfigManager::GetVec3Variable("where"), glm::vec3(1, 2, 3));
  EXPECT_FALSE(boost::filesystem::exists(folders_.LocalAppData() / ConfigManager::kConfigTempFile));
}

TEST_F(ConfigManagerTest, ANameTheUserFileLacksComesFromTheDefaultsAtItsFirstRead) {
  WriteConfig("<config><int name=\"count\" value=\"9\"/></config>");
  ConfigManager::LoadConfig();
  {
    LogCapture log;
    EXPECT_EQ(ConfigManager::GetIntVariable("size"), 7);
    EXPECT_TRUE(log.Contains(
        "W: Trying to get a variable \"size\" that does not exist!!! Trying to reset it"));
    EXPECT_FALSE(log.Contains("Reset of settings didn't help"));
  }
  EXPECT_THAT(ConfigText(), HasSubstr("<int name=\"size\" value=\"7\" />"));
  EXPECT_THAT(ConfigText(), HasSubstr("<int name=\"count\" value=\"9\" />"));
  LogCapture log;
  EXPECT_EQ(ConfigManager::GetIntVariable("size"), 7);
  EXPECT_EQ(ConfigManager::GetIntVariable("count"), 9);
  EXPECT_TRUE(log.Calls().empty());
}

TEST_F(ConfigManagerTest, ANameNeitherFileHoldsIsReportedOnceAndReadsAsZero) {
  ConfigManager::LoadConfig();
  const std::string before = ConfigText();
  {
    LogCapture log;
    EXPECT_FALSE(ConfigManager::GetBoolVariable("nowhere"));
    EXPECT_TRUE(log.Contains("Trying to get a variable \"nowhere\""));
    EXPECT_TRUE(log.Contains("W: Reset of settings didn't help. Stopping"));
  }
  LogCapture log;
  EXPECT_FALSE(ConfigManager::GetBoolVariable("nowhere"));
  EXPECT_EQ(ConfigManager::GetIntVariable("nowhere"), 0);
  EXPECT_EQ(ConfigManager::GetFloatVariable("nowhere"), 0.0f);
  EXPECT_EQ(ConfigManager::GetStringVariable("nowhere"), "");
  EXPECT_EQ(ConfigManager::GetVec2Variable("nowhere"), glm::vec2(0));
  EXPECT_EQ(ConfigManager::GetBoolVariable("nowhere"), false);
  // Once per type: the bool is not reported again.
  const std::vector<std::string> calls = log.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(),
                       "Reset of settings didn't help. Stopping"),
            4);
  EXPECT_EQ(ConfigText(), before);
}

// A value of the user's file that is no value of its type gives way to the
// default at its first read; the user's other settings stay.
TEST_F(ConfigManagerTest, AUserValueThatIsNoValueOfItsTypeGivesWayToItsDefault) {
  WriteConfig("<config><int name=\"count\" value=\"many\"/><int name=\"size\" value=\"8\"/></config>");
  LogCapture log;
  ConfigManager::LoadConfig();
  EXPECT_TRUE(log.Contains("W: The int setting \"count\" holds \"many\", which is no int value; it is not taken"));
  EXPECT_EQ(ConfigManager::GetIntVariable("count"), 5);
  EXPECT_EQ(ConfigManager::GetIntVariable("size"), 8);
  EXPECT_THAT(ConfigText(), HasSubstr("<int name=\"count\" value=\"5\" />"));
}

// A settings file of another version holds settings of a type this one
// does not know: a save here writes them back, so that version finds them.
TEST_F(ConfigManagerTest, SettingsOfATypeThisVersionDoesNotKnowSurviveItsSaves) {
  WriteConfig("<config><double name=\"gamma\" value=\"2.2\"/><int name=\"size\" value=\"8\"/></config>");
  ConfigManager::LoadConfig();
  ConfigManager::SetIntVariable("count", 6);
  EXPECT_THAT(SavedOrder(ConfigText()), testing::UnorderedElementsAre("int:count", "int:size", "double:gamma"));
  EXPECT_EQ(SavedOrder(ConfigText()).back(), "double:gamma");
  EXPECT_THAT(ConfigText(), HasSubstr("<double name=\"gamma\" value=\"2.2\" />"));
  EXPECT_THAT(ConfigText(), HasSubstr("<int name=\"count\" value=\"6\" />"));
}

TEST_F(ConfigManagerTest, ReadingWithAnotherTypeKeepsTheUsersValue) {
  WriteConfig("<config><int name=\"count\" value=\"9\"/></config>");
  ConfigManager::LoadConfig();
  LogCapture log;
  EXPECT_EQ(ConfigManager::GetFloatVariable("count"), 0.0f);
  EXPECT_TRUE(log.Contains("Reset of settings didn't help. Stopping"));
  EXPECT_EQ(ConfigManager::GetIntVariable("count"), 9);
  EXPECT_EQ(ConfigText(), "<config><int name=\"count\" value=\"9\"/></config>");
}

TEST_F(ConfigManagerTest, EverySetRewritesTheFileThenCallsTheCallback) {
  ConfigManager::LoadConfig();
  std::vector<std::string> seen;
  ConfigManager::SetVariableChangedCallback([&] { seen.push_back(ConfigText()); });
  ConfigManager::SetIntVariable("count", 11);
  ConfigManager::SetStringVariable("brandNew", "x y");
  ConfigManager::SetVec2Variable("spot", glm::vec2(0.5f, 2));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_THAT(seen[0], HasSubstr("<int name=\"count\" value=\"11\" />"));
  EXPECT_THAT(seen[1], HasSubstr("<string name=\"brandNew\" value=\"x y\" />"));
  EXPECT_THAT(seen[2], HasSubstr("<vec2 name=\"spot\" value=\"0.500000 2.000000\" />"));
  ConfigManager::Init();
  ConfigManager::SetBoolVariable("flag", false);
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_THAT(ConfigText(), HasSubstr("<bool name=\"flag\" value=\"False\" />"));
}

// The engine's listeners (the cloud settings upload) and the host's one
// callback all hear a change, listeners first; the host's slot is replaced
// by each set and emptied by Init without touching the listeners.
TEST_F(ConfigManagerTest, ListenersAndTheHostsCallbackAllHearEachChange) {
  ConfigManager::LoadConfig();
  std::vector<std::string> heard;
  const ConfigManager::ListenerId upload = ConfigManager::AddVariableChangedListener([&] { heard.push_back("upload"); });
  ConfigManager::ListenerId once = 0;
  // Removes itself while the others are being called.
  once = ConfigManager::AddVariableChangedListener([&] {
    heard.push_back("once");
    ConfigManager::RemoveVariableChangedListener(once);
  });
  EXPECT_NE(upload, once);
  ConfigManager::SetVariableChangedCallback([&] { heard.push_back("first host"); });
  ConfigManager::SetVariableChangedCallback([&] { heard.push_back("host"); });
  ConfigManager::SetIntVariable("count", 1);
  EXPECT_THAT(heard, ElementsAre("upload", "once", "host"));

  heard.clear();
  ConfigManager::RemoveVariableChangedListener(0);
  ConfigManager::RemoveVariableChangedListener(once);
  ConfigManager::SetIntVariable("count", 2);
  EXPECT_THAT(heard, ElementsAre("upload", "host"));

  heard.clear();
  ConfigManager::Init();
  ConfigManager::SetIntVariable("count", 3);
  EXPECT_THAT(heard, ElementsAre("upload"));

  heard.clear();
  ConfigManager::RemoveVariableChangedListener(upload);
  ConfigManager::SetIntVariable("count", 4);
  EXPECT_TRUE(heard.empty());
}

// A float or vector that is not finite would be saved as "nan" or "inf",
// which no start reads back: the set is refused, says so and answers
// false, and the setting, the file and the listeners are left alone.
TEST_F(ConfigManagerTest, ANumberThatIsNotFiniteIsRefusedAndTheSettingKeepsItsValue) {
  ConfigManager::LoadConfig();
  const std::string before = ConfigText();
  int heard = 0;
  ConfigManager::SetVariableChangedCallback([&] { ++heard; });
  const struct {
    const char* name;
    std::function<bool()> set;
    const char* logged;
  } refused[] = {
      {"scale", [] { return ConfigManager::SetFloatVariable("scale", NAN); },
       "E: The float setting \"scale\" cannot be"},
      {"scale", [] { return ConfigManager::SetFloatVariable("scale", -INFINITY); },
       "no finite number; it keeps its value"},
      {"where", [] { return ConfigManager::SetVec3Variable("where", glm::vec3(1, INFINITY, 3)); },
       "E: The vec3 setting \"where\" cannot be"},
      {"spot", [] { return ConfigManager::SetVec2Variable("spot", glm::vec2(NAN, 0)); }, "E: The vec2 setting"}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    EXPECT_FALSE(c.set());
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
  }
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(ConfigText(), before);
  EXPECT_EQ(ConfigManager::GetFloatVariable("scale"), 1.5f);
  EXPECT_EQ(ConfigManager::GetVec3Variable("where"), glm::vec3(1, 2, 3));
  EXPECT_FALSE(ConfigManager::HoldsVariable("spot"));
  EXPECT_TRUE(ConfigManager::SetFloatVariable("scale", 3.4e38f));
  EXPECT_EQ(heard, 1);
  ConfigManager::Free();
  ConfigManager::LoadConfig();
  EXPECT_EQ(ConfigManager::GetFloatVariable("scale"), 3.4e38f) << "the largest floats read back";
}

TEST_F(ConfigManagerTest, AFailedSaveKeepsTheOldFile) {
  ConfigManager::LoadConfig();
  const std::string before = ConfigText();
  // A folder where this process's temporary file should go: it cannot be
  // written.
  boost::filesystem::create_directory(folders_.LocalAppData() /
                                      (std::string(ConfigManager::kConfigTempFile) + "." + std::to_string(::getpid())));
  LogCapture log;
  const uint64_t failed = ConfigManager::GetFailedSaveCount();
  EXPECT_FALSE(ConfigManager::SetIntVariable("count", 12));
  EXPECT_FALSE(ConfigManager::SaveConfig());
  EXPECT_EQ(ConfigManager::GetFailedSaveCount(), failed + 2);
  EXPECT_TRUE(log.Contains("E: Could not write the settings to config.tmp"));
  EXPECT_EQ(ConfigText(), before);
  EXPECT_EQ(ConfigManager::GetIntVariable("count"), 12);
  // Resets say so too, and hold the defaults for the next save.
  EXPECT_FALSE(ConfigManager::ResetVariable("size"));
  EXPECT_FALSE(ConfigManager::ResetConfig());
  EXPECT_EQ(ConfigManager::GetFailedSaveCount(), failed + 4);
  EXPECT_EQ(ConfigManager::GetIntVariable("count"), 5);
  EXPECT_EQ(ConfigText(), before);
}

// Settings in memory that differ from "config.xml": a set whose save
// failed at its first step.
void SetWithoutSaving(const char* name, int value) {
  testing_support::FaultStorage faults(NQ::Storage::Disk());
  NQ::ScopedStorage scope(faults);
  faults.CrashAtStep(1);
  LogCapture log;
  ConfigManager::SetIntVariable(name, value);
}

// A save is a handful of steps: write and sync "config.tmp", rename it over
// "config.xml", sync the folder. Whichever fails, the save says so; up to
// the rename "config.xml" keeps its bytes. After a failed folder sync the
// new file is in place but not durable: a power cut brings the old back.
TEST_F(ConfigManagerTest, EveryFailedStepOfASaveIsReportedAndKeepsTheOldFile) {
  ConfigManager::LoadConfig();
  SetWithoutSaving("count", 12);
  const std::string before = ConfigText();
  std::string after;
  uint64_t steps = 0;
  {
    testing_support::FaultStorage counter(NQ::Storage::Disk());
    NQ::ScopedStorage scope(counter);
    ASSERT_TRUE(ConfigManager::SaveConfig());
    steps = counter.GetCount(Operation::kAnyStep);
    after = ConfigText();
  }
  SetWithoutSaving("count", 12);  // the save that landed took the change
  ASSERT_NE(after, before);
  ASSERT_GE(steps, 5u);
  for (uint64_t step = 1; step <= steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    WriteConfig(before);
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.FailNth(Operation::kAnyStep, step);
    LogCapture log;
    EXPECT_FALSE(ConfigManager::SaveConfig());
    EXPECT_TRUE(log.Contains("E: ")) << "the failure is logged";
    EXPECT_EQ(UserFiles(), (std::set<std::string>{ConfigManager::kConfigFile, ConfigManager::kConfigLockFile}))
        << "no temporary file is left behind";
    if (step < steps) {
      EXPECT_EQ(ConfigText(), before);
    } else {
      EXPECT_TRUE(log.Contains("E: The new config.xml may not survive a crash: Injected failure"));
      EXPECT_EQ(ConfigText(), after);
      faults.PowerCut();
      EXPECT_EQ(ConfigText(), before);
    }
  }
}

TEST_F(ConfigManagerTest, ARenameFailingOverConfigXmlKeepsItByteIdentical) {
  ConfigManager::LoadConfig();
  SetWithoutSaving("count", 13);
  const std::string before = ConfigText();
  testing_support::FaultStorage faults(NQ::Storage::Disk());
  NQ::ScopedStorage scope(faults);
  faults.FailNth(Operation::kRename, 1);
  LogCapture log;
  EXPECT_FALSE(ConfigManager::SaveConfig());
  EXPECT_TRUE(
      log.Contains("E: Could not move config.tmp to config.xml; config.xml is left as it was"));
  EXPECT_EQ(ConfigText(), before);
  EXPECT_EQ(UserFiles(), (std::set<std::string>{ConfigManager::kConfigFile, ConfigManager::kConfigLockFile}))
      << "no temporary file is left behind";
  EXPECT_TRUE(ConfigManager::SaveConfig());  // the fault was for one rename
  EXPECT_THAT(ConfigText(), HasSubstr("<int name=\"count\" value=\"13\" />"));
}

// The errors `log` has heard.
int ErrorsIn(const LogCapture& log) {
  const std::vector<std::string> calls = log.Calls();
  const auto isError = [](const std::string& call) { return call.find("E: ") != std::string::npos; };
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), isError));
}

// Sets (each one saved) of this many values, counting the failures logged.
int FailedSaves(int saves, int value) {
  LogCapture log;
  for (int i = 0; i < saves; ++i) ConfigManager::SetIntVariable("count", value + i);
  return ErrorsIn(log);
}

// Two engines of one user save at once: each writes its own temporary file,
// so every save of both reads back what it wrote and lands whole.
TEST_F(ConfigManagerTest, TwoProcessesSavingAtOnceNeverMeetInATemporaryFile) {
  ConfigManager::LoadConfig();
  constexpr int kSaves = 150;
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) ::_exit(std::min(FailedSaves(kSaves, 1000), 100));
  const int failedHere = FailedSaves(kSaves, 2000);
  int status = 0;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "saves that failed in the other process";
  EXPECT_EQ(failedHere, 0);
  const std::string text = ConfigText();
  std::smatch match;
  ASSERT_TRUE(std::regex_search(text, match, std::regex("<int name=\"count\" value=\"([0-9]+)\" />"))) << text;
  const int last = std::stoi(match[1].str());
  EXPECT_TRUE(last == 1000 + kSaves - 1 || last == 2000 + kSaves - 1) << last;
}

// Starts `engine` as a second engine of the same user: a child process
// that holds the settings as this one does at the fork, as if both had read
// the file at the same moment. Its exit status counts the errors it logged.
pid_t StartAnotherEngine(const std::function<void()>& engine) {
  const pid_t other = ::fork();
  if (other == 0) {
    LogCapture log;
    engine();
    ::_exit(std::min(ErrorsIn(log), 100));
  }
  return other;
}

// Waits for the other engine, which must have logged no error.
void AwaitAnotherEngine(pid_t other) {
  ASSERT_GT(other, 0) << "no other engine was started";
  int status = 0;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "errors logged by the other engine";
}

// Two windows of one user, each holding the settings it read: a save keeps
// what its engine changed over the file as the other left it.
struct TwoEnginesCase {
  const char* what;
  // The "config.xml" both engines load.
  const char* start;
  // The other engine's changes, made first, then this engine's.
  std::function<void()> other;
  std::function<void()> here;
  // Elements the file holds afterwards, and names it holds no longer.
  std::vector<std::string> kept;
  std::vector<std::string> gone;
};

const char* kTwoEnginesStart =
    "<config><int name=\"count\" value=\"9\"/><int name=\"size\" value=\"7\"/>"
    "<int name=\"retired\" value=\"3\"/></config>";

TEST_F(ConfigManagerTest, EachEnginesSaveKeepsWhatTheOtherChangedMeanwhile) {
  const auto setSize = [] { ConfigManager::SetIntVariable("size", 8); };
  const std::vector<TwoEnginesCase> cases = {
      {"one setting in each", kTwoEnginesStart, [] { ConfigManager::SetIntVariable("count", 11); }, setSize,
       {"<int name=\"count\" value=\"11\" />", "<int name=\"size\" value=\"8\" />"}, {}},
      {"a setting reset to its default", kTwoEnginesStart, [] { ConfigManager::ResetVariable("count"); }, setSize,
       {"<int name=\"count\" value=\"5\" />", "<int name=\"size\" value=\"8\" />"}, {}},
      {"a setting set to its default's value", kTwoEnginesStart, [] { ConfigManager::SetIntVariable("count", 5); },
       setSize, {"<int name=\"count\" value=\"5\" />", "<int name=\"size\" value=\"8\" />"}, {}},
      {"a new setting of the other", kTwoEnginesStart, [] { ConfigManager::SetStringVariable("brandNew", "x"); },
       setSize, {"<string name=\"brandNew\" value=\"x\" />", "<int name=\"size\" value=\"8\" />"}, {}},
      {"one setting in both: the later change wins", kTwoEnginesStart,
       [] { ConfigManager::SetIntVariable("size", 11); }, setSize, {"<int name=\"size\" value=\"8\" />"}, {}},
      {"a save without a change", kTwoEnginesStart, [] { ConfigManager::SetIntVariable("count", 11); },
       [] { EXPECT_TRUE(ConfigManager::SaveConfig()); }, {"<int name=\"count\" value=\"11\" />"}, {}},
      // A newer engine that no longer knows "retired" saves without it.
      {"a setting a newer engine's save removed", kTwoEnginesStart,
       [this] {
         VariableConfigurations newer;
         newer.LoadFromText(
             "<config><int name=\"count\" value=\"9\"/><int name=\"size\" value=\"7\"/></config>");
         WriteConfig(newer.SaveToText());
       },
       setSize, {"<int name=\"count\" value=\"9\" />", "<int name=\"size\" value=\"8\" />"}, {"retired"}},
      // This engine takes the default of a name the file lacked at its first
      // read; the other engine's value of it stands, and is what it reads.
      {"a default taken at the first read", "<config><int name=\"count\" value=\"9\"/></config>",
       setSize, [] { EXPECT_EQ(ConfigManager::GetIntVariable("size"), 8); },
       {"<int name=\"size\" value=\"8\" />", "<int name=\"count\" value=\"9\" />"}, {}},
  };
  for (const TwoEnginesCase& example : cases) {
    SCOPED_TRACE(example.what);
    WriteConfig(example.start);
    ConfigManager::LoadConfig();
    AwaitAnotherEngine(StartAnotherEngine(example.other));
    {
      LogCapture log;
      example.here();
      EXPECT_FALSE(log.Contains("E: ")) << log.Text();
    }
    const std::string text = ConfigText();
    for (const std::string& element : example.kept) EXPECT_THAT(text, HasSubstr(element));
    for (const std::string& name : example.gone) EXPECT_THAT(text, Not(HasSubstr("\"" + name + "\"")));
    ConfigManager::Free();
  }
}

// Sets of settings of its own, each saved, while the other engine does the
// same: every one of both reaches the file.
void SetOwnSettings(const std::string& prefix, int count) {
  for (int i = 0; i < count; ++i) ConfigManager::SetIntVariable((prefix + std::to_string(i)).c_str(), i);
}

TEST_F(ConfigManagerTest, TwoEnginesSavingAtOnceKeepEverySettingOfBoth) {
  ConfigManager::LoadConfig();
  constexpr int kSettings = 60;
  const pid_t other = StartAnotherEngine([] { SetOwnSettings("other", kSettings); });
  SetOwnSettings("here", kSettings);
  AwaitAnotherEngine(other);
  VariableConfigurations saved;
  saved.LoadFromText(ConfigText());
  int missing = 0;
  for (const char* prefix : {"other", "here"})
    for (int i = 0; i < kSettings; ++i)
      missing += saved.Contains((prefix + std::to_string(i)).c_str(), VariableConfigurations::Int) ? 0 : 1;
  EXPECT_EQ(missing, 0);
}

// Another engine in the middle of its save holds the lock file. Two open
// files of one name exclude each other within one process as they do
// between two, so this process's own lock stands in for the other's.
TEST_F(ConfigManagerTest, ASaveWaitsForTheOtherEnginesLockAndKeepsItsChangeWhenItCannotHaveIt) {
  using std::chrono::milliseconds;
  ConfigManager::LoadConfig();
  SetWithoutSaving("count", 21);
  const boost::filesystem::path lockFile = folders_.LocalAppData() / ConfigManager::kConfigLockFile;
  const std::string before = ConfigText();
  {
    const NQ::FileWriteLock other(lockFile);
    ASSERT_TRUE(other.Held());
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ConfigManager::SaveConfig());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, milliseconds(ConfigManager::kConfigLockWaitMilliseconds));
    EXPECT_LT(waited, milliseconds(ConfigManager::kConfigLockWaitMilliseconds + 3000)) << "the wait is bounded";
    EXPECT_TRUE(log.Contains("E: Could not lock " + lockFile.string() +
                             " (another writer held it throughout 2000 ms); config.xml is left as it was"))
        << log.Text();
    EXPECT_EQ(ConfigText(), before);
    EXPECT_EQ(ConfigManager::GetIntVariable("count"), 21);
  }
  // The other engine lets go while this save waits: it lands, and with it
  // the change the refused save kept.
  NQ::FileWriteLock other(lockFile);
  ASSERT_TRUE(other.Held());
  std::thread release([&other] {
    std::this_thread::sleep_for(milliseconds(300));
    other.Release();
  });
  LogCapture log;
  ConfigManager::SetIntVariable("size", 8);
  release.join();
  EXPECT_FALSE(log.Contains("E: ")) << log.Text();
  EXPECT_THAT(ConfigText(), HasSubstr("<int name=\"count\" value=\"21\" />"));
  EXPECT_THAT(ConfigText(), HasSubstr("<int name=\"size\" value=\"8\" />"));
}

TEST_F(ConfigManagerTest, AShortWriteOfTheSnapshotKeepsTheOldSnapshot) {
  ConfigManager::LoadConfig();
  ConfigManager::CreateTempConfig();
  const std::string snapshot = ReadUserFile(ConfigManager::kSnapshotFile);
  SetWithoutSaving("count", 14);
  ASSERT_TRUE(ConfigManager::SaveConfig());
  testing_support::FaultStorage faults(NQ::Storage::Disk());
  NQ::ScopedStorage scope(faults);
  faults.ShortWriteNth(1);
  LogCapture log;
  ConfigManager::CreateTempConfig();
  EXPECT_TRUE(log.Contains("E: Could not write the settings to temp_config.tmp"));
  EXPECT_EQ(ReadUserFile(ConfigManager::kSnapshotFile), snapshot);
  ConfigManager::CreateTempConfig();
  EXPECT_EQ(ReadUserFile(ConfigManager::kSnapshotFile), ConfigText());
}

TEST_F(ConfigManagerTest, ResetsPutDefaultsBack) {
  WriteConfig("<config><int name=\"count\" value=\"9\"/><int name=\"dup\" value=\"8\"/></config>");
  ConfigManager::LoadConfig();
  ConfigManager::ResetVariable("dup");
  EXPECT_EQ(ConfigManager::GetIntVariable("dup"), 1);  // the first record
  EXPECT_EQ(ConfigManager::GetIntVariable("count"), 9);
  ConfigManager::ResetConfig();
  EXPECT_EQ(ConfigManager::GetIntVariable("count"), 5);
  EXPECT_EQ(ConfigManager::GetIntVariable("dup"), 2);  // a whole load: the last record
  EXPECT_THAT(ConfigText(), HasSubstr("<int name=\"count\" value=\"5\" />"));
}

TEST_F(ConfigManagerTest, SnapshotsCopyTheSettingsFileOutAndBack) {
  ConfigManager::LoadConfig();
  const std::string settings = ConfigText();
  ConfigManager::CopyTempToConfig();  // no snapshot yet
  EXPECT_EQ(ConfigText(), settings);
  const boost::filesystem::path snapshot = ConfigManager::CreateTempConfig();
  EXPECT_EQ(snapshot, folders_.LocalAppData() / ConfigManager::kSnapshotFile);
  EXPECT_EQ(ReadUserFile(ConfigManager::kSnapshotFile), settings);
  std::ofstream(snapshot.string()) << "<config><int name=\"count\" value=\"3\"/></config>";
  ConfigManager::CopyTempToConfig();
  EXPECT_EQ(ConfigText(), "<config><int name=\"count\" value=\"3\"/></config>");
  EXPECT_EQ(ConfigManager::GetIntVariable("count"), 5);  // memory is not reloaded
}

TEST_F(ConfigManagerTest, ConstantsCarryTheBuiltInKeysAndTheConstantsFile) {
  EXPECT_EQ(ConfigManager::GetDataArchivePassword().size(), 22u);
  EXPECT_EQ(ConfigManager::GetCrashLogKey().size(), 64u);
  resources_.WriteFile(ConfigManager::kConstantsFile,
                       "<config><float name=\"pi\" value=\"3.25\"/></config>");
  ConfigManager::LoadConfig();
  EXPECT_EQ(ConfigManager::GetConstants().GetFloat("pi"), 3.25f);
  EXPECT_EQ(ConfigText().find("pi"), std::string::npos);
}

// What an engine made again in the same process starts from.
TEST_F(ConfigManagerTest, FreeForgetsTheSettingsTheCallbackAndTheConstantsFileButNoFile) {
  WriteConfig("<config><int name=\"count\" value=\"9\"/></config>");
  resources_.WriteFile(ConfigManager::kConstantsFile,
                       "<config><float name=\"pi\" value=\"3.25\"/></config>");
  ConfigManager::LoadConfig();
  ConfigManager::SetStringVariableForSession("session", "only in memory");
  {
    LogCapture log;
    EXPECT_FALSE(ConfigManager::GetBoolVariable("nowhere"));
  }
  int calls = 0;
  ConfigManager::SetVariableChangedCallback([&] { ++calls; });
  ConfigManager::AddVariableChangedListener([&] { ++calls; });
  const std::string saved = ConfigText();

  ConfigManager::Free();
  EXPECT_FALSE(ConfigManager::IsLoaded());
  EXPECT_FALSE(ConfigManager::HoldsVariable("count"));
  EXPECT_FALSE(ConfigManager::HoldsVariable("session"));
  EXPECT_FALSE(ConfigManager::GetConstants().Contains("pi", VariableConfigurations::Float));
  EXPECT_EQ(ConfigManager::GetDataArchivePassword().size(), 22u);
  EXPECT_EQ(ConfigManager::GetCrashLogKey().size(), 64u);
  EXPECT_EQ(ConfigText(), saved);

  ConfigManager::LoadConfig();
  EXPECT_TRUE(ConfigManager::IsLoaded());
  EXPECT_EQ(ConfigManager::GetIntVariable("count"), 9);
  EXPECT_EQ(ConfigManager::GetConstants().GetFloat("pi"), 3.25f);
  LogCapture log;
  EXPECT_FALSE(ConfigManager::GetBoolVariable("nowhere"));
  EXPECT_TRUE(log.Contains("W: Reset of settings didn't help. Stopping")) << "reported again";
  ConfigManager::SetIntVariable("count", 10);
  EXPECT_EQ(calls, 0);
}

// A host that never loads the settings (the command line, the Python
// module) reads what the application would: the user's file over the
// defaults, its own values over both, and writes nothing to read them.
TEST_F(ConfigManagerTest, AHostThatNeverLoadsReadsTheUsersFileOverTheDefaults) {
  const std::string users = "<config><int name=\"count\" value=\"9\"/><string name=\"name\" value=\"ann\"/></config>";
  WriteConfig(users);
  ConfigManager::SetStringVariableForSession("name", "session");
  LogCapture log;
  EXPECT_EQ(ConfigManager::GetIntVariable("count"), 9) << "the user's value";
  EXPECT_EQ(ConfigManager::GetIntVariable("size"), 7) << "a default the user's file lacks";
  EXPECT_EQ(ConfigManager::GetStringVariable("name"), "session") << "the host's own value";
  EXPECT_TRUE(log.Calls().empty()) << log.Text();
  EXPECT_FALSE(ConfigManager::IsLoaded());
  EXPECT_EQ(ConfigText(), users);
  EXPECT_EQ(UserFiles(), std::set<std::string>{ConfigManager::kConfigFile});
}

TEST_F(ConfigManagerTest, AHostThatNeverLoadsOnAFreshHomeReadsTheDefaultsAndMakesNoFolder) {
  LogCapture log;
  EXPECT_EQ(ConfigManager::GetIntVariable("count"), 5);
  EXPECT_TRUE(log.Calls().empty()) << log.Text();
  EXPECT_FALSE(boost::filesystem::exists(folders_.LocalAppData()));
}

// The velquor commands: two of them on one home, or one beside the
// application, never rewrite the user's settings, nor turn a command's own
// value (a server's port) into the application's.
// A velquor command's process for the object's lifetime.
struct ReadOnlyProcess {
  ReadOnlyProcess() { ConfigManager::SetReadOnly(true); }
  ~ReadOnlyProcess() { ConfigManager::SetReadOnly(false); }
};

TEST_F(ConfigManagerTest, AReadOnlyProcessReadsTheSettingsAndWritesNoFile) {
  ReadOnlyProcess readOnly;
  for (const bool withUserFile : {false, true}) {
    SCOPED_TRACE(withUserFile ? "with config.xml" : "on a fresh home");
    const std::string users = "<config><int name=\"count\" value=\"9\"/></config>";
    if (withUserFile) WriteConfig(users);
    const std::set<std::string> before = UserFiles();
    ConfigManager::LoadConfig();
    int heard = 0;
    ConfigManager::SetVariableChangedCallback([&] { ++heard; });
    {
      LogCapture log;
      EXPECT_EQ(ConfigManager::GetIntVariable("count"), withUserFile ? 9 : 5);
      EXPECT_EQ(ConfigManager::GetIntVariable("size"), 7);
      EXPECT_TRUE(log.Calls().empty()) << "a name the user's file lacks reads silently: " << log.Text();
    }
    ConfigManager::SetIntVariable("count", 40000);
    ConfigManager::SetStringVariable("brandNew", "x");
    EXPECT_EQ(ConfigManager::GetIntVariable("count"), 40000);
    EXPECT_EQ(heard, 2) << "the listeners still hear each change";
    EXPECT_TRUE(ConfigManager::SaveConfig());
    ConfigManager::ResetVariable("count");
    EXPECT_EQ(ConfigManager::GetIntVariable("count"), 5);
    ConfigManager::CreateTempConfig();
    ConfigManager::CopyTempToConfig();
    ConfigManager::ResetConfig();
    EXPECT_EQ(UserFiles(), before);
    if (withUserFile) {
      EXPECT_EQ(ConfigText(), users);
    }
    ConfigManager::Free();
  }
}

// What a user's editor, a full disk or a crash of another program can leave
// as "config.xml", and one far larger than settings ever are.
const std::vector<std::string>& RefusedUserFiles() {
  static const std::vector<std::string> files = {
      "<config><int name=\"count\" value=\"9\"/><int name=\"si",
      std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff", 17),
      "<settings><int name=\"count\" value=\"9\"/></settings>",
      "",
      "<config>" + std::string(5 << 20, ' ') + "<int name=\"count\" value=\"9\"/></config>",
  };
  return files;
}

// The application never replaces a "config.xml" it cannot take unseen: the
// file is kept beside itself (an earlier kept file stays), the log names it
// and the cause, and the settings start from the defaults.
TEST_F(ConfigManagerTest, ARefusedUserFileIsKeptBesideItselfAndTheDefaultsTaken) {
  const std::vector<std::string> kept = {"config.refused.xml", "config.refused.2.xml", "config.refused.3.xml",
                                         "config.refused.4.xml", "config.refused.5.xml"};
  for (size_t i = 0; i < RefusedUserFiles().size(); ++i) {
    SCOPED_TRACE(kept[i]);
    WriteConfig(RefusedUserFiles()[i]);
    LogCapture log;
    ConfigManager::LoadConfig();
    EXPECT_TRUE(log.Contains("/config.xml is no settings file (")) << log.Text();
    EXPECT_TRUE(log.Contains("kept as " + kept[i])) << log.Text();
    EXPECT_EQ(ReadUserFile(kept[i]), RefusedUserFiles()[i]);
    EXPECT_EQ(ConfigManager::GetIntVariable("count"), 5);
    EXPECT_THAT(ConfigText(), HasSubstr("<int name=\"count\" value=\"5\" />"));
    ConfigManager::Free();
  }
  EXPECT_EQ(UserFiles().size(), kept.size() + 2) << "and config.xml and the lock file";
}

// Something other than a file in the place of "config.xml" is never read
// (a pipe would keep the start waiting for a writer for ever) and is kept
// aside, whole, like a refused file; the settings are then saved.
TEST_F(ConfigManagerTest, AFolderOrAPipeInPlaceOfConfigXmlIsKeptAsideUnread) {
  const boost::filesystem::path config = folders_.LocalAppData() / ConfigManager::kConfigFile;
  const boost::filesystem::path kept = folders_.LocalAppData() / "config.refused.xml";
  const struct {
    const char* what;
    std::function<void()> make;
    std::function<bool()> isKept;
  } entries[] = {
      {"a folder",
       [&] {
         boost::filesystem::create_directories(config);
         std::ofstream((config / "notes.txt").string()) << "mine";
       },
       [&] { return ReadUserFile("config.refused.xml/notes.txt") == "mine"; }},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0); },
       [&] { return boost::filesystem::status(kept).type() == boost::filesystem::fifo_file; }},
  };
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.what);
    boost::filesystem::create_directories(folders_.LocalAppData());
    entry.make();
    // Should the start read the pipe, a writer comes after a while so that
    // the test ends, failing.
    std::atomic<bool> loaded{false};
    std::atomic<bool> waited{false};
    std::thread writer([&] {
      for (int i = 0; i < 300 && !loaded; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (loaded) return;
      waited = true;
      const int fd = ::open(config.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    });
    LogCapture log;
    ConfigManager::LoadConfig();
    loaded = true;
    writer.join();
    EXPECT_FALSE(waited) << "the start read it";
    EXPECT_TRUE(log.Contains("/config.xml is no settings file (")) << log.Text();
    EXPECT_TRUE(log.Contains("kept as config.refused.xml")) << log.Text();
    EXPECT_TRUE(entry.isKept());
    EXPECT_EQ(ConfigManager::GetIntVariable("count"), 5);
    EXPECT_TRUE(ConfigManager::SetIntVariable("count", 6));
    EXPECT_THAT(ConfigText(), HasSubstr("<int name=\"count\" value=\"6\" />"));
    const std::set<std::string> expected{ConfigManager::kConfigFile, ConfigManager::kConfigLockFile,
                                         "config.refused.xml"};
    EXPECT_EQ(UserFiles(), expected);
    ConfigManager::Free();
    boost::filesystem::remove_all(folders_.LocalAppData());
  }
}

// The snapshot moves settings in and out (a download from the user's cloud
// storage, an upload to it): one that is no settings file, such as a
// download cut short, never takes the place of the user's settings, and a
// damaged "config.xml" never takes the place of the last good snapshot.
TEST_F(ConfigManagerTest, ASnapshotThatIsNoSettingsFileReplacesNothing) {
  ConfigManager::LoadConfig();
  const std::string settings = ConfigText();
  const boost::filesystem::path snapshot = folders_.LocalAppData() / ConfigManager::kSnapshotFile;
  for (const std::string& refused : RefusedUserFiles()) {
    SCOPED_TRACE(refused.substr(0, 20));
    std::ofstream(snapshot.string(), std::ios::binary) << refused;
    LogCapture log;
    EXPECT_FALSE(ConfigManager::CopyTempToConfig());
    EXPECT_TRUE(log.Contains("/temp_config.xml is no settings file (")) << log.Text();
    EXPECT_TRUE(log.Contains("config.xml is left as it was")) << log.Text();
    EXPECT_EQ(ConfigText(), settings);
    EXPECT_EQ(ReadUserFile(ConfigManager::kSnapshotFile), refused);
  }
  ConfigManager::CreateTempConfig();
  EXPECT_EQ(ReadUserFile(ConfigManager::kSnapshotFile), settings);
  WriteConfig(RefusedUserFiles()[0]);
  LogCapture log;
  ConfigManager::CreateTempConfig();
  EXPECT_TRUE(log.Contains("/config.xml is no settings file (")) << log.Text();
  EXPECT_EQ(ReadUserFile(ConfigManager::kSnapshotFile), settings);
  boost::filesystem::remove(snapshot);
  EXPECT_FALSE(ConfigManager::CopyTempToConfig()) << "without a snapshot";
}

// A command and a host that never loads read the defaults in place of a
// refused file with a warning and leave it as it is; a host's set keeps it
// beside itself before it writes its one setting.
TEST_F(ConfigManagerTest, HostsThatDoNotLoadLeaveARefusedUserFileUntilTheySetAValue) {
  const std::string& cut = RefusedUserFiles()[0];
  WriteConfig(cut);
  {
    ReadOnlyProcess readOnly;
    LogCapture log;
    ConfigManager::LoadConfig();
    EXPECT_TRUE(log.Contains("/config.xml is no settings file (")) << log.Text();
    EXPECT_EQ(ConfigManager::GetIntVariable("count"), 5);
    ConfigManager::SetIntVariable("count", 6);
    ConfigManager::Free();
  }
  EXPECT_EQ(UserFiles(), std::set<std::string>{ConfigManager::kConfigFile});
  {
    LogCapture log;
    EXPECT_EQ(ConfigManager::GetIntVariable("count"), 5);
    EXPECT_TRUE(log.Contains("W: ")) << log.Text();
    EXPECT_TRUE(log.Contains("/config.xml is no settings file (")) << log.Text();
  }
  EXPECT_EQ(ConfigText(), cut);
  LogCapture log;
  ConfigManager::SetIntVariable("size", 8);
  EXPECT_TRUE(log.Contains("kept as config.refused.xml")) << log.Text();
  EXPECT_EQ(ReadUserFile("config.refused.xml"), cut);
  EXPECT_THAT(ConfigText(), HasSubstr("<int name=\"size\" value=\"8\" />"));
}

TEST_F(ConfigManagerTest, ConcurrentSetsAllReachTheFile) {
  ConfigManager::LoadConfig();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 10; ++i)
        ConfigManager::SetIntVariable(("t" + std::to_string(t) + "_" + std::to_string(i)).c_str(), i);
    });
  }
  threads.emplace_back([] {
    for (int i = 0; i < 10; ++i) ConfigManager::CreateTempConfig();
  });
  for (auto& thread : threads) thread.join();
  VariableConfigurations saved;
  saved.LoadFromText(ConfigText());
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 10; ++i)
      EXPECT_TRUE(saved.Contains(("t" + std::to_string(t) + "_" + std::to_string(i)).c_str(),
                                 VariableConfigurations::Int));
}

}  // namespace

namespace {

TEST_F(ConfigManagerTest, AUserFolderThatCannotBeMadeIsReportedNotThrown) {
  // A file where the application-data folder should be.
  const auto blocker = resources_.WriteFile("not-a-folder", "x");
  setenv("XDG_DATA_HOME", blocker.c_str(), 1);
  LogCapture log;
  EXPECT_NO_THROW(ConfigManager::LoadConfig());
  EXPECT_NO_THROW(ConfigManager::SetIntVariable("count", 4));
  EXPECT_EQ(ConfigManager::GetIntVariable("count"), 4);
  EXPECT_FALSE(ConfigManager::SaveConfig());
  EXPECT_TRUE(log.Contains("E: Could not open config.lock"));
  EXPECT_FALSE(ConfigManager::CreateTempConfig().empty());
}

}  // namespace
