// Data-share uploads against real peers: the loopback HTTPS fixture plays
// the upload registration, whose "getUrlUpload" hands out presigned PUT
// URLs of the AWS stand-in (aws_peer.py, which checks each query signature
// with botocore and stores through s3rver).
#include "kelvarn/kelvarnrelay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "aws/awspeer.h"
#include "configsettings/configmanager.h"
#include "misc/base64.h"
#include "online/signedinaccount.h"
#include "online/urlresponse.h"
#include "online/webservicetestutil.h"
#include "projects/iprogresssink.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

// The relay's progress report, as libcurl calls it.
struct KelvarnRelayTestAccess {
  // Passes the arguments in libcurl's order: download total and count first, zero here, then
  // upload total and count. The result is handed back because libcurl aborts a transfer when its
  // progress callback returns nonzero.
  static int Progress(KelvarnRelay& relay, int64_t total, int64_t sent) {
    return relay.OnUploadProgress(0, 0, total, sent);
  }
};

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Has no trailing slash, while SetUp stores the setting with one. The expected addresses append
// "/upload/..." directly, so they also check that the join leaves no double slash.
constexpr const char* kShare = "https://share.velquor.test";

// Records what the relay reports. Calls and fractions go to separate lists, so their order
// relative to each other is not kept.
struct ProgressSink : IProgressSink {
  bool HasProgressBar() const override { return false; }
  void OpenProgressBar(const std::string& title) override { calls.push_back("open " + title); }
  void UpdateProgressBar(float fraction) override { fractions.push_back(fraction); }
  void CloseProgressBar() override { calls.push_back("close"); }
  void ShowMessage(const std::string&, int) override {}
  std::vector<std::string> calls;
  std::vector<float> fractions;
};

std::string B64(const std::string& text) {
  return Base64Encode(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
}

// Error output is merged in, so a failing tool shows its message in the comparison. The exit
// status is dropped, and a pipe that cannot be opened gives an empty string.
std::string OutputOf(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t count = 0;
  while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, count);
  pclose(pipe);
  return output;
}

class KelvarnRelayTest : public testing_support::FixtureServerTest {
 protected:
  // One peer serves the whole suite. It starts after the base fixture and is deleted before that
  // fixture is torn down.
  static void SetUpTestSuite() {
    FixtureServerTest::SetUpTestSuite();
    s_peer = new testing_support::AwsPeer(true);
  }
  static void TearDownTestSuite() {
    delete s_peer;
    s_peer = nullptr;
    FixtureServerTest::TearDownTestSuite();
  }
  void SetUp() override {
    FixtureServerTest::SetUp();
    ASSERT_TRUE(s_peer->Running());
    // The peer outlives each test, and Puts() is compared as a complete list, so requests left
    // from an earlier test would break that comparison.
    s_peer->Control("reset");
    const std::string port = s_peer->Base().substr(s_peer->Base().rfind(':') + 1);
    testing_support::RunRequest(
        testing_support::MakeRequest(WebUtils::UrlRequest::kPost, Server().Base() + "/uploadPeer/" + port));
    ConfigManager::SetStringVariable("dataShareBaseUrl", std::string(kShare) + "/");
    ConfigManager::SetStringVariable("uploadRegistrationBaseUrl", Server().Base());
    // The null second argument means no account is signed in; the browsing test replaces it with a
    // real one.
    m_relay.SetRoomManager(&m_bar, nullptr);
  }
  // The public address of a stored object.
  static std::string Stored(const std::string& key) { return s_peer->Base() + "/velquor.user.data/" + key; }
  static std::string ReadBack(const std::string& key) { return s_peer->StoredObject(key); }
  // The presigned PUTs the peer accepted: "path acl".
  static std::vector<std::string> Puts() {
    // Entries keep the order in which the peer lists its requests and read like "PUT
    // /velquor.user.data/projects/a.zip public-read". Requests not marked as presigned are left
    // out.
    std::vector<std::string> puts;
    for (const Json::Value& request : s_peer->Requests()) {
      if (request["presigned"].asBool())
        puts.push_back(request["method"].asString() + " " + request["path"].asString() + " " +
                       request["acl"].asString());
    }
    return puts;
  }
  // Creates the folder on each call because the zip test removes it between cases. The unnamed
  // stream closes at the end of its statement, so the content is on disk before the path is
  // returned.
  boost::filesystem::path Write(const std::string& name, const std::string& content) {
    boost::filesystem::create_directories(m_data.Path());
    std::ofstream(m_data / name, std::ios::binary) << content;
    return m_data / name;
  }
  boost::filesystem::path Temporary(const std::string& name) const { return m_folders.LocalAppData() / name; }

