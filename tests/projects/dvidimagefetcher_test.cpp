// The DVID plane fetcher against a loopback server that answers as told:
// every failure is one line naming the source and the cause.
#include "projects/dvidimagefetcher.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <string>
#include <vector>

#include "online/connectionsettings.h"
#include "online/webservice.h"
#include "support/scriptserver.h"
#include "support/tempfolder.h"

namespace {

const char* const kScript = VELQUOR_TESTS_SOURCE_DIR "/projects/dvid_fixture_server.py";

class DVIDImageFetcherTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_server.Numbers().size(), 1u) << "the fixture server did not start";
    WebUtils::Service::GetInstance().Init(1, WebUtils::ConnectionSettings(2, 10));
  }
  void TearDown() override { WebUtils::Service::GetInstance().Free(); }

  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(m_server.Numbers()[0]); }
  // An 8 x 8 plane at (100, 100, 50) from a server whose address carries a
  // password; the error, "" when it arrived.
  std::string Fetch(std::vector<uint8_t>& pixels, int timeoutSeconds = 10) const {
    DVIDConfig config;
    config.server = "http://viewer:pw-4417@127.0.0.1:" + std::to_string(m_server.Numbers()[0]);
    config.uuid = "a1b2";
    config.dataName = "grayscale";
    config.timeoutSeconds = timeoutSeconds;
    pixels.assign(64, 0);
    std::string error;
    const bool fetched = MakeDVIDImageFetcher(config)->FetchArbitraryImage(
        8, 8, glm::ivec3(100, 100, 50), glm::dvec3(1, 0, 0), glm::dvec3(0, 1, 0), pixels.data(), 0, false, error);
    EXPECT_EQ(fetched, error.empty()) << error;
    return error;
  }

  testing_support::TempFolder m_folder;
  testing_support::ScriptServer m_server{kScript, m_folder.Path().string(), 1};
};

TEST_F(DVIDImageFetcherTest, EveryHostileReplyFailsWithTheSourceAndItsCause) {
  struct Case {
    const char* reply;
    int timeoutSeconds;
    const char* cause;
  };
  const Case cases[] = {
      {"html", 10, "the reply is not an 8-bit PNG picture"},
      {"wide", 10, "the reply is 9 x 8, not 8 x 8"},
      {"cut", 10, "Transferred a partial file"},
      // Four bytes a pixel and one a row, plus 64 KiB.
      {"huge", 10, "the reply exceeds 65800 bytes"},
      // Never idle for a second, yet done within the second it is given.
      {"drip", 1, "not done within its deadline of 1 s"},
      {"bare500", 10, "the server answered 500"},
      {"file", 10, "the redirect to file:// was not followed: only https is spoken, and plain http to this machine"},
      {"close", 10, "Server returned nothing (no headers, no data)"},
  };
  std::vector<uint8_t> pixels;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    m_folder.WriteFile("reply", c.reply);
    EXPECT_EQ(Fetch(pixels, c.timeoutSeconds), "grayscale at node a1b2 of " + Origin() + ": " + c.cause);
  }
  boost::filesystem::remove(m_folder.Path() / "reply");
  ASSERT_EQ(Fetch(pixels), "");
  EXPECT_EQ(pixels[9], (1 + 2 * 1 + 50) % 256) << "the server's pixel (1, 1)";
}

TEST_F(DVIDImageFetcherTest, ARefusedPortIsNamedWithTheTransportsCause) {
  DVIDConfig config;
  config.server = "http://127.0.0.1:1";
  config.uuid = "a1b2";
  config.dataName = "grayscale";
  std::vector<uint8_t> pixels(16, 0);
  std::string error;
  EXPECT_FALSE(MakeDVIDImageFetcher(config)->FetchArbitraryImage(4, 4, glm::ivec3(5), glm::dvec3(1, 0, 0),
                                                                 glm::dvec3(0, 1, 0), pixels.data(), 0, false, error));
  EXPECT_EQ(error, "grayscale at node a1b2 of http://127.0.0.1:1: Couldn't connect to server");
}

}  // namespace
