/*
 * Checks how the reply to a version query becomes a status, against the loopback HTTPS server. The
 * license text picks the server's reply and the build text gives the number it is compared with.
 * The status is polled, because the answer comes after the constructor has returned. A checker
 * built with false as its last argument sends nothing until CheckForUpdate is called.
 */
#include "online/versionchecker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>

#include "configsettings/configmanager.h"
#include "nqframework/nqbase/messagebox.h"
#include "online/httpsfixture.h"
#include "online/webservice.h"
#include "online/webservicetestutil.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/userfolders.h"
#include "support/waituntil.h"

namespace {

class VersionCheckerTest : public testing_support::FixtureServerTest {
 protected:
  static testing::AssertionResult WaitForStatus(const VersionChecker& checker, int status) {
    return testing_support::WaitUntil([&] { return checker.IsUpdateAvailable() == status; },
                                      std::chrono::seconds(10), "status " + std::to_string(status));
  }

  testing_support::LogCapture m_log;
};

TEST_F(VersionCheckerTest, RepliesDecideTheStatus) {
  struct Case {
    const char* build;
    const char* license;  // the server answers by it
    int status;
  };
  const Case cases[] = {
      {"local", "newer", VersionChecker::kUpToDate},    // 2147483647 is never behind
      {"1234", "number", VersionChecker::kUpToDate},    // version 1234 as a JSON number
      {"1234", "dotted", VersionChecker::kUpToDate},    // "1.2.3" reads 1
      {"1234", "none", VersionChecker::kNoVersion},     // no "version" member
      {"1234", "newer", VersionChecker::kUpdateAvailable},
      // One value, escaped: it never reads as "newer" and a field of its own.
      {"1234", "newer&version=1", VersionChecker::kNoVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.build) + " " + c.license);
    VersionChecker checker(c.build, c.license, Server().Base());
    EXPECT_TRUE(WaitForStatus(checker, c.status));
    // In these cases the installer name is set only along with an available update.
    EXPECT_EQ(checker.GetUpdateInstallerName(), c.status == VersionChecker::kUpdateAvailable ? "Velquor-1235.exe" : "");
  }
}

TEST_F(VersionCheckerTest, BuildTextsAndAnUnreachableServer) {
  VersionChecker local("local", "x", "https://127.0.0.1:1", false);
  EXPECT_TRUE(local.IsLocalBuild());
  EXPECT_EQ(local.GetBuildNumber(), INT_MAX);
  // Digits are read up to the first other character: "1.2.3" gives 1, and "v9", which starts with
  // none, gives 0.
  EXPECT_EQ(VersionChecker("1.2.3", "x", "", false).GetBuildNumber(), 1);
  EXPECT_EQ(VersionChecker("v9", "x", "", false).GetBuildNumber(), 0);
  // Nothing has been sent yet. The failed query then moves the status to kNoVersion, even for a
  // local build.
  EXPECT_EQ(local.IsUpdateAvailable(), VersionChecker::kChecking);
  local.CheckForUpdate();
  EXPECT_TRUE(WaitForStatus(local, VersionChecker::kNoVersion));
}

TEST_F(VersionCheckerTest, InstallerNameThatIsNotOneFileNameIsIgnored) {
  VersionChecker checker("1234", "unsafe", Server().Base());
  // The status stays at kChecking here and can't be waited for, so the log line is the sign that
  // the reply came in.
  EXPECT_TRUE(testing_support::WaitUntil([&] { return m_log.Contains("not a plain file name"); },
                                         std::chrono::seconds(10), "the refusal"));
  EXPECT_EQ(checker.IsUpdateAvailable(), VersionChecker::kChecking);
  EXPECT_EQ(checker.GetUpdateInstallerName(), "");
}

// The inner scope ends the checker right after its query starts, so the completion may run with no
// checker left.
TEST_F(VersionCheckerTest, CheckerMayGoWhileItsQueryIsOut) {
  { VersionChecker checker("1234", "newer", Server().Base()); }
  WebUtils::Service::GetInstance().Free();  // runs or fails what is left; nothing dangles
}

TEST(VersionCheckerAsk, AsksUnlessTheUserSaidNotTo) {
  testing_support::RedirectedUserFolders folders;
  testing_support::FreshSettings settings;
  testing_support::MessageBoxRecorder boxes;
  boxes.QueueAnswers({MESSAGEBOX_ANSWER_YES});
  VersionChecker checker("1", "x", "", false);
  ConfigManager::SetBoolVariable("dontAskToUpdate", false);
  EXPECT_EQ(checker.AskShouldUpdate(), MESSAGEBOX_ANSWER_YES);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].title, "Update Available");
  EXPECT_EQ(boxes.Boxes()[0].text, "A new version of Velquor is available. Would you like to install it now?");
  ConfigManager::SetBoolVariable("dontAskToUpdate", true);
  // With the flag set the answer is 1 without a box: the count stays at one, and no second answer
  // was queued.
  EXPECT_EQ(checker.AskShouldUpdate(), 1);
  EXPECT_EQ(boxes.Boxes().size(), 1u);
}

}  // namespace
