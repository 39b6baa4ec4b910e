/*
 * Crashes child processes on purpose and inspects the report files they leave behind. The fixture
 * sets the static folder, build number and log key; a CrashDump object living in the child then
 * catches the signal or terminate call, writes a .dmp report and a scrambled .txt log, and exits
 * with code 255. The parent reads those files from the shared temporary folder. Two further tests
 * run in the test process itself: one writes a log without a crash, the other follows the handlers
 * as copies of the object come and go.
 */
#include "misc/filehelpers/crashdump.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <exception>
#include <fstream>
#include <regex>

#include <boost/filesystem/operations.hpp>

#include "configsettings/configmanager.h"
#include "nqframework/nqbase/applog.h"
#include "nqframework/nqfilesystem/keystreamscrambler.h"
#include "nqframework/nqbase/nqlog.h"
#include "support/tempfolder.h"

using testing::HasSubstr;

namespace {

namespace fs = boost::filesystem;

// The report files in `folder`, by extension.
std::vector<fs::path> Reports(const fs::path& folder, const std::string& extension) {
  // A folder that does not exist yet counts as holding no reports; iterating over it would throw.
  std::vector<fs::path> found;
  if (!fs::is_directory(folder)) return found;
  for (fs::directory_iterator it(folder), end; it != end; ++it)
    if (it->path().extension() == extension) found.push_back(it->path());
  return found;
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream file(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Reports hold the log and the memory map: neither the group nor others
// may read them.
bool OnlyItsUserReads(const fs::path& path) {
  // A file that cannot be examined counts as failing, so a missing report does not pass for a
  // private one.
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// Scrambling is its own inverse under the same key, so the call that scrambles also restores. The
// bytes are taken by value, which leaves the caller's copy scrambled.
std::string Unscramble(std::string bytes) {
  NQ::ScrambleBuffer(bytes.data(), bytes.size(), ConfigManager::GetCrashLogKey().c_str());
  return bytes;
}

// The null dereference itself must reach the signal handler: the sanitizer's
// own null check would end the process first.
__attribute__((no_sanitize("null"), noinline)) void DereferenceNull(volatile int* pointer) {
  *pointer = 1;
}

// Each test gets a temporary folder of its own, so the counts of exactly one report hold whatever
// ran before. The log key must be the one Unscramble uses, or the log comparisons fail.
class CrashDumpTest : public testing::Test {
 protected:
  void SetUp() override {
    CrashDump::SetPathForSavingCrashDumps((temp_ / "Velquor/CrashDumps").string());
    CrashDump::SetBuildNumber("1234", "rel-5-gabc");
    CrashDump::SetLogKey(ConfigManager::GetCrashLogKey());
  }
  fs::path Folder() const { return temp_ / "Velquor/CrashDumps"; }
  testing_support::TempFolder temp_;
};

TEST_F(CrashDumpTest, ANullDereferenceLeavesTheReportAndTheScrambledLog) {
  // Taken before the child starts: the child's log continues from this text, and the line it adds
  // never reaches the parent's log.
  const std::string logBefore = AppLog::GetInstance().GetText();
  EXPECT_EXIT(
      {
        CrashDump dump;
        Log(0, "about to crash");
        DereferenceNull(nullptr);
      },
      testing::ExitedWithCode(255), "Velquor encountered an error and is about to close");

  const std::vector<fs::path> dumps = Reports(Folder(), ".dmp");
  const std::vector<fs::path> logs = Reports(Folder(), ".txt");
  ASSERT_EQ(dumps.size(), 1u);
  ASSERT_EQ(logs.size(), 1u);
  // The report and the log of one crash share a stem, which is how they can be paired.
  EXPECT_EQ(dumps[0].stem(), logs[0].stem());
  EXPECT_TRUE(OnlyItsUserReads(dumps[0]));
  EXPECT_TRUE(OnlyItsUserReads(logs[0]));
  // The stem is the date, two two-digit numbers in parentheses, then both arguments of
  // SetBuildNumber joined by hyphens.
  EXPECT_TRUE(std::regex_match(dumps[0].stem().string(),
                               std::regex(R"(\d{4}-\d{2}-\d{2}-\(\d{2}-\d{2}\)-1234-rel-5-gabc)")))
      << dumps[0];
  EXPECT_EQ(Unscramble(ReadBytes(logs[0])), logBefore + "I: about to crash\n");
  const std::string report = ReadBytes(dumps[0]);
  EXPECT_THAT(report, HasSubstr("Signal: 11 (SEGV)"));
  EXPECT_THAT(report, HasSubstr("Fault address: 0x0000000000000000"));
  EXPECT_THAT(report, HasSubstr("Backtrace:\n"));
  EXPECT_THAT(report, HasSubstr("Memory maps:\n"));
}

// A signal another process sent (kill -SEGV) has no fault address: the
// report names the sender instead of passing its process id off as one.
TEST_F(CrashDumpTest, ASignalSentByAProcessNamesTheSenderNotAFaultAddress) {
  // The child signals itself, so the sender's id is not known to the parent; the pattern below
  // accepts any nonzero process id.
  EXPECT_EXIT(
      {
        CrashDump dump;
        kill(getpid(), SIGSEGV);
      },
      testing::ExitedWithCode(255), "Something went wrong");
  ASSERT_EQ(Reports(Folder(), ".dmp").size(), 1u);
  const std::string report = ReadBytes(Reports(Folder(), ".dmp")[0]);
  EXPECT_THAT(report, HasSubstr("Signal: 11 (SEGV)"));
  EXPECT_TRUE(std::regex_search(report, std::regex("\nSent by process [1-9][0-9]* \\(user [0-9]+\\)\n")))
      << report.substr(0, 200);
  EXPECT_THAT(report, testing::Not(HasSubstr("Fault address")));
}

TEST_F(CrashDumpTest, TerminateAndAbortAreReportedToo) {
  EXPECT_EXIT(
      {
        CrashDump dump;
        std::terminate();
      },
      testing::ExitedWithCode(255), "Something went wrong");
  ASSERT_EQ(Reports(Folder(), ".dmp").size(), 1u);
  EXPECT_THAT(ReadBytes(Reports(Folder(), ".dmp")[0]), HasSubstr("Terminate"));
  // Clears away the terminate report so that the count and the [0] below can only concern the
  // abort. The second crash must also bring the folder back itself.
  fs::remove_all(Folder());
  EXPECT_EXIT(
      {
        CrashDump dump;
        abort();
      },
      testing::ExitedWithCode(255), "Something went wrong");
  ASSERT_EQ(Reports(Folder(), ".dmp").size(), 1u);
  EXPECT_THAT(ReadBytes(Reports(Folder(), ".dmp")[0]), HasSubstr("Signal: 6 (ABRT)"));
}

TEST_F(CrashDumpTest, DumpLogWritesTheScrambledLogOutsideACrash) {
  Log(0, "a line for the dump");
  fs::create_directories(Folder());
  ASSERT_TRUE(CrashDump::DumpLog());
  const std::vector<fs::path> logs = Reports(Folder(), ".txt");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].string(), CrashDump::MakeDumpStem() + ".txt");
  EXPECT_TRUE(OnlyItsUserReads(logs[0]));
  const std::string bytes = ReadBytes(logs[0]);
  // Scrambling keeps the length and changes the content; the three checks together tell a
  // scrambled log from a plain, cut or padded one.
  EXPECT_EQ(bytes.size(), AppLog::GetInstance().GetText().size());
  EXPECT_NE(bytes, AppLog::GetInstance().GetText());
  EXPECT_EQ(Unscramble(bytes), AppLog::GetInstance().GetText());
}

TEST_F(CrashDumpTest, TheLastCopyRestoresThePreviousHandlers) {
  struct sigaction before {};
  // A null new action only reads the current handler and leaves it installed.
  sigaction(SIGSEGV, nullptr, &before);
  const std::terminate_handler terminateBefore = std::get_terminate();
  {
    // Held by pointer so that the original can be destroyed while its copy lives on. The handlers
    // must survive that reset and go back only when the copy leaves the scope.
    auto dump = std::make_unique<CrashDump>();
    const CrashDump copy = *dump;
    dump.reset();
    struct sigaction during {};
    sigaction(SIGSEGV, nullptr, &during);
    EXPECT_NE(during.sa_sigaction, before.sa_sigaction);
    EXPECT_NE(std::get_terminate(), terminateBefore);
  }
  struct sigaction after {};
  sigaction(SIGSEGV, nullptr, &after);
  EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
  EXPECT_EQ(std::get_terminate(), terminateBefore);
}

}  // namespace
