// The preset document against Python's own json module: a defaults file
// that json.dump wrote (seven presets, one holding its numbers as
// strings) becomes the user's file byte for byte, is paged six names at a
// time in byte order, applies string numbers as numbers, refuses values
// that are not numbers, and is saved so that json.load finds the saved
// preset replaced and every other one unchanged, without ever losing the
// old file to a failed save.
#include "menustates/transferfunctionpresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <json/json.h>

#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace {

using TransferPresets = TransferFunctionPresets;

// Seven presets: "Numeric" and its twin "Stringy" (the same numbers as
// text), upper- and lower-case names, and the bad ones the tests ask for.
constexpr const char* kWriteDefaultsScript = R"(
import json, sys
numeric = {"colors": [{"step": 0.0, "color": [1.0, 0.0, 0.0]}, {"step": 0.75, "color": [0.0, 0.5, 1.0]}],
           "opacity": [{"step": 0.0, "value": 0.0}, {"step": 0.5, "value": 0.25}, {"step": 1.0, "value": 1.0}]}
stringy = {"colors": [{"step": "0.0", "color": ["1.0", "0", "0.0"]}, {"step": "0.75", "color": ["0", "0.5", "1"]}],
           "opacity": [{"step": "0", "value": "0"}, {"step": "0.5", "value": "0.25"}, {"step": "1", "value": "1.0"}]}
presets = {"Numeric": numeric, "Stringy": stringy, "Zeta": numeric, "alpha": {"colors": [], "opacity": []},
           "b": numeric, "c": stringy, "d": {"opacity": [{"step": 0.1, "value": 0.9}]}}
with open(sys.argv[1], "w") as out:
    json.dump(presets, out)
)";

// Exit status 0 when the user file holds the defaults with "Numeric"
// replaced by one colour point (0.25, (0.5, 0.25, 1)) and the opacity
// points (0.1, 0.2), (0.9, 0.8).
constexpr const char* kCheckSavedScript = R"(
import json, math, sys
user = json.load(open(sys.argv[1]))
defaults = json.load(open(sys.argv[2]))
assert sorted(user) == sorted(defaults), sorted(user)
for name in defaults:
    if name != "Numeric":
        assert user[name] == defaults[name], name
saved = user["Numeric"]
close = lambda a, b: all(math.isclose(x, y, abs_tol=1e-6) for x, y in zip(a, b))
assert len(saved["colors"]) == 1 and close([saved["colors"][0]["step"]], [0.25])
assert close(saved["colors"][0]["color"], [0.5, 0.25, 1.0])
assert [len(saved["opacity"])] == [2]
assert close([saved["opacity"][0]["step"], saved["opacity"][0]["value"]], [0.1, 0.2])
assert close([saved["opacity"][1]["step"], saved["opacity"][1]["value"]], [0.9, 0.8])
assert all(isinstance(a["step"], float) for a in saved["opacity"]), "the writer writes numbers"
)";

// Each test runs against real files: the resources folder supplies the defaults, the redirected
// user folders take the user's copy. A test starts without a user file, and presets_ holds nothing
// until the test calls ReadUserDocument.
class TransferFunctionPresetsTest : public testing::Test {
 protected:
  // The defaults must be in place before a test body first reads, because that read copies them. A
  // fatal failure here keeps the test body from running.
  void SetUp() override {
    NQ::FileSystem::AddResourcesSearchPath(resources_.Path());
    ASSERT_EQ(RunPython(kWriteDefaultsScript, {(resources_ / TransferPresets::kDefaultsFile).string()}), 0);
    defaults_ = resources_.ReadFile(TransferPresets::kDefaultsFile);
    // Later checks compare the user's file with these bytes; were they empty, a file that could
    // not be read might pass as equal.
    ASSERT_FALSE(defaults_.empty());
  }

  // Writes the script over the one from the previous call, runs it and waits. The result is 0 only
  // when Python ends normally, so a failed assert in a script shows up as a non-zero status. The
  // quotes keep an argument with spaces in one piece, and -I shuts out the caller's Python
  // environment variables and user packages.
  int RunPython(const char* script, const std::vector<std::string>& arguments) {
    const std::string path = scripts_.WriteFile("script.py", script).string();
    std::string command = "/usr/bin/python3 -I " + path;
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    return std::system(command.c_str());
  }
  boost::filesystem::path UserFile() const {
    return NQ::FileSystem::GetAbsolutePath(TransferPresets::kUserFile, NQ::Location::ProgramData);
  }
  // Goes through the current storage, so call it outside a scope that injects faults. The asserts
  // end only this helper, not the test that called it.
  void WriteUserFile(const std::string& bytes) const {
    ASSERT_TRUE(NQ::Storage::Current().CreateFolders(UserFile().parent_path()));
    ASSERT_TRUE(NQ::Storage::Current().WriteWholeFile(UserFile(), bytes));
  }
  // A failed read is not reported here, so compare the result with bytes known not to be empty.
  std::string UserFileBytes() const {
    std::string bytes;
    NQ::Storage::Current().ReadWholeFile(UserFile(), bytes);
    return bytes;
  }

