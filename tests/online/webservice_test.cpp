/*
 * Drives the web service end to end against the loopback HTTPS fixture, where the path of a
 * request picks how the server behaves. Most tests build a request, run or queue it, and read the
 * Completion that its callback filled: the response and the number of calls. Tests that need a
 * single connection, small caps or short deadlines restart the service first and read how the
 * transfer ended from connection 0. The service is one shared instance, so a test that sets a
 * token on it clears it again. The two UrlText tests at the end need no server.
 */
#include "online/webservice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/value.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <chrono>
#include <thread>

#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "online/httpsfixture.h"
#include "online/urltext.h"
#include "online/webservicetestutil.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/waituntil.h"

namespace {

using testing_support::Completion;
using testing_support::MakeRequest;
using testing_support::QueueRequest;
using testing_support::RunRequest;
using WebUtils::UrlConnection;
using WebUtils::UrlRequest;

// Throughout these tests a failed transfer shows as IsIdle on its response and a complete one as
// IsSucceeded.
class WebServiceTest : public testing_support::FixtureServerTest {
 protected:
  static WebUtils::Service& Service() { return WebUtils::Service::GetInstance(); }
  static std::string Url(const std::string& path) { return Server().Base() + path; }
  // The /echo paths answer with JSON that describes the request as the server received it, so
  // tests can compare what really went out.
  static Json::Value Echo(const Completion& completion) { return completion.response->GetJson(); }
  // A GET of `path` with an idle limit of `timeoutSeconds`, run to its
  // completion; `took` is how long that was.
  static std::shared_ptr<Completion> TimedGet(const std::string& path, int timeoutSeconds,
                                              std::chrono::steady_clock::duration& took) {
    UrlRequest request = MakeRequest(UrlRequest::kGet, Url(path));
    request.SetTimeout(timeoutSeconds);
    // The clock starts once the request is set up, so the time covers queueing, transfer and
    // completion.
    const auto started = std::chrono::steady_clock::now();
    auto done = RunRequest(request);
    took = std::chrono::steady_clock::now() - started;
    return done;
  }

  static bool AnyTransferRunning() {
    for (int i = 0; i < Service().GetConnectionCount(); ++i) {
      // The pointer is taken once and tested before use, as a slot may hold no connection.
      const WebUtils::UrlConnectionPtr connection = Service().GetConnection(i);
      if (connection != nullptr && connection->GetState() == UrlConnection::RUNNING) return true;
    }
    return false;
  }

