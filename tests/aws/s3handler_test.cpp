// The storage handler against s3rver behind the signature-checking peer:
// listing, deleting, the transfer queue, multipart uploads, cancelling,
// retries, the expired-token renewal and sign-out, and the engine's
// handlers following its account.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <boost/filesystem/operations.hpp>
#include <glm/vec2.hpp>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "aws/awspeertest.h"
#include "aws/ec2handler.h"
#include "aws/fakecredentialsource.h"
#include "aws/s3client.h"
#include "aws/s3connection.h"
#include "aws/s3handler.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/learningmodules/coreexerciseservices.h"
#include "misc/csharpcallback.h"
#include "online/authenticator/authenticatorcredentialsource.h"
#include "online/authenticator/userauthenticator.h"
#include "online/accountkeystore.h"
#include "online/httpsfixture.h"
#include "online/webservice.h"
#include "online/webservicetestutil.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "support/waituntil.h"
#include "toolchain/components/cameratool/cameraphotoupload.h"
#include "vrselector/vrselector.h"

namespace {

using namespace std::chrono_literals;
using testing_support::WaitUntil;

constexpr uint64_t kMiB = 1024 * 1024;

// Counts its calls, and notes a call on another thread than the one that
// made it.
class RecordingCallback : public CSharpCallback {
 public:
  void PerformVoidCallback() override {
    Note();
    ++performed;
  }
  void CancelCallback() override {
    Note();
    ++cancelled;
  }
  std::atomic<int> performed{0};
  std::atomic<int> cancelled{0};
  std::atomic<bool> calledElsewhere{false};

 private:
  void Note() {
    if (std::this_thread::get_id() != m_maker) calledElsewhere = true;
  }
  const std::thread::id m_maker = std::this_thread::get_id();
};

// Bytes that differ at every offset of a part, so a part out of place shows.
std::string PatternBytes(uint64_t size) {
  std::string bytes(size, '\0');
  for (uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xff);
  return bytes;
}

int CountRequests(const Json::Value& requests, const std::string& method, const std::string& queryName = "") {
  int count = 0;
  for (const Json::Value& request : requests) {
    if (request["method"].asString() == method && (queryName.empty() || request["query"].isMember(queryName)))
      ++count;
  }
  return count;
}

// The log lines (warnings and errors) a capture holds.
int ProblemLines(const testing_support::LogCapture& log) {
  int lines = 0;
  for (const std::string& call : log.Calls()) lines += call == "E: " || call == "W: " ? 1 : 0;
  return lines;
}

// The peer's key ids with a secret it does not know: every signature is wrong.
class WrongSecretSource : public testing_support::FakeCredentialSource {
 public:
  using FakeCredentialSource::FakeCredentialSource;
  AwsCredentialSet Read(Set set) const override {
    AwsCredentialSet keys = FakeCredentialSource::Read(set);
    keys.secretKey = "not-the-secret";
    return keys;
  }
};

class S3HandlerTest : public testing_support::AwsPeerTest<true> {
 protected:
  void SetUp() override {
    AwsPeerTest::SetUp();
    ConfigManager::SetStringVariableForSession("awsS3Endpoint", s_peer->Base());
    ConfigManager::SetIntVariable("s3TransferRetries", 3);
  }
  void TearDown() override {
    m_handler.reset();
    // A test's host callback ends with the test, however it ended.
    ConfigManager::SetVariableChangedCallback({});
    AwsPeerTest::TearDown();
  }

  // A handler signed in as `user`.
  S3Handler& SignIn(const std::string& user, bool renewalWorks = true) {
    m_source = std::make_unique<testing_support::FakeCredentialSource>("arn:aws:iam::1:" + user, renewalWorks);
    m_handler = std::make_unique<S3Handler>(m_source.get());
    m_handler->SetCredentials();
    return *m_handler;
  }

  // Runs the queue as the render thread would until it is empty.
  testing::AssertionResult DrainQueue() {
    return testing_support::StepUntil([this] { m_handler->Update(); },
                                      [this] { return !m_handler->GetIsInProgress() && QueueEmpty(); }, 30s,
                                      "the transfer queue to empty");
  }
  // Runs the queue as the render thread would until `told` holds.
  testing::AssertionResult StepUntilTold(const std::function<bool()>& told, const std::string& what) {
    return testing_support::StepUntil([this] { m_handler->Update(); }, told, 15s, what);
  }
  // Nothing left: a new Update starts nothing.
  bool QueueEmpty() {
    m_handler->Update();
    return !m_handler->GetIsInProgress();
  }

