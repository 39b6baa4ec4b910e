// The voice command log: the scrambled, owner-only file a run leaves, what
// the next start posts and when the server's answer deletes it.
#include "sphinxvoicecontroller/voicecommandlog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/value.h>
#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <fstream>
#include <sstream>

#include "nqframework/nqfilesystem/keystreamscrambler.h"
#include "online/httpsfixture.h"
#include "online/urltext.h"
#include "online/webservice.h"
#include "online/webservicetestutil.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/userfolders.h"
#include "support/waituntil.h"
#include "taskmanager/taskmanager.h"

namespace {

using VoiceCmd::VoiceCommandLog;

// Drives VoiceCommandLog against real files and a fixture web server, inside redirected user
// folders. StoreLog plants a file as if an earlier run had left it, a log object is then opened,
// fed and closed, and FileBytes with Unscrambled shows what is on disk afterwards. Uploads finish
// at a time of their own, so the tests poll for the result before they look at the file or the
// server. The helpers and the log options share this one key, because text scrambled with a
// different key would not read back.
constexpr const char* kVoiceKey = "Test13Letters";

// Binary mode keeps the bytes as stored. A missing file gives an empty string instead of an error,
// so only a comparison with expected content reveals it.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The same ScrambleBuffer call scrambles and restores, in place and without changing the length.
// Taking the bytes by value leaves the caller's copy scrambled.
std::string Unscrambled(std::string bytes) {
  NQ::ScrambleBuffer(bytes.data(), bytes.size(), kVoiceKey);
  return bytes;
}

// Writes past VoiceCommandLog, so a test can plant content the class would not write itself. The
// folder is created first because an ofstream does not create one, and the temporary stream has
// closed the file by the end of its statement.
void StoreLog(std::string text) {
  NQ::ScrambleBuffer(text.data(), text.size(), kVoiceKey);
  boost::filesystem::create_directories(boost::filesystem::path(VoiceCommandLog::LogPath()).parent_path());
  std::ofstream(VoiceCommandLog::LogPath(), std::ios::binary) << text;
}

// What Python's json module makes of `text`: the members in order, each
// with its sentences.
std::string ReadByPython(const std::string& text, const boost::filesystem::path& folder) {
  const boost::filesystem::path file = folder / "voicelog.json";
  std::ofstream(file.string(), std::ios::binary) << text;
  // A second JSON reader checks the text independently: {"A":["x"],"B":["y","z"]} prints as
  // A=x;B=y|z with a newline from print.
  return testing_support::Python3Output(
      "import json,sys; d=json.load(open(sys.argv[1])); print(\";\".join(k+\"=\"+\"|\".join(v) for k,v in d.items()))",
      file.string());
}

class VoiceCommandLogTest : public testing_support::FixtureServerTest {
 protected:
  // Waits for outstanding tasks while the redirected folders and the log capture still exist,
  // since members are destroyed only after TearDown.
  void TearDown() override {
    FixtureServerTest::TearDown();
    TaskManager::GetInstance().WaitForAll();
  }
  static VoiceCommandLog::Options Uploading(bool upload) { return {Server().Base(), kVoiceKey, upload}; }
  // Everything the fixture server holds so far. Tests compare with a count taken beforehand, as
  // earlier tests may have posted logs too.
  static Json::Value Received() {
    const auto done = testing_support::RunRequest(testing_support::MakeRequest(
        WebUtils::UrlRequest::kGet, JoinUrl(Server().Base(), "serverApp", "voiceLogs")));
    return done->response->GetJson();
  }
  // Asks the web service as a whole, because the log gives these tests no handle on its own
  // upload.
  static bool UploadsSettled() {
    return testing_support::WaitUntil([] { return WebUtils::Service::GetInstance().Finished(); },
                                      std::chrono::seconds(10), "the upload");
  }