  testing_support::LogCapture m_log;
};

TEST_F(WebServiceTest, MethodsSendTheirDataAsQueryOrBody) {
  struct Case {
    int method;
    const char* data;
    const char* method_seen;
    const char* query;
    const char* body;
  };
  // Data goes into the query of a GET and the body of a POST or PATCH, and a DELETE drops it. The
  // quotes and the newline in the POST body must arrive unchanged.
  const Case cases[] = {
      {UrlRequest::kGet, "a=1&b=2", "GET", "a=1&b=2", ""},
      {UrlRequest::kGet, "", "GET", "", ""},
      {UrlRequest::kPost, "exact \"body\"\n", "POST", "", "exact \"body\"\n"},
      {UrlRequest::kDelete, "dropped=1", "DELETE", "", ""},
      {UrlRequest::kPatch, "{\"p\":1}", "PATCH", "", "{\"p\":1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method_seen);
    UrlRequest request = MakeRequest(c.method, Url("/echo/m"));
    request.SetData(c.data);
    const auto done = RunRequest(request);
    // Asserted, because the echo read below has a meaning only for a reply that arrived.
    ASSERT_TRUE(done->response->IsSucceeded());
    EXPECT_EQ(done->response->GetStatusCode(), 200);
    const Json::Value echo = Echo(*done);
    EXPECT_EQ(echo["method"].asString(), c.method_seen);
    EXPECT_EQ(echo["query"].asString(), c.query);
    EXPECT_EQ(echo["body"].asString(), c.body);
    EXPECT_EQ(echo["headers"]["User-Agent"].asString(), "Velquor");
  }
}

TEST_F(WebServiceTest, AddFieldJoinsUnescapedPairs) {
  UrlRequest request = MakeRequest(UrlRequest::kGet, Url("/echo/f"));
  request.AddField("a", "1");
  request.AddField("b", "x/y");
  // The slash arrives as it was given, so AddField does not do what EscapeUrl would, which turns
  // x/y into x%2Fy.
  EXPECT_EQ(Echo(*RunRequest(request))["query"].asString(), "a=1&b=x/y");
}

TEST_F(WebServiceTest, ErrorStatusFailsWithBodyAndHeadersReadable) {
  // A 404 counts as a failure, yet status, body and headers must stay readable so that a caller
  // can learn the server's reason.
  const auto done = RunRequest(MakeRequest(UrlRequest::kGet, Url("/status/404")));
  ASSERT_EQ(done->calls, 1);
  EXPECT_TRUE(done->response->IsIdle());
  EXPECT_EQ(done->response->GetStatusCode(), 404);
  std::string body;
  done->response->GetString(body);
  EXPECT_EQ(body, "missing thing");
  ASSERT_NE(done->response->GetHeader("X-Reason"), nullptr);
  EXPECT_STREQ(done->response->GetHeader("X-Reason"), "gone");
  EXPECT_TRUE(m_log.Contains("Server returned error: [404]"));
}

TEST_F(WebServiceTest, LaterHeaderOfTheSameNameWins) {
  const auto done = RunRequest(MakeRequest(UrlRequest::kGet, Url("/twice")));
  EXPECT_STREQ(done->response->GetHeader("X-Dup"), "second");
}

TEST_F(WebServiceTest, JsonOnlyForJsonContentTypes) {
  struct Case {
    const char* type;  // escaped into the query; the server answers with it
    bool parsed;
  };
  // A parameter after the type and a +json suffix are both accepted; text/json and an empty type
  // are not.
  const Case cases[] = {{"application%2Fjson%3Bcharset=utf-8", true},
                        {"application%2Fvnd.api+json", true},
                        {"text%2Fjson", false},
                        {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const auto done = RunRequest(MakeRequest(UrlRequest::kGet, Url("/typed?") + c.type));
    // A reply that was not parsed gives a null value, whose member reads as 0, so 0 stands for
    // "not parsed" and 1 for the server's own value.
    EXPECT_EQ(done->response->GetJson()["a"].asInt(), c.parsed ? 1 : 0);
  }
}

TEST_F(WebServiceTest, SizeCallbackStopsTheTransferOnceTheSizeIsKnown) {
  // With one connection, number 0 is surely the one that ran the request when its last error is
  // read below.
  RestartService(1);
  // Atomic, because the callback may run on a worker thread while this one waits.
  std::atomic<int> sizeCalls{0};
  std::atomic<double> size{0};
  UrlRequest request = MakeRequest(UrlRequest::kGet, Url("/big"));
  request.SetSizeCallback([&](double bytes) {
    ++sizeCalls;
    size = bytes;
  });
  const auto done = RunRequest(request);
  // One call with the full 100000 bytes, after which the transfer ends as cancelled, not as timed
  // out.
  EXPECT_EQ(sizeCalls, 1);
  EXPECT_EQ(size, 100000.0);
  EXPECT_TRUE(done->response->IsIdle());
  EXPECT_EQ(Service().GetConnection(0)->GetLastError(), UrlConnection::CONNECTION_CANCELLED);
}

TEST_F(WebServiceTest, ProgressRisesToAHundredAndTheBodyLandsInTheCallersFile) {
  testing_support::TempFolder folder;
  const NQ::FileHandle file =
      NQ::FileSystem::OpenFile((folder / "big.bin").string(), NQ::IFile::FILE_WRITE, NQ::Location::WorkingDir);
  ASSERT_TRUE(file.Valid());
  // The progress callback may run on another thread, so the list is guarded there and in the
  // checks below.
  std::mutex lock;
  std::vector<int> percents;
  UrlRequest request = MakeRequest(UrlRequest::kGet, Url("/big"));
  request.SetProgressCallback([&](int percent) {
    std::lock_guard<std::mutex> guard(lock);
    percents.push_back(percent);
  });
  auto completion = std::make_shared<Completion>();
  std::atomic<bool> finished{false};
  // The flag is set after the response, so once the wait below sees true the response is in place.
  request.SetCallback([&](WebUtils::UrlResponsePtr response) {
    completion->response = response;
    finished = true;
  });
  // A reply into the caller's file is not capped by the memory limit.
  RestartService(1, false, 1000);
  Service().AddRequest(request, file);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return finished.load(); }, std::chrono::seconds(10), "the download"));
  EXPECT_TRUE(completion->response->IsSucceeded());
  std::lock_guard<std::mutex> guard(lock);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  // The same percentage may come twice, since is_sorted accepts equal neighbours; only a fall
  // fails.
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(folder.ReadFile("big.bin"), std::string(100000, 'z'));
}