  void Upload(const std::string& name, const std::string& bytes, const std::string& key) {
    RecordingCallback done;
    m_handler->AddUploadTask(m_folder.WriteFile(name, bytes), key, nullptr, &done);
    ASSERT_TRUE(DrainQueue());
    // The completion is called from the transfer's thread, which may still
    // be on its way to it when the queue reads empty.
    ASSERT_TRUE(WaitUntil([&] { return done.performed == 1; }, 10s, "the upload's completion of " + key));
  }

  testing_support::RedirectedUserFolders m_userFolders;
  testing_support::FreshSettings m_settings;
  testing_support::TempFolder m_folder;
  std::unique_ptr<testing_support::FakeCredentialSource> m_source;
  std::unique_ptr<S3Handler> m_handler;
};

TEST_F(S3HandlerTest, ListsTheUsersObjectsByNameAndNothingForAnEmptyUser) {
  S3Handler& handler = SignIn("user-list");
  EXPECT_EQ(handler.GetUserID(), "user-list");
  Upload("a", "abc", "user-list/");
  Upload("b", "12345", "user-list/docs/b.txt");
  Upload("c", "zz", "user-listed/other.txt");
  const StringToSizeMap expected = {{"", 3}, {"docs/b.txt", 5}};
  EXPECT_EQ(handler.ListFiles(), expected);

  SignIn("user-empty");
  EXPECT_TRUE(m_handler->ListFiles().empty());
}

TEST_F(S3HandlerTest, ListingFollowsContinuationToTheLastPage) {
  s_peer->Control("seed?prefix=user-many/&count=1005");
  const StringToSizeMap files = SignIn("user-many").ListFiles();
  ASSERT_EQ(files.size(), 1005u);
  EXPECT_EQ(files.at("1004"), 1004u % 7);
  EXPECT_EQ(CountRequests(s_peer->Requests(), "GET", "continuation-token"), 1);
}

// A listing is whole or it is none: pages that lead back to one already
// read, or a page that says more follows without saying where, give an
// empty listing and a line naming the cause. Keys outside the user's
// prefix, or with parts no transfer may name, are left out.
TEST_F(S3HandlerTest, AListingThatCannotBeReadWholeFailsAndForeignKeysAreLeftOut) {
  S3Handler& handler = SignIn("user-pages");
  const std::pair<const char*, const char*> broken[] = {
      {"cycle", "the service led back to a page already read"},
      {"sametoken", "the service led back to a page already read"},
      {"notoken", "the service said more follows without saying where"},
  };
  for (const auto& [mode, cause] : broken) {
    SCOPED_TRACE(mode);
    s_peer->Control("reset");
    s_peer->Control(std::string("fakelist?mode=") + mode);
    testing_support::LogCapture log;
    EXPECT_THAT(handler.ListFiles(), testing::IsEmpty());
    EXPECT_TRUE(log.Contains(std::string("S3 error listing files: ") + cause)) << log.Text();
    EXPECT_LE(CountRequests(s_peer->Requests(), "GET"), 3);
  }
  s_peer->Control("fakelist?mode=foreign");
  testing_support::LogCapture log;
  EXPECT_EQ(handler.ListFiles(), (StringToSizeMap{{"docs/kept.txt", 3}}));
  EXPECT_TRUE(log.Contains("S3 listing: 4 keys outside the user's folder or with \".\" or \"..\" parts are left out"))
      << log.Text();
}

TEST_F(S3HandlerTest, UploadKeyIsUsedAsGivenAndDownloadsReadBelowTheUsersPrefix) {
  S3Handler& handler = SignIn("user-keys");
  Upload("up", "payload", "user-keys/docs/a.bin");
  EXPECT_EQ(s_peer->Requests()[0]["path"].asString(), "/velquor.user.data/user-keys/docs/a.bin");

  RecordingCallback started;
  RecordingCallback done;
  const auto target = m_folder / "down.bin";
  handler.AddDownloadTask("docs/a.bin", target, &started, &done);
  ASSERT_TRUE(DrainQueue());
  // As for uploads, the completion may still be on its way when the queue
  // reads empty.
  ASSERT_TRUE(WaitUntil([&] { return done.performed == 1; }, 10s, "the download's completion"));
  EXPECT_EQ(started.performed, 1);
  EXPECT_EQ(m_folder.ReadFile("down.bin"), "payload");

  EXPECT_TRUE(handler.DeleteS3File("docs/a.bin"));
  EXPECT_TRUE(handler.ListFiles().empty());
}

// The transport would collapse "." and ".." parts after the key was signed
// as it stands, and so reach objects outside the user's prefix: such names
// are refused before any request, and a plain one beside them still works.
TEST_F(S3HandlerTest, NamesWithDotPartsAreRefusedBeforeAnyRequest) {
  for (const char* key : {"a/./b", "a/../b", "..", ".", "a/..", "./a"}) EXPECT_FALSE(S3Client::IsPlainKey(key)) << key;
  for (const char* key : {"a/b", "", "a//b", "a/.b", "a/b..", "...", "a/.../b"}) EXPECT_TRUE(S3Client::IsPlainKey(key)) << key;

  S3Handler& handler = SignIn("user-dots");
  testing_support::LogCapture log;
  RecordingCallback started;
  RecordingCallback done;
  handler.AddUploadTask(m_folder.WriteFile("dots", "x"), "user-dots/../user-other/x", &started, &done);
  handler.AddDownloadTask("docs/../../user-other/x", m_folder / "stolen.bin", &started, &done);
  EXPECT_FALSE(handler.DeleteS3File("../user-other/x"));
  EXPECT_TRUE(QueueEmpty());
  EXPECT_EQ(started.cancelled, 2);
  EXPECT_EQ(done.cancelled, 2);
  EXPECT_EQ(started.performed + done.performed, 0);
  EXPECT_TRUE(log.Contains("may not hold a \".\" or \"..\" part")) << log.Text();
  EXPECT_EQ(s_peer->Requests().size(), 0u);
  EXPECT_FALSE(boost::filesystem::exists(m_folder / "stolen.bin"));
  Upload("plain", "p", "user-dots/a.b/c");
  EXPECT_EQ(s_peer->Requests().size(), 1u);
}

TEST_F(S3HandlerTest, TwelveMiBGoUpAsThreePartsAndAFailedPartIsSentAgain) {
  S3Handler& handler = SignIn("user-big");
  const std::string bytes = PatternBytes(12 * kMiB);
  s_peer->Control("failpart?part=2&times=1");
  Upload("big", bytes, "user-big/big.bin");
  const Json::Value requests = s_peer->Requests();
  // Three parts, the second twice: the retry resends only what had failed.
  EXPECT_EQ(CountRequests(requests, "PUT", "partNumber"), 4);
  EXPECT_EQ(CountRequests(requests, "POST", "uploads"), 1);

  handler.AddDownloadTask("big.bin", m_folder / "big.copy");
  ASSERT_TRUE(DrainQueue());
  EXPECT_TRUE(m_folder.ReadFile("big.copy") == bytes);
  EXPECT_EQ(handler.GetProgress(), 0.0f);
}

// A download is whole only when as many bytes arrived as the reply said it
// holds: one that says nothing of its size and closes half-way fails, and
// the copy there was stays.
TEST_F(S3HandlerTest, ADownloadOfUnsaidSizeFailsAndKeepsTheCopyThereWas) {
  ConfigManager::SetIntVariable("s3TransferRetries", 1);
  S3Handler& handler = SignIn("user-length");
  Upload("whole", "the whole object, as uploaded", "user-length/whole.bin");
  m_folder.WriteFile("whole.copy", "the copy there was");
  s_peer->Control("nolength");
  testing_support::LogCapture log;
  RecordingCallback done;
  handler.AddDownloadTask("whole.bin", m_folder / "whole.copy", nullptr, &done);
  ASSERT_TRUE(DrainQueue());
  ASSERT_TRUE(WaitUntil([&] { return done.performed + done.cancelled == 1; }, 10s, "the download to end"));
  EXPECT_EQ(done.cancelled, 1);
  EXPECT_EQ(m_folder.ReadFile("whole.copy"), "the copy there was");
  EXPECT_TRUE(log.Contains("failed 2 times (the reply did not say how many bytes it holds)")) << log.Text();
}

// A multipart upload started again goes on with the file it began with: a
// file saved anew (a new file renamed over it) while the first run waited
// makes the object the old one whole, never old parts around a new one.
TEST_F(S3HandlerTest, AMultipartRetryGoesOnWithTheFileItBeganWith) {
  S3Handler& handler = SignIn("user-resaved");
  const std::string before = PatternBytes(12 * kMiB);
  const std::string after(before.rbegin(), before.rend());
  const auto file = m_folder.WriteFile("saved", before);
  s_peer->Control("failpart?part=2&times=1");
  RecordingCallback done;
  handler.AddUploadTask(file, "user-resaved/saved", nullptr, &done);
  handler.Update();
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const Json::Value& request : s_peer->Requests())
          if (request["query"]["partNumber"].asString() == "2") return true;
        return false;
      },
      10s, "the second part's failing upload"));
  // Saved as the engine saves: beside, then renamed over.
  boost::filesystem::rename(m_folder.WriteFile("saved.new", after), file);
  ASSERT_TRUE(StepUntilTold([&] { return done.performed + done.cancelled == 1; }, "the upload's end"));
  EXPECT_EQ(done.performed, 1);
  EXPECT_TRUE(s_peer->StoredObject("user-resaved/saved") == before) << "the object is the file it began with";
}