  testing_support::RedirectedUserFolders m_folders;
  testing_support::LogCapture m_log;
};

// Compared byte for byte, so indentation and the final newline count. The members stand in
// alphabetical order because JsonCpp keeps object keys sorted, whatever order the sentences were
// added in.
const char* const kOneOfEach =
    "{\n   \"InvalidVoiceCommands\" : [ \"xyzzy\" ],\n   \"ValidVoiceCommands\" : [ \"toggle the key frames\" ]\n}\n";

TEST_F(VoiceCommandLogTest, ARunLeavesItsSentencesScrambledOwnerOnlyAsStyledJson) {
  {
    VoiceCommandLog log(Uploading(true));
    log.Open();
    // Opening alone must not create the file; it appears once there are sentences to write.
    EXPECT_FALSE(boost::filesystem::exists(VoiceCommandLog::LogPath()));
    log.AddValid("toggle the key frames");
    log.AddInvalid("xyzzy");
    log.Close();
  }
  const std::string bytes = FileBytes(VoiceCommandLog::LogPath());
  ASSERT_EQ(bytes.size(), std::string(kOneOfEach).size()) << "no header, no length";
  EXPECT_NE(bytes, kOneOfEach);
  const std::string text = Unscrambled(bytes);
  EXPECT_EQ(text, kOneOfEach);
  EXPECT_EQ(ReadByPython(text, m_folders.Root()),
            "InvalidVoiceCommands=xyzzy;ValidVoiceCommands=toggle the key frames\n");
  struct stat info {};
  ASSERT_EQ(::stat(VoiceCommandLog::LogPath().c_str(), &info), 0);
  // The mask drops the file type bits. 0600 lets the owner read and write and gives group and
  // others nothing, where a plain ofstream under a umask of 022 would leave 0644.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_THAT(VoiceCommandLog::LogPath(), testing::EndsWith("whisperTranscriptions/VoiceCommands.log"));
  // rfind with position 0 can match only at the start, which makes this a prefix check.
  EXPECT_EQ(VoiceCommandLog::LogPath().rfind(m_folders.Root().string(), 0), 0u) << "in the user's own folders";
}

TEST_F(VoiceCommandLogTest, TheServersAcceptanceDeletesTheFileItsRefusalKeepsItByteForByte) {
  const size_t before = Received().size();
  StoreLog(kOneOfEach);
  {
    VoiceCommandLog log(Uploading(true));
    log.Open();
    // The log is closed only after the deletion has been seen, so the check after Close shows that
    // closing without new sentences does not bring the file back.
    ASSERT_TRUE(testing_support::WaitUntil([] { return !boost::filesystem::exists(VoiceCommandLog::LogPath()); },
                                           std::chrono::seconds(10), "the accepted log deleted"));
    log.Close();
    EXPECT_FALSE(boost::filesystem::exists(VoiceCommandLog::LogPath())) << "nothing new to write";
  }
  const Json::Value received = Received();
  ASSERT_EQ(received.size(), before + 1);
  EXPECT_EQ(received[received.size() - 1].asString(), kOneOfEach) << "the body is the plain JSON";

  // Compact JSON, while the log itself writes the styled form: even a rewrite with the same
  // sentences would change the bytes and fail the comparisons below.
  const std::string refused = "{\"ValidVoiceCommands\":[\"rejected by the server\"]}";
  StoreLog(refused);
  const std::string stored = FileBytes(VoiceCommandLog::LogPath());
  {
    VoiceCommandLog log(Uploading(true));
    log.Open();
    ASSERT_TRUE(UploadsSettled());
  }
  EXPECT_EQ(FileBytes(VoiceCommandLog::LogPath()), stored);
  {
    // Here the request ends without any answer, which must keep the file just as a refusal does.
    VoiceCommandLog log({"https://127.0.0.1:9", kVoiceKey, true});
    log.Open();
    ASSERT_TRUE(UploadsSettled());
  }
  EXPECT_EQ(FileBytes(VoiceCommandLog::LogPath()), stored) << "no server";
}

TEST_F(VoiceCommandLogTest, OnlyALogWithSentencesIsSentAndOnlyWhenUploadingIsOn) {
  const size_t before = Received().size();
  // Readable, but with both lists empty, so there is nothing to post. The sentence added in this
  // run is still saved.
  StoreLog("{\"InvalidVoiceCommands\":[],\"ValidVoiceCommands\":[]}");
  {
    VoiceCommandLog log(Uploading(true));
    log.Open();
    log.AddValid("reset the room");
    log.Close();
  }
  // The empty list read from the file is written back as an empty list; compare the unusable files
  // below, where the unused member is absent.
  EXPECT_EQ(Unscrambled(FileBytes(VoiceCommandLog::LogPath())),
            "{\n   \"InvalidVoiceCommands\" : [],\n   \"ValidVoiceCommands\" : [ \"reset the room\" ]\n}\n");
  {
    // With uploading off the stored sentences stay in the file, and the new one joins them on
    // Close.
    VoiceCommandLog log(Uploading(false));
    log.Open();
    log.AddInvalid("again");
    log.Close();
  }
  EXPECT_EQ(Received().size(), before);
  EXPECT_EQ(Unscrambled(FileBytes(VoiceCommandLog::LogPath())),
            "{\n   \"InvalidVoiceCommands\" : [ \"again\" ],\n   \"ValidVoiceCommands\" : [ \"reset the room\" ]\n}\n")
      << "old and new together";
}

TEST_F(VoiceCommandLogTest, AnUnusableFileIsWarnedAboutAndReplacedByThisRunsSentences) {
  // Three ways to fail: broken syntax, valid JSON whose root is no object, and an object whose
  // member is no list.
  const char* const unusable[] = {"{not json", "[\"a list\"]", "{\"ValidVoiceCommands\":\"not a list\"}"};
  for (const char* text : unusable) {
    StoreLog(text);
    {
      VoiceCommandLog log(Uploading(false));
      log.Open();
      log.AddInvalid("xyzzy");
      log.Close();
    }
    EXPECT_EQ(Unscrambled(FileBytes(VoiceCommandLog::LogPath())), "{\n   \"InvalidVoiceCommands\" : [ \"xyzzy\" ]\n}\n")
        << text;
  }
  EXPECT_TRUE(m_log.Contains("Failed to parse log file")) << m_log.Text();
  EXPECT_TRUE(m_log.Contains("Any existing log data has been lost"));
}

TEST_F(VoiceCommandLogTest, ARunWithoutSentencesAndWithoutAFileWritesNothing) {
  {
    VoiceCommandLog log(Uploading(true));
    log.Open();
    log.Save(true);
    log.Close();
  }
  // Lets pending tasks finish first, so that a file written late would still be noticed.
  TaskManager::GetInstance().WaitForAll();
  EXPECT_FALSE(boost::filesystem::exists(VoiceCommandLog::LogPath()));
}

}  // namespace