  // Members are destroyed in reverse order, so the redirected folders and the mounts outlive the
  // temporary folders and the presets below.
  testing_support::RedirectedUserFolders folders_;
  testing_support::RestoredMounts mounts_;
  testing_support::TempFolder resources_;
  testing_support::TempFolder scripts_;
  std::string defaults_;
  TransferPresets presets_;
};

TEST_F(TransferFunctionPresetsTest, TheFirstReadCopiesTheDefaultsByteForByteAndLaterReadsKeepTheUsersFile) {
  presets_.ReadUserDocument();
  EXPECT_EQ(UserFileBytes(), defaults_);
  EXPECT_TRUE(presets_.GetDocument().isObject());

  const std::string own = R"({"Mine": {"colors": [], "opacity": [{"step": 0.5, "value": 0.5}]}})";
  WriteUserFile(own);
  // A second object has nothing in memory, so the names it lists can only come from the file on
  // disk. One name, not eight, shows that the defaults are not merged in.
  TransferPresets again;
  again.ReadUserDocument();
  EXPECT_EQ(UserFileBytes(), own);
  EXPECT_EQ(again.GetNames(), std::vector<std::string>{"Mine"});
}

TEST_F(TransferFunctionPresetsTest, NamesArePagedSixAtATimeInByteOrder) {
  presets_.ReadUserDocument();
  // Upper-case letters have lower byte values than lower-case ones, so "Zeta" comes before
  // "alpha". Seven names fill page 0 with six and leave "d" for page 1; page 2 lies past the end
  // and is empty, not an error.
  EXPECT_EQ(presets_.GetPageNames(0), (std::vector<std::string>{"Numeric", "Stringy", "Zeta", "alpha", "b", "c"}));
  EXPECT_EQ(presets_.GetPageNames(1), std::vector<std::string>{"d"});
  EXPECT_TRUE(presets_.GetPageNames(2).empty());
  EXPECT_EQ(presets_.GetLastPage(), 1);

  TransferPresets none;
  EXPECT_TRUE(none.GetNames().empty()) << "nothing read yet";
  // With no names the last page is 0, not -1, so it can still be used as a page index.
  EXPECT_EQ(none.GetLastPage(), 0);
}

TEST_F(TransferFunctionPresetsTest, WithoutUserFileOrDefaultsTheDocumentStaysEmpty) {
  ASSERT_TRUE(boost::filesystem::remove(resources_ / TransferPresets::kDefaultsFile));
  presets_.ReadUserDocument();
  EXPECT_FALSE(NQ::FileSystem::IsFile(TransferPresets::kUserFile, NQ::Location::ProgramData));
  EXPECT_TRUE(presets_.GetNames().empty());
  TransferPresets::Preset preset;
  // A preset that is not there counts as read, with empty points; false is kept for presets whose
  // values are refused.
  EXPECT_TRUE(presets_.Read("Numeric", false, preset));
  EXPECT_TRUE(preset.colors.empty());
  EXPECT_TRUE(preset.opacities.empty());
}

TEST_F(TransferFunctionPresetsTest, NumbersHeldAsTextReadExactlyAsTheNumbers) {
  presets_.ReadUserDocument();
  TransferPresets::Preset numeric;
  TransferPresets::Preset stringy;
  ASSERT_TRUE(presets_.Read("Numeric", false, numeric));
  ASSERT_TRUE(presets_.Read("Stringy", false, stringy));
  ASSERT_EQ(numeric.colors.size(), 2u);
  // Exact comparison works here because 0.75, 0.5, 0.25 and 1 have exact binary forms.
  EXPECT_EQ(numeric.colors[1], (TransferFunction::ColorPoint{0.75f, {0.0f, 0.5f, 1.0f}}));
  ASSERT_EQ(numeric.opacities.size(), 3u);
  EXPECT_EQ(numeric.opacities[1], (TransferFunction::OpacityPoint{0.5f, 0.25f}));
  EXPECT_EQ(stringy.colors, numeric.colors);
  EXPECT_EQ(stringy.opacities, numeric.opacities);

  // The second argument of Read picks the source: false for the user's document, true for the
  // defaults.
  TransferPresets::Preset fromDefaults;
  ASSERT_TRUE(presets_.Read("Stringy", true, fromDefaults));
  EXPECT_EQ(fromDefaults.opacities, numeric.opacities);
  TransferPresets::Preset missing;
  ASSERT_TRUE(presets_.Read("NotThere", true, missing));
  EXPECT_TRUE(missing.colors.empty() && missing.opacities.empty()) << "a missing preset reads as empty";
}