  static inline testing_support::AwsPeer* s_peer = nullptr;
  // Members are built in this order and destroyed in reverse. Folders and settings are therefore
  // redirected before m_relay exists, and m_bar outlives the relay that was given its address.
  testing_support::RedirectedUserFolders m_folders;
  testing_support::FreshSettings m_settings;
  testing_support::MessageBoxRecorder m_boxes;
  testing_support::TempFolder m_data;
  ProgressSink m_bar;
  KelvarnRelay m_relay;
};

TEST_F(KelvarnRelayTest, AnItemAndItsThumbnailAreStoredAndAddressedForSubmission) {
  std::string data;
  // As 31 is odd, the bytes run through all 256 values before repeating, zero and line breaks
  // included. A transfer in text mode or one stopping at a zero byte would not read back equal.
  for (int i = 0; i < 70000; ++i) data += static_cast<char>(i * 31);
  const boost::filesystem::path file = Write("Heart.vqp", data);
  const std::string png = "\x89PNG\r\n\x1a\n-picture-";
  // 701 characters, one more than the address carries: the expected part holds the 700 "n" and the
  // closing "X" is cut off.
  const std::string notes = std::string(700, 'n') + "X";
  const std::string address =
      m_relay.HandleUpload("presentations", "Heart", B64(png), false, false, file.string(), notes);

  // The address gives the kind without its last letter, then item URL, thumbnail URL, notes and
  // title, each in Base64. The title comes from the second argument, the object key from the
  // file's name.
  EXPECT_EQ(address, std::string(kShare) + "/upload/presentation/" + B64(Stored("presentations/Heart.vqp")) + "/" +
                         B64(Stored("thumbnails/Heart_thumbnailForUpload.png")) + "/" +
                         B64(std::string(700, 'n')) + "/" + B64("Heart"));
  EXPECT_EQ(ReadBack("presentations/Heart.vqp"), data);
  EXPECT_EQ(ReadBack("thumbnails/Heart_thumbnailForUpload.png"), png);
  // Order matters here: the thumbnail is sent before the item.
  EXPECT_THAT(Puts(), ElementsAre("PUT /velquor.user.data/thumbnails/Heart_thumbnailForUpload.png public-read",
                                  "PUT /velquor.user.data/presentations/Heart.vqp public-read"));
  EXPECT_FALSE(boost::filesystem::exists(Temporary("Heart_thumbnailForUpload.png")));
  EXPECT_TRUE(boost::filesystem::exists(file)) << "the user's file stays";
  EXPECT_THAT(m_bar.calls, ElementsAre("open Uploading to the Kelvarn ...", "close",
                                       "open Uploading to the Kelvarn ...", "close"));
}