// The idle limit is a time-out, not a cancellation.
TEST_F(WebServiceTest, StalledTransferStopsAfterItsLimitWithOneFailedCompletion) {
  RestartService(1);
  testing_support::LogCapture log;
  UrlRequest request = MakeRequest(UrlRequest::kGet, Url("/stall"));
  request.SetTimeout(1);
  const auto started = std::chrono::steady_clock::now();
  const auto done = RunRequest(request);
  // Four seconds leave a slow machine some slack over the limit of 1 s.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  EXPECT_TRUE(done->response->IsIdle());
  EXPECT_EQ(Service().GetConnection(0)->GetLastError(), UrlConnection::TIMEOUT);
  EXPECT_TRUE(log.Contains("ended with error: no byte for 1 s")) << log.Text();
  // Waits a little longer so that a late second completion would be counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(done->calls, 1);
}

TEST_F(WebServiceTest, RedirectToAnotherHostDropsCredentialHeaders) {
  RestartService(3, true);  // the trace must not show the secrets either
  Service().SetToken("tok-SECRET-123");
  UrlRequest request;
  request = Service().NewRequest();
  request.SetMethod(UrlRequest::kGet);
  request.SetUrl(Url("/redirect"));
  request.SetHeader("vqr-client-secret", "client-secret-586");
  request.SetHeader("X-Plain", "kept");
  const auto done = RunRequest(request);
  ASSERT_TRUE(done->response->IsSucceeded());
  const Json::Value echo = Echo(*done);
  EXPECT_EQ(echo["path"].asString(), "/echo/landed");
  // The plain header survives the change of host, which shows that the others are dropped by name
  // and not all headers together.
  EXPECT_EQ(echo["headers"]["X-Plain"].asString(), "kept");
  EXPECT_FALSE(echo["headers"].isMember("token-authorization"));
  EXPECT_FALSE(echo["headers"].isMember("vqr-client-secret"));
  // Cleared so that the shared service does not carry the token into later tests.
  Service().SetToken("");
  // Shows that the trace was on; without it the two absences checked below would prove nothing.
  EXPECT_TRUE(m_log.Contains("curl > GET /redirect HTTP/1.1"));
  EXPECT_FALSE(m_log.Contains("tok-SECRET-123"));
  EXPECT_FALSE(m_log.Contains("client-secret-586"));
}

TEST_F(WebServiceTest, RedirectWithinTheOriginKeepsTheToken) {
  Service().SetToken("tok-SECRET-123");
  // The request takes the token when NewRequest makes it, so clearing it on the service in the
  // next line does not take it from this request.
  UrlRequest request = Service().NewRequest();
  Service().SetToken("");
  request.SetMethod(UrlRequest::kGet);
  request.SetUrl(Url("/redirect/same"));
  const Json::Value echo = Echo(*RunRequest(request));
  EXPECT_EQ(echo["path"].asString(), "/echo/same");
  EXPECT_EQ(echo["headers"]["token-authorization"].asString(), "tok-SECRET-123");
}

TEST_F(WebServiceTest, PlainHttpOnlyToLoopbackHosts) {
  RestartService(1);
  // Refused before any name is resolved or connection made.
  const auto done = RunRequest(MakeRequest(UrlRequest::kGet, "http://velquor.invalid/echo"));
  EXPECT_TRUE(done->response->IsIdle());
  // A lookup of this name would fail as well; the error code shows that the refusal came first.
  EXPECT_EQ(Service().GetConnection(0)->GetLastError(), UrlConnection::UNSUPPORTED_PROTOCOL);
}