TEST_F(TransferFunctionPresetsTest, AValueThatIsNotANumberRefusesThePresetWithOneWarningNamingIt) {
  struct Case {
    const char* what;
    const char* opacity;
  };
  // Each entry is valid JSON, so the document itself loads and the refusal has to come from Read.
  // 1e60 fits a double but exceeds the largest float, about 3.4e38.
  const std::vector<Case> cases{
      {"an array as the step", R"([{"step": ["x"], "value": 0.5}])"},
      {"text without a number", R"([{"step": 0.5, "value": "abc"}])"},
      {"a missing value", R"([{"step": 0.5}])"},
      {"an object as the step", R"([{"step": {"a": 1}, "value": 0.5}])"},
      {"beyond the float range", R"([{"step": 1e60, "value": 0.5}])"},
  };
  for (const Case& c : cases) {
    const std::string document = std::string(R"({"Bad": {"colors": [], "opacity": )") + c.opacity + "}}";
    WriteUserFile(document);
    TransferPresets presets;
    presets.ReadUserDocument();
    TransferPresets::Preset kept;
    // Filled beforehand so that a refused Read which had already cleared or partly overwritten its
    // output would be noticed.
    kept.opacities = {{0.3f, 0.3f}};
    // Capturing starts after the document is read, so the count below covers Read alone.
    testing_support::LogCapture log;
    EXPECT_FALSE(presets.Read("Bad", false, kept)) << c.what;
    EXPECT_EQ(kept.opacities, (std::vector<TransferFunction::OpacityPoint>{{0.3f, 0.3f}})) << c.what;
    const std::vector<std::string> calls = log.Calls();
    // Finding "W: " at position 0 is a prefix test, which picks out the warnings among the logged
    // calls.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& call) { return call.rfind("W: ", 0) == 0; }), 1)
        << c.what << ": " << log.Text();
    EXPECT_NE(log.Text().find("\"Bad\""), std::string::npos) << log.Text();
  }
}

TEST_F(TransferFunctionPresetsTest, SavingReplacesThePresetAndKeepsEveryOtherOneForPython) {
  presets_.ReadUserDocument();
  const TransferFunction function({{0.25f, {0.5f, 0.25f, 1.0f}}}, {{0.1f, 0.2f}, {0.9f, 0.8f}});
  ASSERT_TRUE(presets_.Save("Numeric", function));
  // The order of the paths matters: the script takes the user's file first and the defaults
  // second.
  EXPECT_EQ(RunPython(kCheckSavedScript, {UserFile().string(), (resources_ / TransferPresets::kDefaultsFile).string()}), 0);
  EXPECT_FALSE(NQ::FileSystem::IsFile("transferFunctionPresets.json.tmp", NQ::Location::ProgramData));
  EXPECT_EQ(UserFileBytes().rfind("{\n\t\"", 0), 0u) << "one tab a level";

  TransferPresets reread;
  reread.ReadUserDocument();
  TransferPresets::Preset saved;
  ASSERT_TRUE(reread.Read("Numeric", false, saved));
  // Exact equality, although 0.1 and 0.9 have no exact binary form: the text written must carry
  // enough digits to give back the same float.
  EXPECT_EQ(saved.colors, function.GetColorPoints());
  EXPECT_EQ(saved.opacities, function.GetOpacityPoints());
  ASSERT_TRUE(presets_.Save("", function)) << "an empty name is a member too";
  reread.ReadUserDocument();
  EXPECT_EQ(reread.GetNames().front(), "");
}