TEST_F(S3HandlerTest, OneTransferRunsAtATimeAndTheNextWaitsForUpdate) {
  S3Handler& handler = SignIn("user-queue");
  RecordingCallback firstDone;
  RecordingCallback secondStarted;
  handler.AddUploadTask(m_folder.WriteFile("1", "one"), "user-queue/1", nullptr, &firstDone);
  handler.AddUploadTask(m_folder.WriteFile("2", "two"), "user-queue/2", &secondStarted, nullptr);
  EXPECT_FALSE(handler.GetIsInProgress());
  handler.Update();
  EXPECT_TRUE(handler.GetIsInProgress());
  ASSERT_TRUE(WaitUntil([&] { return !handler.GetIsInProgress(); }, 10s, "the first upload"));
  // The first's end is told, and the second started, at the next Update.
  EXPECT_EQ(firstDone.performed, 0);
  EXPECT_EQ(secondStarted.performed, 0);
  handler.Update();
  EXPECT_EQ(firstDone.performed, 1);
  EXPECT_EQ(secondStarted.performed, 1);
  ASSERT_TRUE(DrainQueue());
  EXPECT_EQ(s_peer->Requests().size(), 2u);
}

// The host's callbacks are called on the thread that drives the queue or
// cancels, never on the pool's: a host's runtime may not take a call on a
// thread of the engine's (a Python host's callback needs the interpreter's
// lock, and crashed the interpreter without it).
TEST_F(S3HandlerTest, TheHostsCallbacksAreCalledOnTheThreadThatTellsThem) {
  RecordingCallback started;
  RecordingCallback uploaded;
  RecordingCallback missing;
  RecordingCallback signedOut;
  S3Handler& handler = SignIn("user-threads");
  handler.AddUploadTask(m_folder.WriteFile("told", "told"), "user-threads/told", &started, &uploaded);
  handler.AddDownloadTask("missing.bin", m_folder / "missing.bin", nullptr, &missing);
  ASSERT_TRUE(StepUntilTold([&] { return uploaded.performed == 1 && missing.cancelled == 1; }, "both ends"));
  s_peer->Control("slowparts?seconds=0.5");
  handler.AddUploadTask(m_folder.WriteFile("big", PatternBytes(12 * kMiB)), "user-threads/big", nullptr, &signedOut);
  handler.Update();
  ASSERT_TRUE(WaitUntil([&] { return CountRequests(s_peer->Requests(), "POST", "uploads") == 1; }, 10s,
                        "the multipart upload to begin"));
  handler.ClearCredentials();
  EXPECT_EQ(started.performed, 1);
  EXPECT_EQ(signedOut.cancelled, 1);
  const std::pair<const char*, const RecordingCallback*> callbacks[] = {
      {"started", &started}, {"uploaded", &uploaded}, {"missing", &missing}, {"signed out", &signedOut}};
  for (const auto& [name, callback] : callbacks) EXPECT_FALSE(callback->calledElsewhere) << name;
}