TEST_F(WebServiceTest, UnknownCertificateAuthorityFails) {
  // Starts the service again without the fixture's CA, so the server's certificate has no known
  // signer and the transfer must fail.
  Service().Free();
  Service().Init(1, WebUtils::ConnectionSettings(2, 10));
  EXPECT_TRUE(RunRequest(MakeRequest(UrlRequest::kGet, Url("/echo/x")))->response->IsIdle());
}

TEST_F(WebServiceTest, OversizedMemoryReplyFails) {
  // The cap of 1000 applies to a reply kept in memory, and /big sends 100000 bytes.
  RestartService(1, false, 1000);
  const auto done = RunRequest(MakeRequest(UrlRequest::kGet, Url("/big")));
  EXPECT_TRUE(done->response->IsIdle());
  EXPECT_TRUE(m_log.Contains("exceeds 1000 bytes"));
}

// A caller that knows the size it expects caps the reply at that; the
// service's cap still holds when it is the smaller, and the caller's holds
// for a reply into a file too.
TEST_F(WebServiceTest, TheTighterOfTheCallersAndTheServicesCapHolds) {
  struct Case {
    uint64_t callerCap;
    uint64_t serviceCap;
    bool intoFile;
    const char* logged;  // null: the reply arrives whole
  };
  // A service cap of 0 sets no limit, so the caller's 5000 holds. In the file case the service's
  // 1000 is passed over and the caller's 5000 stops the reply. In the last case the cap equals the
  // size, 100000 bytes, and the reply still passes: only more than the cap fails.
  const Case cases[] = {
      {5000, 1 << 20, false, "exceeds 5000 bytes"},
      {5000, 0, false, "exceeds 5000 bytes"},
      {1 << 20, 1000, false, "exceeds 1000 bytes"},
      {5000, 1000, true, "exceeds 5000 bytes"},
      {100000, 1 << 20, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.callerCap << " " << c.serviceCap << " " << c.intoFile);
    RestartService(1, false, c.serviceCap);
    // A capture for each case, since several expect the same text and a line left by an earlier
    // case would satisfy the check.
    testing_support::LogCapture log;
    testing_support::TempFolder folder;
    UrlRequest request = MakeRequest(UrlRequest::kGet, Url("/big"));
    request.SetMaxReplyBytes(c.callerCap);
    auto completion = std::make_shared<Completion>();
    std::atomic<bool> finished{false};
    request.SetCallback([&](WebUtils::UrlResponsePtr response) {
      completion->response = response;
      finished = true;
    });
    // An empty file handle keeps the reply in memory, where both caps apply.
    Service().AddRequest(request, c.intoFile ? NQ::FileSystem::OpenFile((folder / "big.bin").string(),
                                                                         NQ::IFile::FILE_WRITE,
                                                                         NQ::Location::WorkingDir)
                                             : NQ::FileHandle());
    ASSERT_TRUE(testing_support::WaitUntil([&] { return finished.load(); }, std::chrono::seconds(10),
                                           "the reply"));
    EXPECT_EQ(completion->response->IsSucceeded(), c.logged == nullptr);
    if (c.logged != nullptr) {
      EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    }
  }
}

// The idle limit never fires for a reply that trickles in; the deadline,
// the request's own or else the service's, ends it.
TEST_F(WebServiceTest, AReplyThatNeverFallsIdleEndsAtTheDeadline) {
  struct Case {
    int requestDeadline;
    uint32_t serviceDeadline;
  };
  // In the first case the request's 2 s win over the service's 300 s. In the second, -1 means the
  // request sets none, so the service's 2 s hold. Both must end near 2 s.
  for (const Case& c : {Case{2, 300}, Case{-1, 2}}) {
    SCOPED_TRACE(testing::Message() << c.requestDeadline << " " << c.serviceDeadline);
    RestartService(1, false, 1 << 20, c.serviceDeadline);
    UrlRequest request = MakeRequest(UrlRequest::kGet, Url("/drip"));
    // An idle limit of 10 s can't pass within a reply that takes 5 s, so only the deadline can end
    // this transfer.
    request.SetTimeout(10);
    request.SetDeadline(c.requestDeadline);
    const auto started = std::chrono::steady_clock::now();
    const auto done = RunRequest(request);
    const auto took = std::chrono::steady_clock::now() - started;
    // Being 100 ms under the deadline leaves room for clock rounding.
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::milliseconds(4000)) << "the whole reply takes 5 s";
    EXPECT_TRUE(done->response->IsIdle());
    EXPECT_EQ(Service().GetConnection(0)->GetLastError(), UrlConnection::TIMEOUT);
  }
}