// A user file damaged by hand or by another program still holds the
// user's presets: nothing is shown from it and nothing writes over it.
TEST_F(TransferFunctionPresetsTest, AUserFileThatDoesNotParseIsNeverWrittenOver) {
  // The second case is valid JSON but an array. A document has to be an object of named presets,
  // so it is treated like broken text.
  for (const std::string& damaged :
       {std::string("{\"Mine\": {\"colors\": [ }"), std::string("[1, 2]"), std::string("x")}) {
    WriteUserFile(damaged);
    TransferPresets presets;
    testing_support::LogCapture log;
    presets.ReadUserDocument();
    EXPECT_TRUE(log.Contains("does not parse")) << damaged;
    // The failed read has to be remembered by the object, since Save is what must refuse
    // afterwards.
    EXPECT_FALSE(presets.Save("Numeric", TransferFunction({}, {{0.5f, 0.5f}}))) << damaged;
    EXPECT_EQ(UserFileBytes(), damaged);
  }
}

// Runs one good save to count its storage steps, then repeats the save once per step with that
// step failing, so every point of interruption is tried.
TEST_F(TransferFunctionPresetsTest, AFailedSaveLogsAndLeavesTheOldFileWhole) {
  presets_.ReadUserDocument();
  const TransferFunction function({}, {{0.5f, 0.5f}});
  uint64_t steps = 0;
  {
    testing_support::FaultStorage counting(NQ::Storage::Current());
    NQ::ScopedStorage scoped(counting);
    ASSERT_TRUE(presets_.Save("Numeric", function));
    steps = counting.GetCount(testing_support::FaultStorage::Operation::kAnyStep);
  }
  const std::string saved = UserFileBytes();
  // Old and new bytes must differ, or the checks in the loop could not tell which file was left
  // behind.
  ASSERT_NE(saved, defaults_);
  ASSERT_GT(steps, 2u);
  for (uint64_t step = 1; step <= steps; ++step) {
    // Puts the old file back through the ordinary storage, before the failing one is in force.
    // Steps count from 1, so the loop includes the last one.
    WriteUserFile(defaults_);
    testing_support::FaultStorage failing(NQ::Storage::Current());
    failing.FailNth(testing_support::FaultStorage::Operation::kAnyStep, step, ENOSPC);
    bool written = true;
    testing_support::LogCapture log;
    {
      NQ::ScopedStorage scoped(failing);
      written = presets_.Save("Numeric", function);
    }
    const std::string bytes = UserFileBytes();
    // Either whole file is accepted, even after a reported failure, since a fault may strike once
    // the new file is already in place. A mixture or a cut-off file is not.
    EXPECT_TRUE(bytes == defaults_ || bytes == saved) << "step " << step << " left a damaged file";
    // The return value must match what happened: false needs a log entry, true needs the new bytes
    // on disk.
    if (!written) {
      EXPECT_FALSE(log.Calls().empty()) << "step " << step << " failed silently";
    } else {
      EXPECT_EQ(bytes, saved) << "step " << step;
    }
  }
  EXPECT_TRUE(presets_.GetDocument().isMember("Numeric"));
}

TEST_F(TransferFunctionPresetsTest, SavingWhereNoFileCanBeWrittenLogsAndKeepsTheOldFile) {
  presets_.ReadUserDocument();
  const boost::filesystem::path folder = UserFile().parent_path();
  // A folder where the temporary file goes stops any writer; a read-only
  // folder stops all but the superuser.
  boost::filesystem::create_directory(folder / "transferFunctionPresets.json.tmp");
  testing_support::LogCapture blocked;
  EXPECT_FALSE(presets_.Save("Numeric", TransferFunction({}, {{0.5f, 0.5f}})));
  EXPECT_EQ(UserFileBytes(), defaults_);
  EXPECT_TRUE(blocked.Contains("left as it was")) << blocked.Text();
  // Cleared so that the second half fails for the folder's permissions alone.
  boost::filesystem::remove(folder / "transferFunctionPresets.json.tmp");

  // The superuser is not bound by permission bits, so the save would succeed and the rest of the
  // test would prove nothing.
  if (::geteuid() == 0) return;
  // Mode 0555 lets the folder be listed and entered, but no entry in it can be created, renamed or
  // removed.
  ASSERT_EQ(::chmod(folder.string().c_str(), 0555), 0);
  testing_support::LogCapture readOnly;
  // EXPECT, not ASSERT, so that a failure still reaches the line that makes the folder writable
  // again; otherwise it could not be cleaned up.
  EXPECT_FALSE(presets_.Save("Numeric", TransferFunction({}, {{0.5f, 0.5f}})));
  ::chmod(folder.string().c_str(), 0755);
  EXPECT_EQ(UserFileBytes(), defaults_);
  EXPECT_TRUE(readOnly.Contains("left as it was")) << readOnly.Text();
}

}  // namespace
