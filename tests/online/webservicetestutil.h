#pragma once
// Running requests on the process-wide request service in tests: the
// service set up for the loopback fixture server, and a blocking Run.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "online/connectionsettings.h"
#include "online/httpsfixture.h"
#include "online/urlrequest.h"
#include "online/urlresponse.h"

namespace testing_support {

// Settings trusting the fixture's CA, with a short connect limit.
WebUtils::ConnectionSettings FixtureSettings(const std::string& caFile);

// What a completion saw.
struct Completion {
  int calls = 0;
  WebUtils::UrlResponsePtr response;
};

// Queues `request` on the service and waits (at most 15 s) for its one
// completion; the returned record counts every call, late ones included.
std::shared_ptr<Completion> RunRequest(WebUtils::UrlRequest request);
// Queues without waiting; the record fills in when the completion runs.
std::shared_ptr<Completion> QueueRequest(WebUtils::UrlRequest request);
bool WaitForCalls(const std::shared_ptr<Completion>& completion, int calls = 1);

WebUtils::UrlRequest MakeRequest(int method, const std::string& url);

// A suite against one fixture server (made once per suite), with the
// request service started for each test and stopped after it.
class FixtureServerTest : public testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Stops the service and starts it anew with these settings.
  static void RestartService(int workers, bool trace = false, uint64_t maxReplyBytes = 1 << 20,
                             uint32_t deadlineSeconds = 300, uint64_t minimumBytesPerSecond = 16 * 1024);
  static const HttpsFixtureServer& Server() { return *s_server; }

 private:
  static HttpsFixtureServer* s_server;
};

}  // namespace testing_support