// Without a deadline of its own a transfer keeps a pace: the service's
// grace (1 s here) plus the time its bytes need at the minimum rate
// (16 KiB/s). A steady reply runs on past the grace, one below the rate
// stops once behind, and a drip under a declared gigabyte earns no more
// than its bytes.
TEST_F(WebServiceTest, AReplyMayRunAsLongAsItsBytesKeepThePace) {
  RestartService(1, false, 1 << 20, 1, 16 * 1024);
  struct Case {
    const char* path;
    const char* logged;  // null: the reply arrives whole
    int fromMs;
    int toMs;
  };
  // The first reply takes 2 s, and its 131072 bytes earn 8 s on top of the grace. The second earns
  // half a second for each second it runs, so it falls behind when t exceeds 1 + t / 2, at about 2
  // s. The third has earned less than 1 ms by its 10 bytes and stops just after the grace; its
  // declared size would have earned 65536 s.
  const Case cases[] = {
      {"/steady?bytes=131072&rate=65536", nullptr, 1500, 6000},
      {"/steady?bytes=131072&rate=8192", "slower than 1 s plus 16 KiB/s", 1800, 4000},
      {"/steady?bytes=10&rate=2&declared=1073741824", "slower than 1 s plus 16 KiB/s", 900, 2600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    testing_support::LogCapture log;
    std::chrono::steady_clock::duration took;
    // The idle limit is 1 s too, so time alone would not tell which rule ended a slow case; the
    // logged text does.
    const auto done = TimedGet(c.path, 1, took);
    EXPECT_GE(took, std::chrono::milliseconds(c.fromMs));
    EXPECT_LT(took, std::chrono::milliseconds(c.toMs));
    ASSERT_EQ(done->response->IsSucceeded(), c.logged == nullptr) << log.Text();
    if (c.logged == nullptr) {
      std::string body;
      done->response->GetString(body);
      EXPECT_EQ(body, std::string(131072, 's'));
    } else {
      EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
      EXPECT_EQ(Service().GetConnection(0)->GetLastError(), UrlConnection::TIMEOUT);
    }
  }
}

// jsoncpp throws beyond its depth limit; thrown on a worker, that would end
// the process.
TEST_F(WebServiceTest, AReplyNestedBeyondTheParsersDepthFailsOnlyItsOwnParse) {
  // The transfer itself succeeds. Only the parse fails, and it answers with a null value and a log
  // line instead of an exception.
  const auto deep = RunRequest(MakeRequest(UrlRequest::kGet, Url("/deep")));
  ASSERT_TRUE(deep->response->IsSucceeded());
  EXPECT_TRUE(deep->response->GetJson().isNull());
  EXPECT_TRUE(m_log.Contains("A JSON reply could not be read"));
  // One more request shows that the service still answers after the failed parse.
  const auto next = RunRequest(MakeRequest(UrlRequest::kGet, Url("/echo/after")));
  EXPECT_EQ(Echo(*next)["path"].asString(), "/echo/after");
}

// What a hostile server may send: a reply nested beyond the parser, one
// that drips below the idle limit, a chunked body without end, fast or one
// byte a second. Each request fails (the nested one at its parse) within
// the deadline, with one line in the log however long the server goes on,
// and the service answers the next request.
TEST_F(WebServiceTest, HostileRepliesFailWithinTheDeadlineWithOneLineEach) {
  // The cap of 1 MiB stops the fast endless body and the 3 s deadline stops the two slow ones. The
  // idle limit of 10 s used below could not end anything within the 5 s allowed.
  RestartService(1, false, 1 << 20, 3);
  struct Case {
    const char* path;
    bool arrives;  // whole, to fail at its parse
    const char* logged;
  };
  const Case cases[] = {
      {"/deep", true, "A JSON reply could not be read"},
      {"/drip", false, "ended with error"},
      {"/endless", false, "exceeds 1048576 bytes"},
      {"/endless?slow", false, "ended with error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    testing_support::LogCapture log;
    std::chrono::steady_clock::duration took;
    const auto done = TimedGet(c.path, 10, took);
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(done->response->IsSucceeded(), c.arrives);
    if (c.arrives) {
      // Called before the log is read, so that a line written by its parse is counted.
      EXPECT_TRUE(done->response->GetJson().isNull());
    }
    const std::string text = log.Text();
    size_t records = 0;  // each record names the source file it comes from
    for (size_t at = text.find("File:"); at != std::string::npos; at = text.find("File:", at + 1)) ++records;
    // Exactly one record: a line for each piece received would make the log grow for as long as
    // the server goes on sending.
    EXPECT_EQ(records, 1u) << text;
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
  }
  const auto next = RunRequest(MakeRequest(UrlRequest::kGet, Url("/echo/after")));
  EXPECT_EQ(Echo(*next)["path"].asString(), "/echo/after");
}

// Callers name the source in their own messages and take the cause from
// the response: it says what went wrong without the URL.
TEST_F(WebServiceTest, AFailedResponseSaysWhyInWords) {
  RestartService(1);
  struct Case {
    std::string url;
    int timeoutSeconds;
    int deadlineSeconds;
    uint64_t maxReplyBytes;
    const char* failure;
  };
  // A deadline of -1 falls back to the service's, and a reply cap of 0 sets none of the caller's
  // own. An empty failure text stands for success. The slow endless body gets an idle limit of 10
  // s and a deadline of 1 s, so that the deadline is the one reported.
  const Case cases[] = {
      {Url("/echo/fine"), -1, -1, 0, ""},
      {Url("/status/404"), -1, -1, 0, "the server answered 404"},
      {Url("/stall"), 1, -1, 0, "no byte for 1 s"},
      {Url("/endless?slow"), 10, 1, 0, "not done within its deadline of 1 s"},
      {Url("/big"), -1, -1, 1000, "the reply exceeds 1000 bytes"},
      // Its body is the redirect's, not the reply: nothing to take as done.
      {Url("/redirect/nowhere"), -1, -1, 0, "the server answered 302 without saying where to"},
      {"http://velquor.invalid/echo", -1, -1, 0, "only https is spoken, and plain http to this machine"},
      {"https://127.0.0.1:1/echo", -1, -1, 0, "Couldn't connect to server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    UrlRequest request = MakeRequest(UrlRequest::kGet, c.url);
    request.SetTimeout(c.timeoutSeconds);
    request.SetDeadline(c.deadlineSeconds);
    request.SetMaxReplyBytes(c.maxReplyBytes);
    // The whole text is compared, so a URL that found its way into the message would fail the
    // test.
    EXPECT_EQ(RunRequest(request)->response->GetFailure(), c.failure);
  }
}

TEST_F(WebServiceTest, CancelOfQueuedAndRunningRequestsCompletesThemFailed) {
  // The stalled transfer holds the only connection, which keeps the second request in the queue.
  RestartService(1);
  UrlRequest stalled = MakeRequest(UrlRequest::kGet, Url("/stall"));
  const auto running = QueueRequest(stalled);
  // Without this wait the first request might still be queued itself, and cancelling it would not
  // test a running transfer.
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] { return Service().GetConnection(0)->GetState() == UrlConnection::RUNNING; },
      std::chrono::seconds(5), "the stalled transfer"));
  UrlRequest queuedRequest = MakeRequest(UrlRequest::kGet, Url("/echo/q"));
  const auto queued = QueueRequest(queuedRequest);
  EXPECT_FALSE(Service().Finished());

  Service().Cancel(queuedRequest);
  EXPECT_EQ(queued->calls, 1);  // at once, on this thread
  EXPECT_TRUE(queued->response->IsIdle());
  EXPECT_EQ(queued->response->GetFailure(), "cancelled");

  const auto started = std::chrono::steady_clock::now();
  // A running transfer has to notice the cancel first, so its completion is waited for and not
  // expected on return, as it is for the queued request above.
  Service().Cancel(stalled);
  ASSERT_TRUE(testing_support::WaitForCalls(running));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_TRUE(running->response->IsIdle());
  EXPECT_EQ(running->response->GetFailure(), "cancelled");
  // Polled, because the completion can be seen before the service counts the transfer as over.
  EXPECT_TRUE(testing_support::WaitUntil([&] { return Service().Finished(); },
                                         std::chrono::seconds(2), "the service going idle"));
}