// The transfers a sign-out or the handler's end stops are each said in a
// line (an upload's local file stays), besides their callbacks.
TEST_F(S3HandlerTest, TransfersLeftUnfinishedAreEachSaid) {
  using Handler = std::unique_ptr<S3Handler>;
  const std::pair<const char*, std::function<void(Handler&)>> ends[] = {
      {"the user signed out", [](Handler& handler) { handler->ClearCredentials(); }},
      {"the storage handler stopped", [](Handler& handler) { handler.reset(); }},
  };
  for (const auto& [why, end] : ends) {
    SCOPED_TRACE(why);
    RecordingCallback running;
    RecordingCallback waiting;
    testing_support::FakeCredentialSource account("arn:aws:iam::1:user-left");
    // After the callbacks it holds, so that it goes first however the case ends.
    Handler stopped = std::make_unique<S3Handler>(&account);
    S3Handler& handler = *stopped;
    handler.SetCredentials();
    s_peer->Control("reset");
    s_peer->Control("slowparts?seconds=0.5");
    const auto big = m_folder.WriteFile("big", PatternBytes(12 * kMiB));
    handler.AddUploadTask(big, "user-left/big", nullptr, &running);
    handler.AddDownloadTask("later.bin", m_folder / "later.bin", nullptr, &waiting);
    handler.Update();
    ASSERT_TRUE(WaitUntil([&] { return CountRequests(s_peer->Requests(), "POST", "uploads") == 1; }, 10s,
                          "the multipart upload to begin"));
    testing_support::LogCapture log;
    end(stopped);
    EXPECT_EQ(running.cancelled, 1);
    EXPECT_EQ(waiting.cancelled, 1);
    const std::string because = std::string(" did not finish (") + why + ")";
    EXPECT_TRUE(log.Contains("The upload of " + big.string() + " to user-left/big" + because +
                             "; it stays on this machine"))
        << log.Text();
    EXPECT_TRUE(log.Contains("The download of later.bin to " + (m_folder / "later.bin").string() + because))
        << log.Text();
  }
}

