// An S3 exchange keeps the pace of the connection settings whatever the
// peer does (the loopback HTTPS fixture plays the peer): a steady reply
// runs on past the grace, while a reply that drips under a declared
// gigabyte and a peer that takes an upload slowly end failed about the
// grace after they began, instead of when the peer pleases.
#include "aws/s3connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "aws/awsrequest.h"
#include "online/webservicetestutil.h"

namespace {

using S3ConnectionPaceTest = testing_support::FixtureServerTest;

TEST_F(S3ConnectionPaceTest, ExchangesThatFallBehindThePaceFailInBoundedTime) {
  struct Case {
    const char* method;
    const char* path;
    std::vector<std::pair<std::string, std::string>> query;
    uint64_t minimumBytesPerSecond;
    uint64_t uploadBytes;
    const char* failure;  // null: the reply arrives whole
    int fromMs;
    int toMs;
  };
  const Case cases[] = {
      {"GET", "/steady", {{"bytes", "131072"}, {"rate", "65536"}}, 16 * 1024, 0, nullptr, 1500, 6000},
      {"GET", "/steady", {{"bytes", "10"}, {"rate", "2"}, {"declared", "1073741824"}}, 16 * 1024, 0,
       "the transfer was slower than 1 s plus 16 KiB/s", 900, 2600},
      // The system's buffers take a few MiB at once; the peer then reads
      // 256 KiB/s of the 16 MiB, which would take a minute.
      {"PUT", "/slowput/object", {{"rate", "262144"}}, 8 << 20, 16 << 20,
       "the transfer was slower than 1 s plus 8192 KiB/s", 900, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    WebUtils::ConnectionSettings settings = testing_support::FixtureSettings(Server().CaFile());
    settings.m_deadline = 1;
    settings.m_minimumBytesPerSecond = c.minimumBytesPerSecond;
    S3Connection connection(settings);
    AwsRequest request;
    request.method = c.method;
    request.host = Server().Base().substr(std::string("https://").size());
    request.path = c.path;
    request.query = c.query;
    const std::string upload(c.uploadBytes, 'u');
    S3Connection::Exchange exchange;
    exchange.upload = upload;
    const auto started = std::chrono::steady_clock::now();
    const AwsOutcome outcome = connection.Perform(request, exchange);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, std::chrono::milliseconds(c.fromMs));
    EXPECT_LT(took, std::chrono::milliseconds(c.toMs));
    ASSERT_EQ(outcome.ok, c.failure == nullptr) << outcome.errorMessage;
    if (c.failure == nullptr) {
      EXPECT_EQ(outcome.body, std::string(131072, 's'));
    } else {
      EXPECT_EQ(outcome.errorCode, "NetworkError");
      EXPECT_EQ(outcome.errorMessage, c.failure);
    }
  }
}

}  // namespace