// Callers wait on Finished for what a reply's completion does (a log it
// rewrites): it is not finished while that completion still runs.
TEST_F(WebServiceTest, NotFinishedUntilTheCompletionHasRun) {
  std::atomic<bool> inCompletion{false};
  // Holds the completion open until the test lets go, so the service can be looked at in the
  // middle of it.
  std::atomic<bool> release{false};
  UrlRequest request = MakeRequest(UrlRequest::kGet, Url("/echo/c"));
  request.SetCallback([&](WebUtils::UrlResponsePtr) {
    inCompletion = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  Service().AddRequest(request);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return inCompletion.load(); }, std::chrono::seconds(5),
                                         "the completion"));
  // Gives a service that reports itself finished too early the time to do so.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(Service().Finished());
  release = true;
  // Waiting here also keeps the two flags, which the callback holds by reference, alive until the
  // completion has returned.
  EXPECT_TRUE(testing_support::WaitUntil([&] { return Service().Finished(); }, std::chrono::seconds(2),
                                         "the service going idle"));
}

TEST_F(WebServiceTest, FreeStopsInFlightTransfersPromptlyAndRefusesLaterRequests) {
  const auto stalled = QueueRequest(MakeRequest(UrlRequest::kGet, Url("/stall")));
  const auto queued = QueueRequest(MakeRequest(UrlRequest::kGet, Url("/stall")));
  ASSERT_TRUE(testing_support::WaitUntil([&] { return !Service().Finished(); },
                                         std::chrono::seconds(2), "a running transfer"));
  // The service is not finished even when its work is only queued, so this pause gives the
  // transfers time to start.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto started = std::chrono::steady_clock::now();
  Service().Free();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  // Read without waiting: both completions must have run by the time Free returns.
  EXPECT_EQ(stalled->calls, 1);
  EXPECT_EQ(queued->calls, 1);
  EXPECT_TRUE(stalled->response->IsIdle());

  // A stopped service does not drop a request in silence: it completes it as failed before
  // QueueRequest returns.
  const auto late = QueueRequest(MakeRequest(UrlRequest::kGet, Url("/echo/late")));
  EXPECT_EQ(late->calls, 1);
  EXPECT_TRUE(late->response->IsIdle());
}