TEST_F(S3HandlerTest, CancellingWaitingRunningAndMissingTransfers) {
  S3Handler& handler = SignIn("user-cancel");
  {
    testing_support::LogCapture log;
    EXPECT_FALSE(handler.CancelTransfer("a", "b"));
    EXPECT_TRUE(log.Contains("Can't cancel transfer now; no transfer is in progress."));
  }
  s_peer->Control("slowparts?seconds=0.5");
  RecordingCallback runningDone;
  RecordingCallback waitingStarted;
  RecordingCallback waitingDone;
  const auto big = m_folder.WriteFile("big", PatternBytes(12 * kMiB));
  const auto small = m_folder.WriteFile("small", "s");
  handler.AddUploadTask(big, "user-cancel/big", nullptr, &runningDone);
  handler.AddUploadTask(small, "user-cancel/small", &waitingStarted, &waitingDone);
  handler.Update();
  ASSERT_TRUE(WaitUntil([&] { return handler.GetProgress() > 0.0f || CountRequests(s_peer->Requests(), "POST") > 0; },
                        10s, "the multipart upload to begin"));

  EXPECT_TRUE(handler.CancelTransfer("nothing", "here"));
  EXPECT_TRUE(handler.CancelTransfer(small, "user-cancel/small"));
  EXPECT_EQ(waitingStarted.cancelled, 1);
  EXPECT_EQ(waitingDone.cancelled, 1);

  EXPECT_TRUE(handler.CancelTransfer(big, "user-cancel/big"));
  ASSERT_TRUE(StepUntilTold([&] { return runningDone.cancelled == 1; }, "the running upload to end"));
  EXPECT_EQ(runningDone.performed, 0);
  EXPECT_EQ(CountRequests(s_peer->Requests(), "DELETE", "uploadId"), 1);
  EXPECT_TRUE(QueueEmpty());
  EXPECT_TRUE(handler.ListFiles().empty());
}

TEST_F(S3HandlerTest, AFailingTransferIsRetriedAsOftenAsSetThenCancelled) {
  ConfigManager::SetIntVariable("s3TransferRetries", 1);
  S3Handler& handler = SignIn("user-retry");
  s_peer->Control("failall?times=100");
  RecordingCallback done;
  handler.AddUploadTask(m_folder.WriteFile("f", "never"), "user-retry/f", nullptr, &done);
  ASSERT_TRUE(StepUntilTold([&] { return done.cancelled == 1; }, "the upload to give up"));
  EXPECT_EQ(done.performed, 0);
  EXPECT_EQ(CountRequests(s_peer->Requests(), "PUT"), 2);
  EXPECT_FALSE(handler.GetIsInProgress());
}

