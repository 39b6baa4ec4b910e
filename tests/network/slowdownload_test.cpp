// A download that drips, against the real request service and the BossDB
// reader in the test's own network namespace: the fixture server sends the
// cutout a byte every two seconds, so the transfer never falls idle and
// only the pace every transfer must keep (a grace plus a minimum rate, here
// 2 s plus 16 KiB/s) ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "configsettings/configmanager.h"
#include "foundation/voxels/readers/remote/bossdbreader.h"
#include "online/connectionsettings.h"
#include "online/webservice.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/scriptserver.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "support/waituntil.h"

namespace {

using namespace std::chrono_literals;

const char* const kBossDBScript = VELQUOR_TESTS_SOURCE_DIR "/foundation/voxels/bossdb_fixture_server.py";

class SlowDownloadTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_server.Numbers().size(), 1u) << "the fixture server did not start";
    Steer("{}");
    const std::string base = "http://127.0.0.1:" + std::to_string(m_server.Numbers()[0]) + "/v1";
    ConfigManager::SetStringVariable("bossDBBaseUrl", base);
    ConfigManager::SetStringVariable("bossDBToken", "quartz");
    ConfigManager::SetIntVariable("bossDBRetries", 0);
    // No deadline of the reader's own: the request service's pace decides.
    ConfigManager::SetIntVariable("bossDBDeadlineSeconds", 0);
    WebUtils::ConnectionSettings settings(2, 10);
    settings.m_deadline = 2;
    settings.m_minimumBytesPerSecond = 16 * 1024;
    WebUtils::Service::GetInstance().Init(2, settings);
  }
  void TearDown() override { WebUtils::Service::GetInstance().Free(); }

  void Steer(const std::string& control) { m_folder.WriteFile("control.json", control); }
  bool CutoutAsked() const {
    return boost::filesystem::exists(m_folder / "requests.log") &&
           m_folder.ReadFile("requests.log").find("/cutout/") != std::string::npos;
  }
  static std::shared_ptr<BossDBReader> Open() {
    auto reader = std::make_shared<BossDBReader>();
    EXPECT_TRUE(reader->OpenExperiment("col", "exp", "em", {100, 200, 10}, {512, 512, 40}));
    return reader;
  }

  testing_support::RedirectedUserFolders m_folders;
  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  testing_support::TempFolder m_folder;
  testing_support::ScriptServer m_server{kBossDBScript, m_folder.Path().string(), 1};
};

// The drip ends about the grace after it began, though the whole cutout
// would take minutes; a read beside it is served at once, and the same
// reader's next read is served too.
TEST_F(SlowDownloadTest, ADripEndsAtItsPaceWhileAReadBesideItIsServed) {
  const auto dripping = Open();
  const auto beside = Open();
  boost::filesystem::remove(m_folder / "requests.log");
  Steer(R"({"body": "drip", "drip_seconds": 2})");
  const auto start = std::chrono::steady_clock::now();
  std::future<bool> drip = std::async(std::launch::async, [&] {
    return dripping->ReadBlock({0, 0, 0}, {16, 16, 4}, 0).Valid();
  });
  ASSERT_TRUE(testing_support::WaitUntil([&] { return CutoutAsked(); }, 10s, "the dripping cutout asked for"));
  Steer("{}");
  EXPECT_TRUE(beside->ReadBlock({0, 0, 0}, {4, 4, 2}, 0).Valid());
  EXPECT_EQ(drip.wait_for(0s), std::future_status::timeout) << "served while the drip went on";

  EXPECT_FALSE(drip.get());
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 1900ms);
  EXPECT_LT(took, 8s) << "the cutout's bytes at one every 2 s take minutes";
  EXPECT_TRUE(dripping->ReadBlock({0, 0, 0}, {4, 4, 2}, 0).Valid()) << "the next read of the same reader";
}

}  // namespace