TEST_F(KelvarnRelayTest, ZippedUploadsHoldTheDataAndTheFirstMetadataFileStored) {
  struct Case {
    std::vector<std::string> beside;
    std::vector<std::string> listed;
  };
  // The data file comes first, followed by at most one metadata file. Cell.vqm wins over Cell.bak
  // when both exist, and Cell.bak is used only without it.
  const Case cases[] = {{{"Cell.vqm", "Cell.bak"}, {"Cell.vqg", "Cell.vqm"}},
                        {{"Cell.bak"}, {"Cell.vqg", "Cell.bak"}},
                        {{}, {"Cell.vqg"}}};
  for (const Case& c : cases) {
    // Without this, Cell.vqm from the first case would still lie beside the project in the second
    // and be packed instead of Cell.bak.
    boost::filesystem::remove_all(m_data.Path());
    const boost::filesystem::path project = Write("Cell.vqg", std::string(5000, 'g'));
    for (const std::string& name : c.beside) Write(name, "meta of " + name);
    const std::string address = m_relay.HandleUpload("projects", "Cell", "", false, true, project.string(), "");
    EXPECT_EQ(address, std::string(kShare) + "/upload/project/" + B64(Stored("projects/Cell_ForUpload.zip")) +
                           "/noThumbnail/noNotes/" + B64("Cell"));
    EXPECT_FALSE(boost::filesystem::exists(Temporary("Cell_ForUpload.zip")));
    const boost::filesystem::path zip = m_data / "readback.zip";
    std::ofstream(zip, std::ios::binary) << ReadBack("projects/Cell_ForUpload.zip");
    // Python's reader and Debian's unzip both accept it, every entry stored.
    const std::string listing =
        OutputOf("/usr/bin/python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
            "print(\",\".join(\"%s:%d\" % (i.filename, i.compress_type) for i in z.infolist()))' " + zip.string());
    // Compression type 0 means stored in the zip format, so the first case expects
    // "Cell.vqg:0,Cell.vqm:0" plus the newline Python prints.
    std::string expected;
    for (const std::string& name : c.listed) expected += (expected.empty() ? "" : ",") + name + ":0";
    EXPECT_EQ(listing, expected + "\n");
    EXPECT_THAT(OutputOf("/usr/bin/unzip -t " + zip.string()), HasSubstr("No errors detected"));
  }
}

TEST_F(KelvarnRelayTest, FailedUploadsAreNamedInTheAddressAndOnlyTheRelaysFilesAreDeleted) {
  // Both names end in "ForUpload" like the relay's own temporary files, so deleting by that ending
  // alone would remove the user's files.
  const boost::filesystem::path zip = Write("MyForUpload.zip", "user's own archive");
  const boost::filesystem::path picture = Write("MyForUpload.png", "user's own picture");
  testing_support::LogCapture log;
  // The registration refuses the kind: no URL, no PUT. The thumbnail the
  // user named is uploaded and kept.
  std::string address = m_relay.HandleUpload("refused", "Mine", picture.string(), true, false, zip.string(), "");
  // "refused" becomes "refuse" because the last letter is dropped whatever the word. The failure
  // marker takes the place of the item URL, while the thumbnail part is filled independently.
  EXPECT_EQ(address, std::string(kShare) + "/upload/refuse/" + B64(KelvarnRelay::kUploadFailed) + "/" +
                         B64(Stored("thumbnails/MyForUpload.png")) + "/noNotes/" + B64("Mine"));
  EXPECT_TRUE(boost::filesystem::exists(zip));
  EXPECT_TRUE(boost::filesystem::exists(picture));
  EXPECT_TRUE(log.Contains("We won't delete something we didn't create"));

  // A URL that is not text, one the connection rules refuse (plain http
  // beyond loopback), an unreadable file and a PUT the store refuses all
  // fail the same way; a failed thumbnail is no thumbnail.
  for (const char* kind : {"typed", "plain"}) {
    EXPECT_THAT(m_relay.HandleUpload(kind, "Mine", "", false, false, zip.string(), ""),
                HasSubstr("/" + B64(KelvarnRelay::kUploadFailed) + "/"))
        << kind;
  }
  EXPECT_THAT(m_relay.HandleUpload("presentations", "Mine", "", false, false, (m_data / "gone").string(), ""),
              HasSubstr("/" + B64(KelvarnRelay::kUploadFailed) + "/"));
  // A project that cannot be read makes no archive worth sending or keeping.
  EXPECT_THAT(m_relay.HandleUpload("projects", "Gone", "", false, true, (m_data / "Gone.vqg").string(), ""),
              HasSubstr("/" + B64(KelvarnRelay::kUploadFailed) + "/"));
  EXPECT_FALSE(boost::filesystem::exists(Temporary("Gone_ForUpload.zip")));
  EXPECT_EQ(ReadBack("projects/Gone_ForUpload.zip"), "");
  // Two failures cover one PUT for the thumbnail and one for the item. With a count of one, the
  // thumbnail would use it up and the item would be stored.
  s_peer->Control("failall?times=2");
  EXPECT_EQ(m_relay.HandleUpload("presentations", "Mine", B64("png"), false, false, zip.string(), "n"),
            std::string(kShare) + "/upload/presentation/" + B64(KelvarnRelay::kUploadFailed) + "/noThumbnail/" +
                B64("n") + "/" + B64("Mine"));
  // The decoded thumbnail is removed even though its upload failed.
  EXPECT_FALSE(boost::filesystem::exists(Temporary("Mine_thumbnailForUpload.png")));
  EXPECT_EQ(ReadBack("presentations/MyForUpload.zip"), "");
}