// A blocking caller gets the completed response, or null at once from a
// stopped service, and a stop while it waits ends the wait.
TEST_F(WebServiceTest, SendAndWaitAnswersTheCompletedResponse) {
  const WebUtils::UrlResponsePtr echoed = Service().SendAndWait(MakeRequest(UrlRequest::kGet, Url("/echo/w")));
  ASSERT_NE(echoed, nullptr);
  EXPECT_TRUE(echoed->IsSucceeded());
  EXPECT_EQ(echoed->GetJson()["method"].asString(), "GET");
  // An error status still gives a response. Null is what a stopped service answers, as the last
  // line of this test checks.
  const WebUtils::UrlResponsePtr missing = Service().SendAndWait(MakeRequest(UrlRequest::kGet, Url("/status/404")));
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->GetStatusCode(), 404);

  WebUtils::UrlResponsePtr stalled;
  std::thread waiter([&] { stalled = Service().SendAndWait(MakeRequest(UrlRequest::kGet, Url("/stall"))); });
  // Not merely "not finished": the reply before may still be ending.
  EXPECT_TRUE(testing_support::WaitUntil([&] { return AnyTransferRunning(); }, std::chrono::seconds(2),
                                         "a running transfer"));
  Service().Free();
  // The join must come before stalled is read, since the other thread writes it.
  waiter.join();
  ASSERT_NE(stalled, nullptr);
  EXPECT_TRUE(stalled->IsIdle()) << "completed failed";
  EXPECT_EQ(Service().SendAndWait(MakeRequest(UrlRequest::kGet, Url("/echo/w"))), nullptr);
}

