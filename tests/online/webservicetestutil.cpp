/*
 * Queues requests on the process-wide service, blocks until their callbacks have run, and gives
 * each test a newly started service aimed at one fixture server. QueueRequest ties a shared
 * Completion to the request, WaitForCalls polls that record, and RunRequest chains the two. The
 * server lives for the whole suite, while SetUp and TearDown start and free the service around
 * each test.
 */
#include "online/webservicetestutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "online/webservice.h"
#include "support/waituntil.h"

namespace testing_support {

namespace {
// Guards the fields of each Completion, as a callback may write them while the test's thread is
// polling.
std::mutex g_lock;
}

WebUtils::ConnectionSettings FixtureSettings(const std::string& caFile) {
  WebUtils::ConnectionSettings settings(2, 10);
  settings.m_caFile = caFile;
  return settings;
}

std::shared_ptr<Completion> QueueRequest(WebUtils::UrlRequest request) {
  auto completion = std::make_shared<Completion>();
  // The lambda holds its own reference, so the record survives a caller that stopped waiting.
  request.SetCallback([completion](WebUtils::UrlResponsePtr response) {
    std::lock_guard<std::mutex> lock(g_lock);
    ++completion->calls;
    completion->response = response;
  });
  WebUtils::Service::GetInstance().AddRequest(request);
  return completion;
}

bool WaitForCalls(const std::shared_ptr<Completion>& completion, int calls) {
  return WaitUntil(
      [&] {
        std::lock_guard<std::mutex> lock(g_lock);
        return completion->calls >= calls;
      },
      std::chrono::seconds(15), "the completion");
}

std::shared_ptr<Completion> RunRequest(WebUtils::UrlRequest request) {
  auto completion = QueueRequest(request);
  // Not fatal: after a time-out the caller still gets the record, to inspect or wait on again.
  EXPECT_TRUE(WaitForCalls(completion));
  return completion;
}

WebUtils::UrlRequest MakeRequest(int method, const std::string& url) {
  WebUtils::UrlRequest request;
  request.SetMethod(method);
  request.SetUrl(url);
  return request;
}

HttpsFixtureServer* FixtureServerTest::s_server = nullptr;

void FixtureServerTest::SetUpTestSuite() { s_server = new HttpsFixtureServer(); }

void FixtureServerTest::TearDownTestSuite() {
  delete s_server;
  s_server = nullptr;
}

void FixtureServerTest::SetUp() {
  ASSERT_TRUE(s_server->Running());
  RestartService(3);
}

void FixtureServerTest::TearDown() { WebUtils::Service::GetInstance().Free(); }

void FixtureServerTest::RestartService(int workers, bool trace, uint64_t maxReplyBytes,
                                       uint32_t deadlineSeconds, uint64_t minimumBytesPerSecond) {
  WebUtils::ConnectionSettings settings = FixtureSettings(s_server->CaFile());
  settings.m_debugTrace = trace;
  settings.m_maxReplyBytes = maxReplyBytes;
  settings.m_deadline = deadlineSeconds;
  settings.m_minimumBytesPerSecond = minimumBytesPerSecond;
  WebUtils::Service& service = WebUtils::Service::GetInstance();
  // SetUp has already started a service with three workers, so a test calling this again must free
  // that one first.
  service.Free();
  service.Init(workers, settings);
}

}  // namespace testing_support