// What the service refuses for a reason another try cannot change (an
// object that is not there, a wrong secret) ends at its first answer with
// one line naming the transfer and the cause; the secret is in no line.
TEST_F(S3HandlerTest, ARefusedTransferEndsAtTheFirstAnswerWithOneLine) {
  // Before the handlers, which may still hold them when a check fails.
  RecordingCallback completions[2];
  testing_support::FakeCredentialSource rightSecret("arn:aws:iam::1:user-refused");
  WrongSecretSource wrongSecret("arn:aws:iam::1:user-refused");
  S3Handler signedIn(&rightSecret);
  S3Handler misconfigured(&wrongSecret);
  signedIn.SetCredentials();
  misconfigured.SetCredentials();
  const auto upload = m_folder.WriteFile("kept.bin", "kept");
  struct Case {
    S3Handler* handler;
    bool isUpload;
    const char* line;
  };
  const Case cases[] = {
      {&signedIn, false, "The download of missing.bin to "},
      {&misconfigured, true, "The upload of "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    s_peer->Control("reset");
    testing_support::LogCapture log;
    RecordingCallback& done = completions[&c - cases];
    if (c.isUpload)
      c.handler->AddUploadTask(upload, "user-refused/kept.bin", nullptr, &done);
    else
      c.handler->AddDownloadTask("missing.bin", m_folder / "missing.bin", nullptr, &done);
    // Three retries would take seven seconds.
    ASSERT_TRUE(testing_support::StepUntil([&] { c.handler->Update(); }, [&] { return done.cancelled == 1; }, 3s,
                                           "the refused transfer to end"));
    EXPECT_EQ(s_peer->Requests().size(), c.isUpload ? 0u : 1u) << "the peer records signed requests only";
    EXPECT_EQ(ProblemLines(log), 1) << log.Text();
    EXPECT_TRUE(log.Contains(c.line)) << log.Text();
    EXPECT_TRUE(log.Contains(" was refused: ")) << log.Text();
    EXPECT_FALSE(log.Contains("not-the-secret"));
    EXPECT_FALSE(c.handler->GetIsInProgress());
  }
  EXPECT_FALSE(boost::filesystem::exists(m_folder / "missing.bin"));
  EXPECT_EQ(m_folder.ReadFile("kept.bin"), "kept");
}

// A service's error text may quote what it was sent: the lines a failed
// listing and a failed transfer log show neither the session token nor the
// signature.
TEST_F(S3HandlerTest, CredentialsAServiceQuotesNeverReachTheLog) {
  S3Handler& handler = SignIn("user-quoted");
  s_peer->Control("quotecredentials");
  testing_support::LogCapture log;
  RecordingCallback done;
  handler.AddUploadTask(m_folder.WriteFile("quoted", "q"), "user-quoted/quoted", nullptr, &done);
  handler.AddDownloadTask("quoted", m_folder / "quoted.copy", nullptr, &done);
  EXPECT_THAT(handler.ListFiles(), testing::IsEmpty());
  ASSERT_TRUE(DrainQueue());
  ASSERT_TRUE(WaitUntil([&] { return done.cancelled == 2; }, 10s, "both transfers to end"));
  EXPECT_TRUE(log.Contains("The token [redacted] signed [redacted] is malformed")) << log.Text();
  EXPECT_FALSE(log.Contains("session-STORAGE")) << log.Text();
  EXPECT_FALSE(log.Contains("Signature=")) << log.Text();
}

TEST_F(S3HandlerTest, AnExpiredTokenIsRenewedOnceWhenTheRenewalWorks) {
  for (const bool renewalWorks : {true, false}) {
    s_peer->Control("reset");
    S3Handler& handler = SignIn("user-expiry", renewalWorks);
    s_peer->Control("expire?token=session-STORAGE");
    handler.ListFiles();
    const Json::Value requests = s_peer->Requests();
    ASSERT_EQ(requests.size(), renewalWorks ? 2u : 1u) << renewalWorks;
    EXPECT_EQ(requests[requests.size() - 1]["keyId"].asString(),
              renewalWorks ? "AKIA-STORAGE-renewed" : "AKIA-STORAGE");
    EXPECT_EQ(m_source->Renewals(), 1);
  }
}

// A transfer answered "ExpiredToken" renews the sign-in and goes on with
// the renewed keys, as the handler's other requests do, instead of trying
// the expired ones again until it gives up.
TEST_F(S3HandlerTest, ATransferAnsweredExpiredTokenRenewsAndGoesOnWithTheNewKeys) {
  SignIn("user-renew");
  s_peer->Control("expire?token=session-STORAGE");
  Upload("renew", "after renewal", "user-renew/renewed.bin");
  const auto keysSent = [] {
    std::vector<std::string> keys;
    for (const Json::Value& request : s_peer->Requests())
      keys.push_back(request["method"].asString() + " " + request["keyId"].asString());
    return keys;
  };
  EXPECT_THAT(keysSent(), testing::ElementsAre("PUT AKIA-STORAGE", "PUT AKIA-STORAGE-renewed"));
  EXPECT_EQ(m_source->Renewals(), 1);

  // Another account whose token has expired too: its download renews.
  s_peer->Control("reset");
  s_peer->Control("expire?token=session-STORAGE");
  SignIn("user-renew");
  RecordingCallback done;
  m_handler->AddDownloadTask("renewed.bin", m_folder / "renewed.bin", nullptr, &done);
  ASSERT_TRUE(DrainQueue());
  ASSERT_TRUE(WaitUntil([&] { return done.performed == 1; }, 10s, "the download's completion"));
  EXPECT_EQ(m_folder.ReadFile("renewed.bin"), "after renewal");
  EXPECT_THAT(keysSent(), testing::ElementsAre("GET AKIA-STORAGE", "GET AKIA-STORAGE-renewed"));
  EXPECT_EQ(m_source->Renewals(), 1);
}

TEST_F(S3HandlerTest, RenewalThroughTheSignInFixtureRetriesWithTheNewKeys) {
  testing_support::HttpsFixtureServer backEnd;
  ASSERT_TRUE(backEnd.Running());
  WebUtils::Service::GetInstance().Init(2, testing_support::FixtureSettings(backEnd.CaFile()));
  UserAuthenticator authenticator(backEnd.Base(), std::make_unique<WebUtils::AccountCache>(
                                                      m_folder / "auth.bin",
                                                      WebUtils::MakeKeyFileStore(m_folder / "auth.key")));
  ASSERT_EQ(authenticator.LogIn({"ada@example.org", "r>>?ight", false}), UserAuthenticator::kSignedIn);
  AuthenticatorCredentialSource source(&authenticator);
  S3Handler handler(&source);
  handler.SetCredentials();
  EXPECT_EQ(handler.GetUserID(), "user-42");
  s_peer->Control("expire?token=session-storage");
  handler.ListFiles();
  const Json::Value requests = s_peer->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["keyId"].asString(), "AKIA-STORAGE");
  EXPECT_EQ(requests[1]["keyId"].asString(), "AKIA-STORAGE-renewed");
}