// Requests added from several threads while others cancel and the
// service stops: each gets exactly one completion, whatever happened to it.
TEST_F(WebServiceTest, EveryRequestCompletesExactlyOnceUnderConcurrentCancels) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 15;
  // Sized before the threads start. Each thread writes only its own slots, t * kPerThread + i, so
  // thread 2 fills 30 to 44 and the vector needs no lock.
  std::vector<std::shared_ptr<Completion>> done(kThreads * kPerThread);
  std::vector<std::thread> adders;
  for (int t = 0; t < kThreads; ++t) {
    adders.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // In each thread i = 0, 5 and 10 stall, while i = 3 and 10 cancel everything. A cancel may
        // therefore meet queued, running or finished requests of any thread.
        UrlRequest request = MakeRequest(UrlRequest::kGet, Url(i % 5 == 0 ? "/stall" : "/echo/n"));
        request.SetTimeout(2);
        done[t * kPerThread + i] = QueueRequest(request);
        if (i % 7 == 3) Service().CancelAll();
      }
    });
  }
  for (std::thread& adder : adders) adder.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Stops whatever the cancels left, so the requests still open are completed here as well.
  Service().Free();
  for (const auto& completion : done) ASSERT_TRUE(testing_support::WaitForCalls(completion));
  // Leaves time for a second completion to arrive before the counts are compared.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (const auto& completion : done) EXPECT_EQ(completion->calls, 1);
}

TEST_F(WebServiceTest, SettersAreRefusedWhileTheRequestRuns) {
  RestartService(1);
  UrlRequest request = MakeRequest(UrlRequest::kGet, Url("/stall"));
  // The limit of 1 s ends the stall, which keeps the wait for the completion short.
  request.SetTimeout(1);
  const auto done = QueueRequest(request);
  // The setters are refused for a running request, so the test must not go on while this one is
  // still queued.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return request.GetState() == UrlRequest::kRunning; },
                                         std::chrono::seconds(5), "the transfer"));
  request.SetData("changed=1");
  request.SetUrl(Url("/elsewhere"));
  EXPECT_TRUE(m_log.Contains("Cannot modify data of a running request"));
  EXPECT_TRUE(m_log.Contains("Cannot modify url of a running request"));
  ASSERT_TRUE(testing_support::WaitForCalls(done));
  // Not ready again: queued a second time without SetUrl it is refused.
  const auto again = RunRequest(request);
  EXPECT_TRUE(again->response->IsIdle());
  EXPECT_TRUE(m_log.Contains("Request is not initialized properly"));
}

TEST(UrlText, EscapeUrlKeepsOnlyTheUnreservedSet) {
  // Begins with old text to show that EscapeUrl replaces what the output held and does not append
  // to it.
  std::string out = "stale";
  EXPECT_TRUE(WebUtils::EscapeUrl("a b/c~d$-_.+!*'(),Z9", out));
  // A space becomes %20 and not a plus sign, which itself passes unchanged. The tilde is escaped
  // too, as %7E.
  EXPECT_EQ(out, "a%20b%2Fc%7Ed$-_.+!*'(),Z9");
  // Where char is signed this byte is negative, and it must still give two hex digits and not a
  // sign-extended number.
  WebUtils::EscapeUrl("\xff", out);
  EXPECT_EQ(out, "%FF");
}

TEST(UrlText, JoinUrlFollowsEachPartWithASlash) {
  EXPECT_EQ(JoinUrl("B"), "B/");
  EXPECT_EQ(JoinUrl("B", "login", "X"), "B/login/X/");
  // An empty part keeps its place as a double slash, so the parts after it do not move up: "id"
  // stays third after the base.
  EXPECT_EQ(JoinUrl("B", "loginWithToken", "", "id"), "B/loginWithToken//id/");
  EXPECT_EQ(JoinUrl(std::string("B"), "serverApp", std::string("latestVersion")),
            "B/serverApp/latestVersion/");
}

}  // namespace