// A store that takes the upload at 256 KiB/s would hold the host for a
// minute over 16 MiB; below the pace (here 1 s plus 8 MiB/s, past what
// the system's buffers take at once) the upload stops and is named failed.
TEST_F(KelvarnRelayTest, AnUploadTheStoreTakesTooSlowlyFailsInBoundedTime) {
  // The last two arguments are the pace: 1 s plus 8 MiB/s allows 16 MiB 1 + 16 / 8 = 3 s. The 6 s
  // limit below leaves room for slow machines, yet stays far under the 64 s a full transfer would
  // take.
  RestartService(3, false, 1 << 20, 1, 8 << 20);
  const boost::filesystem::path file = Write("Big.vqp", std::string(16 << 20, 'b'));
  testing_support::LogCapture log;
  const auto started = std::chrono::steady_clock::now();
  const std::string address = m_relay.HandleUpload("slow", "Big", "", false, false, file.string(), "");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(6));
  EXPECT_THAT(address, HasSubstr("/" + B64(KelvarnRelay::kUploadFailed) + "/"));
  EXPECT_TRUE(log.Contains("The upload to the data share failed: slower than 1 s plus 8192 KiB/s")) << log.Text();
  EXPECT_TRUE(boost::filesystem::exists(file));
}

TEST_F(KelvarnRelayTest, TheBrowsingAddressIsPersonalOnceSignedIn) {
  EXPECT_EQ(m_relay.KelvarnAddress(), kShare);
  testing_support::SignedInAccount account(Server().Base());
  ASSERT_TRUE(account.SignedIn());
  m_relay.SetRoomManager(&m_bar, &account.Get());
  EXPECT_EQ(m_relay.KelvarnAddress(), std::string(kShare) + "/explore/tok-SECRET-123/ad%40example.org/")
      << "each part escaped: an e-mail address may hold \"/\" or \"?\"";
  // The account is still signed in, so the scheme alone empties the address. The changed setting
  // takes effect without another SetRoomManager call.
  ConfigManager::SetStringVariable("dataShareBaseUrl", "http://share.velquor.test");
  EXPECT_EQ(m_relay.KelvarnAddress(), "") << "no token goes to an address in the clear";
}

TEST_F(KelvarnRelayTest, TheBarMovesOnEvery101stProgressReport) {
  for (int call = 1; call <= 202; ++call) {
    EXPECT_EQ(KelvarnRelayTestAccess::Progress(m_relay, 400, call), 0);
    // Reports 1 to 100 leave the list empty, 101 to 201 give one entry and 202 gives the second.
    EXPECT_EQ(m_bar.fractions.size(), call < 101 ? 0u : call < 202 ? 1u : 2u) << call;
  }
  // Compared for exact equality, so the relay's fraction must round to the same float as 101.0f /
  // 400, about 0.2525.
  EXPECT_THAT(m_bar.fractions, ElementsAre(101.0f / 400, 202.0f / 400));
  // Nothing to show before the size is known.
  for (int call = 1; call <= 101; ++call) KelvarnRelayTestAccess::Progress(m_relay, 0, 0);
  // These 101 reports bring the count to 303, where a third update would fall due. With a total of
  // zero it is skipped, which also avoids dividing by zero.
  EXPECT_EQ(m_bar.fractions.size(), 2u);
}

}  // namespace