TEST_F(S3HandlerTest, SettingsChangesUploadTheSettingsFileUntilSignOut) {
  // The host's callback hears every change beside the upload, and signing
  // in or out neither takes it away nor replaces it.
  int hostHeard = 0;
  ConfigManager::SetVariableChangedCallback([&hostHeard] { ++hostHeard; });
  S3Handler& handler = SignIn("user-config");
  handler.SetCredentials();
  ConfigManager::SetStringVariable("awsTestNote", "first");
  ASSERT_TRUE(DrainQueue());
  const Json::Value requests = s_peer->Requests();
  ASSERT_EQ(requests.size(), 1u) << "one upload per change, however often the handler was signed in";
  EXPECT_EQ(requests[0]["path"].asString(), "/velquor.user.data/user-config/config.xml");
  EXPECT_EQ(hostHeard, 1);

  RecordingCallback started;
  RecordingCallback done;
  handler.AddUploadTask(m_folder.WriteFile("w", "w"), "user-config/w", &started, &done);
  handler.ClearCredentials();
  EXPECT_EQ(started.cancelled, 1);
  EXPECT_EQ(done.cancelled, 1);
  EXPECT_EQ(handler.GetUserID(), "");
  ConfigManager::SetStringVariable("awsTestNote", "second");
  EXPECT_EQ(hostHeard, 2);
  EXPECT_TRUE(QueueEmpty());
  EXPECT_TRUE(handler.ListFiles().empty());
  EXPECT_FALSE(handler.DeleteS3File("w"));
  EXPECT_EQ(s_peer->Requests().size(), 1u);
}

TEST_F(S3HandlerTest, SignOutAbortsTheRunningMultipartUpload) {
  S3Handler& handler = SignIn("user-signout");
  s_peer->Control("slowparts?seconds=0.5");
  RecordingCallback done;
  handler.AddUploadTask(m_folder.WriteFile("big", PatternBytes(12 * kMiB)), "user-signout/big", nullptr, &done);
  handler.Update();
  ASSERT_TRUE(WaitUntil([&] { return CountRequests(s_peer->Requests(), "POST", "uploads") == 1; }, 10s,
                        "the multipart upload to begin"));
  handler.ClearCredentials();
  EXPECT_EQ(done.cancelled, 1);
  EXPECT_FALSE(handler.GetIsInProgress());
  EXPECT_EQ(CountRequests(s_peer->Requests(), "DELETE", "uploadId"), 1);
}

