#include "usagereporter/usagereporter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <sstream>

#include "nqframework/nqfilesystem/keystreamscrambler.h"
#include "online/httpsfixture.h"
#include "online/urltext.h"
#include "online/webservice.h"
#include "online/webservicetestutil.h"
#include "support/logcapture.h"
#include "support/userfolders.h"
#include "support/waituntil.h"
#include "taskmanager/taskmanager.h"

namespace {

constexpr const char* kKey = "Test1234";

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteScrambled(const std::string& path, std::string text) {
  NQ::ScrambleBuffer(text.data(), text.size(), kKey);
  boost::filesystem::create_directories(boost::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

Json::Value ReadLog() {
  TaskManager::GetInstance().WaitForAll();
  std::string text = ReadBytes(UsageReporter::LogPath());
  NQ::ScrambleBuffer(text.data(), text.size(), kKey);
  Json::Value document;
  std::istringstream in(text);
  in >> document;
  return document;
}

std::string TwoOldSessions(const std::string& license) {
  return "{\"sessions\":[{\"license\":\"" + license + "\",\"build\":1,\"runtime\":5},"
         "{\"license\":\"" + license + "\",\"build\":2,\"runtime\":6}]}";
}

class UsageReporterTest : public testing_support::FixtureServerTest {
 protected:
  void TearDown() override {
    FixtureServerTest::TearDown();
    TaskManager::GetInstance().WaitForAll();
  }
  static UsageReporter::Options Uploading(bool upload) { return {Server().Base(), kKey, upload}; }
  static Json::Value Received() {
    const auto done = testing_support::RunRequest(testing_support::MakeRequest(
        WebUtils::UrlRequest::kGet, JoinUrl(Server().Base(), "serverApp", "lastUsage")));
    return done->response->GetJson();
  }

  testing_support::RedirectedUserFolders m_folders;
  testing_support::LogCapture m_log;
};

TEST_F(UsageReporterTest, FirstRunWritesOneEmptySessionOwnerOnly) {
  const size_t before = Received().size();
  UsageReporter reporter("1234", "lic", Uploading(true));
  const Json::Value log = ReadLog();
  ASSERT_EQ(log["sessions"].size(), 1u);
  const Json::Value& session = log["sessions"][0];
  EXPECT_EQ(session["license"].asString(), "lic");
  EXPECT_EQ(session["build"].asInt(), 1234);
  EXPECT_EQ(session["runtime"].asDouble(), 0.0);
  EXPECT_TRUE(session["logtimes"].empty());
  EXPECT_TRUE(session["events"].empty());
  EXPECT_THAT(session["timestamp"].asString(), testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z"));
  struct stat info {};
  ASSERT_EQ(::stat(UsageReporter::LogPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(Received().size(), before) << "nothing stored, nothing sent";
}

TEST_F(UsageReporterTest, BuildTexts) {
  const std::pair<const char*, int> cases[] = {{"local", -1}, {"1234", 1234}, {" 42x", 42}, {"x1", 0}};
  for (const auto& [text, number] : cases) EXPECT_EQ(UsageReporter(text, "l", Uploading(false)).GetSession().buildNumber, number) << text;
}

TEST_F(UsageReporterTest, SavesOnlyPastThirtySecondsAndCountsActivities) {
  UsageReporter reporter("1", "lic", Uploading(false));
  reporter.LogEvent("open");
  reporter.LogEvent("open");
  reporter.UpdateLogTime("pair", 0.5f);
  reporter.UpdateLogTime("pair", 0.25f);
  reporter.Update(30.0f);
  EXPECT_EQ(ReadLog()["sessions"][0]["runtime"].asDouble(), 0.0) << "30 s exactly does not save";
  reporter.Update(1.0f);
  Json::Value session = ReadLog()["sessions"][0];
  EXPECT_EQ(session["runtime"].asDouble(), 31.0);
  EXPECT_EQ(session["events"]["open"].asInt(), 2);
  EXPECT_FLOAT_EQ(session["logtimes"]["pair"].asFloat(), 0.75f);
  reporter.Update(31.0f);
  EXPECT_EQ(ReadLog()["sessions"][0]["runtime"].asDouble(), 62.0) << "one long frame saves at once";
}

TEST_F(UsageReporterTest, StoredSessionsStayUntilTheServerAcceptsThem) {
  WriteScrambled(UsageReporter::LogPath(), TwoOldSessions("reject"));
  const size_t before = Received().size();
  {
    UsageReporter rejected("1", "now", Uploading(true));
    // The service may count as finished before the upload is queued: wait
    // for the server to have the rejected sessions, then for the reply.
    ASSERT_TRUE(testing_support::WaitUntil([&] { return Received().size() > before; }, std::chrono::seconds(10),
                                           "the rejected upload"));
    ASSERT_TRUE(testing_support::WaitUntil([&] { return WebUtils::Service::GetInstance().Finished(); },
                                           std::chrono::seconds(10), "the upload"));
    rejected.SaveLog();
    EXPECT_EQ(ReadLog()["sessions"].size(), 3u);
  }
  WriteScrambled(UsageReporter::LogPath(), TwoOldSessions("old"));
  UsageReporter accepted("1", "now", Uploading(true));
  EXPECT_TRUE(testing_support::WaitUntil([&] { return ReadLog()["sessions"].size() == 1u; },
                                         std::chrono::seconds(10), "the accepted sessions dropped"));
  EXPECT_EQ(ReadLog()["sessions"][0]["license"].asString(), "now");
  const Json::Value received = Received();
  ASSERT_FALSE(received.empty());
  EXPECT_THAT(received[received.size() - 1].asString(), testing::HasSubstr("\"old\""));
}

TEST_F(UsageReporterTest, WithoutUploadingStoredSessionsAreKept) {
  WriteScrambled(UsageReporter::LogPath(), TwoOldSessions("old"));
  UsageReporter reporter("1", "now", Uploading(false));
  EXPECT_EQ(ReadLog()["sessions"].size(), 3u);
}

TEST_F(UsageReporterTest, UnparsableLogWarnsAndIsStillSent) {
  // The second nests deeper than the parser goes.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  for (const std::string& text : {std::string("{not json at all"), deep}) {
    const testing_support::LogCapture log;
    WriteScrambled(UsageReporter::LogPath(), text);
    UsageReporter reporter("1", "now", Uploading(true));
    EXPECT_TRUE(log.Contains("Failed to parse log file"));
    EXPECT_TRUE(log.Contains("Any existing log data has been lost"));
    // Among what the server holds, not necessarily last: under load an
    // upload of an earlier test may be handled after this one.
    EXPECT_TRUE(testing_support::WaitUntil(
        [&] {
          const Json::Value received = Received();
          return std::any_of(received.begin(), received.end(),
                             [&](const Json::Value& entry) { return entry.asString() == text; });
        },
        std::chrono::seconds(10), "the raw upload"));
    // The reply rewrites the log: let it land before the next case writes
    // its own text there.
    ASSERT_TRUE(testing_support::WaitUntil([&] { return WebUtils::Service::GetInstance().Finished(); },
                                           std::chrono::seconds(10), "the upload's reply"));
    TaskManager::GetInstance().WaitForAll();
  }
}

}  // namespace