TEST_F(S3HandlerTest, ThePeerTakesTheCommandLinesSignaturesAndRefusesATamperedOne) {
  const auto file = m_folder.WriteFile("cli.txt", "from the command line");
  EXPECT_NE(s_peer->RunAwsCli("s3 cp " + file.string() + " s3://velquor.user.data/user-cli/cli.txt"), "");
  EXPECT_NE(s_peer->RunAwsCli("s3 ls s3://velquor.user.data/user-cli/").find("cli.txt"), std::string::npos);
  EXPECT_EQ(SignIn("user-cli").ListFiles(), (StringToSizeMap{{"cli.txt", 21}}));

  const auto client = std::make_shared<const AwsClient>(
      AwsSigner::Keys{"AKIA-STORAGE", "aws-secret-storage", ""}, s_peer->Base(), "us-east-1", "s3");
  AwsRequest request = S3Client(client, S3Handler::kBucket).ListRequest("user-cli/", "");
  client->Sign(request);
  std::string& authorization = request.headers["authorization"];
  authorization.back() = authorization.back() == '0' ? '1' : '0';
  S3Connection connection;
  const AwsOutcome outcome = connection.Perform(request, S3Connection::Exchange());
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.status, 403);
  EXPECT_EQ(outcome.errorCode, "SignatureDoesNotMatch");
}

// The engine's own handlers follow its account: after a sign-in each
// request carries the set of its service, after a sign-out nothing goes out,
// and an account remembered from the last run signs them in at start.
// The exercises' uploads go through them.
TEST_F(S3HandlerTest, TheEnginesCloudHandlersFollowItsSignInSignOutAndRememberedAccount) {
  testing_support::HttpsFixtureServer backEnd;
  ASSERT_TRUE(backEnd.Running());
  WebUtils::Service::GetInstance().Init(2, testing_support::FixtureSettings(backEnd.CaFile()));
  ConfigManager::SetStringVariableForSession("backendBaseUrl", backEnd.Base());
  ConfigManager::SetStringVariableForSession("awsEc2Endpoint", s_peer->Base());
  const auto keysSent = [] {
    std::vector<std::string> keys;
    for (const Json::Value& request : s_peer->Requests())
      keys.push_back(request["service"].asString() + " " + request["keyId"].asString());
    s_peer->Control("reset");
    return keys;
  };
  const auto askBoth = [](Core& core) {
    core.GetS3Handler()->ListFiles();
    core.GetEC2Handler()->DescribeInstances();
  };
  {
    Core core(glm::ivec2(96, 96), true, false);
    askBoth(core);
    EXPECT_THAT(keysSent(), testing::IsEmpty());
    ASSERT_EQ(core.GetUserAuthenticator()->LogIn({"ada@example.org", "r>>?ight", true}),
              UserAuthenticator::kSignedIn);
    EXPECT_EQ(core.GetS3Handler()->GetUserID(), "user-42");
    askBoth(core);
    EXPECT_THAT(keysSent(), testing::ElementsAre("s3 AKIA-STORAGE", "ec2 AKIA-INSTANCE"));

    // An exercise's answer goes up into the signed-in user's folder.
    CoreExerciseServices exercises(&core);
    ASSERT_EQ(exercises.GetUserFolder(), "user-42");
    exercises.AddUploadTask(m_folder.WriteFile("answer.wav", "RIFF").string(), "user-42/answer.wav");
    S3Handler& storage = *core.GetS3Handler();
    ASSERT_TRUE(testing_support::StepUntil(
        [&] { storage.Update(); },
        [&] { return !storage.GetIsInProgress() && CountRequests(s_peer->Requests(), "PUT") == 1; }, 30s,
        "the answer's upload"));
    EXPECT_EQ(s_peer->Requests()[0]["path"].asString(), "/velquor.user.data/user-42/answer.wav");
    s_peer->Control("reset");
    // A photo's keys follow the engine's VR selector: the user's folder
    // only while the headset binds by itself.
    EXPECT_THAT(CameraPhotoUpload::Keys("Brain/p.png", CameraPhotoUpload::ReadAccount(core)), testing::IsEmpty());
    core.GetVRSelector()->SetAutoBindSteamVR(true);
    EXPECT_THAT(CameraPhotoUpload::Keys("Brain/p.png", CameraPhotoUpload::ReadAccount(core)),
                testing::ElementsAre("admin-7/user-42/Brain_p.png"));
  }
  {
    Core core(glm::ivec2(96, 96), true, false);
    EXPECT_EQ(core.GetS3Handler()->GetUserID(), "user-42");
    askBoth(core);
    EXPECT_THAT(keysSent(), testing::ElementsAre("s3 AKIA-STORAGE", "ec2 AKIA-INSTANCE"));
    core.GetUserAuthenticator()->LogOut();
    EXPECT_EQ(core.GetS3Handler()->GetUserID(), "");
    askBoth(core);
    EXPECT_THAT(keysSent(), testing::IsEmpty());
  }
}

}  // namespace
