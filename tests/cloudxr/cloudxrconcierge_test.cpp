#include "cloudxr/cloudxrconcierge.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "cloudxr/dashboardreplies.h"
#include "cloudxr/machineidentity.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/imagefixtures.h"
#include "ipc/channel/remotecommand.h"
#include "ipc/remotecommandfactory.h"
#include "ipc/settvslidecommand.h"
#include "misc/base64.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "online/urltext.h"
#include "online/webservicetestutil.h"
#include "support/faultstorage.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "support/waituntil.h"
#include "taskmanager/taskmanager.h"

namespace {

using testing_support::WaitUntil;

// The commands a pull made, in order, as (type, argument).
struct CommandLog {
  std::mutex lock;
  std::vector<std::pair<int32_t, std::string>> made;
  // While set, commands do not finish.
  std::atomic<bool> hold{false};
};

class StandInCommand : public RemoteCommand {
 public:
  StandInCommand(int32_t type, std::shared_ptr<CommandLog> log) : RemoteCommand(nullptr), m_type(type), m_log(std::move(log)) {}
  void Execute(const char* data, size_t count) override {
    std::lock_guard<std::mutex> lock(m_log->lock);
    m_log->made.emplace_back(m_type, ArgumentText(data, count));
    if (!m_log->hold) FinishWith("done");
  }

 private:
  int32_t m_type;
  std::shared_ptr<CommandLog> m_log;
};

TEST(DashboardReplies, ClassesAndCommandsArriveWhole) {
  using DashboardReplies::EnrolledClasses;
  EXPECT_EQ(EnrolledClasses(R"([{"ClassID":"c1","ClassName":"Biology"},{"ClassID":"c2","ClassName":"Physics"}])"),
            (std::vector<std::string>{"c1:Biology", "c2:Physics"}));
  EXPECT_EQ(EnrolledClasses(R"([{"ClassID":"c3","ClassName":"Bio, Chem: {\"2\"}"}])"),
            (std::vector<std::string>{"c3:Bio, Chem: {\"2\"}"}));
  EXPECT_EQ(EnrolledClasses(R"([{"ClassName":"Orphan"}])"), (std::vector<std::string>{":Orphan"}));
  EXPECT_TRUE(EnrolledClasses("not json").empty());
  EXPECT_TRUE(EnrolledClasses(R"({"ClassID":"c1"})").empty());

  using DashboardReplies::CommandTexts;
  EXPECT_EQ(CommandTexts(R"(["-w Hello, \"world\"\n", "-l Brain"])"),
            (std::vector<std::string>{"-w Hello, \"world\"\n", "-l Brain"}));
  EXPECT_TRUE(CommandTexts("[]").empty());
  EXPECT_TRUE(CommandTexts(R"([""])").empty());
  EXPECT_TRUE(CommandTexts("garbage").empty());
  // A reply nested deeper than the parser goes is no reply, not the end of the engine.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_TRUE(EnrolledClasses(deep).empty());
  EXPECT_TRUE(CommandTexts(deep).empty());

  struct Case {
    const char* text;
    int32_t type;  // -1: skipped
    const char* argument;
  };
  const Case cases[] = {{"-l Brain", 0, "Brain"}, {"-p Lesson one", 5, "Lesson one"}, {"-m abc123", 6, "abc123"},
                        {"-t", 7, "-t"},         {"-w Hi", 8, "Hi"},                {"-s 3", 14, "3"},
                        {"-x y", -1, ""},        {"-ll Brain", -1, ""},             {"", -1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = DashboardReplies::ParseCommand(c.text);
    ASSERT_EQ(parsed.has_value(), c.type >= 0);
    if (!parsed) continue;
    EXPECT_EQ(parsed->type, c.type);
    EXPECT_EQ(parsed->argument, c.argument);
  }
}

class CloudXRConciergeTest : public testing_support::FixtureServerTest {
 protected:
  void SetUp() override {
    FixtureServerTest::SetUp();
    ConfigManager::SetStringVariable(CloudXRConcierge::kCloudBaseSetting, Server().Base());
    ConfigManager::SetStringVariable(CloudXRConcierge::kConciergeBaseSetting, Server().Base());
    ConfigManager::SetStringVariable("classroomClientSecret", "731");
    m_core = std::make_unique<Core>();
    m_core->SetMachineFingerprint("fp-1");
    m_concierge = std::make_unique<CloudXRConcierge>(m_core.get(), [log = m_commands](int32_t type) {
      return std::make_shared<StandInCommand>(type, log);
    });
  }
  void TearDown() override {
    m_concierge.reset();
    m_core.reset();
    FixtureServerTest::TearDown();
  }

  void Script(const std::string& route, const std::string& reply) {
    WebUtils::UrlRequest request =
        testing_support::MakeRequest(WebUtils::UrlRequest::kPost, Server().Base() + "/classroom/script/" + route);
    request.SetData(reply);
    testing_support::RunRequest(request);
  }
  Json::Value Get(const std::string& path) {
    const auto completion =
        testing_support::RunRequest(testing_support::MakeRequest(WebUtils::UrlRequest::kGet, Server().Base() + path));
    return completion->response ? completion->response->GetJson() : Json::Value();
  }
  Json::Value Posted(const std::string& route) { return Get("/classroom/posted/" + route); }
  int RequestsTo(const std::string& path) {
    int count = 0;
    for (const Json::Value& request : Get("/serverApp/requests")) count += request["path"].asString() == path;
    return count;
  }
  // Pulls for `identifier` and waits until the pull and its commands are done.
  void Pull(const std::string& identifier) {
    m_concierge->PullCommands(identifier);
    EXPECT_TRUE(WaitUntil([&] { return !m_concierge->IsPulling(); }, std::chrono::seconds(10), "the pull"));
  }
  std::vector<std::pair<int32_t, std::string>> Made() {
    std::lock_guard<std::mutex> lock(m_commands->lock);
    return m_commands->made;
  }
  // The dashboard's "-s" with `argument`, run to its end: its replies.
  std::vector<std::string> RunSlide(const std::string& argument) {
    std::shared_ptr<RemoteCommand> command =
        CreateRemoteCommand(static_cast<int32_t>(RemoteCommandType::SetTVSlide), m_core.get());
    const std::string text = argument + '\0';
    RunRemoteCommand(*command, text.data(), text.size());
    std::vector<std::string> replies;
    EXPECT_TRUE(WaitUntil([&] {
      TaskManager::GetInstance().Update();
      while (command->HasReply()) replies.push_back(command->PopReply());
      return command->IsFinished();
    }, std::chrono::seconds(10), "the slide command"));
    return replies;
  }
  // The cloud's answer for a slide of `bytes` named `name`.
  static std::string SlideReply(const std::string& bytes, const std::string& name) {
    Json::Value document(Json::objectValue);
    document["data"] = Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                    static_cast<unsigned int>(bytes.size()));
    document["fileName"] = name;
    return Json::writeString(Json::StreamWriterBuilder(), document);
  }
  // A 3 x 2 PNG.
  static std::string SlidePicture() {
    testing_support::TempFolder folder;
    const std::string png = (folder.Path() / "slide.png").string();
    voxel_fixtures::WritePNG(png, 3, 2, 0, 8, {{10, 20, 30}, {40, 50, 60}});
    std::ifstream in(png, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  testing_support::RedirectedUserFolders m_folders;
  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  std::shared_ptr<CommandLog> m_commands = std::make_shared<CommandLog>();
  std::unique_ptr<Core> m_core;
  std::unique_ptr<CloudXRConcierge> m_concierge;
};

TEST_F(CloudXRConciergeTest, EnrolledClassesAndJoining) {
  Script("getHardEnrollment", R"([{"ClassID":"c1","ClassName":"Biology"},{"ClassID":"c2","ClassName":"Physics"}])");
  EXPECT_EQ(m_concierge->GetEnrolledClasses(), (std::vector<std::string>{"c1:Biology", "c2:Physics"}));
  const Json::Value enrolment = Posted("getHardEnrollment");
  ASSERT_FALSE(enrolment.empty());
  EXPECT_EQ(enrolment[enrolment.size() - 1]["query"].asString(),
            "region=us-east-2&address=" + m_concierge->GetMacAddress() + "&name=" +
                WebUtils::EscapedUrl(MachineIdentity::ComputerName()));
  Script("getHardEnrollment", R"([{"ClassID":"c3","ClassName":"Bio, Chem"}])");
  EXPECT_EQ(m_concierge->GetEnrolledClasses(), (std::vector<std::string>{"c3:Bio, Chem"}));

  struct Join {
    const char* classId;
    bool joins;
  };
  // c1: true, c2: 1, c3: false, c4: "yes", c5: no "success", c9: not JSON.
  const Join joins[] = {{"c1", true}, {"c3", false}, {"c2", true}, {"c4", false}, {"c5", false}, {"c9", false}};
  for (const Join& join : joins) {
    SCOPED_TRACE(join.classId);
    EXPECT_EQ(m_concierge->JoinClass(join.classId), join.joins);
    EXPECT_EQ(m_concierge->GetHasJoinedClass(), join.joins);
    EXPECT_EQ(m_concierge->GetHardwareClassCode(), join.joins ? join.classId : "");
  }
  const Json::Value posted = Posted("updateHardClassItem");
  Json::Value body;
  std::istringstream text(posted[0]["body"].asString());
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &body, nullptr));
  EXPECT_EQ(body["region"].asString(), "us-east-2");
  EXPECT_EQ(body["classID"].asString(), "c1");
  EXPECT_EQ(body["address"].asString(), m_concierge->GetMacAddress());
}

TEST_F(CloudXRConciergeTest, PulledCommandsRunInOrderThroughTheFactory) {
  Script("pullCommands", R"(["-w Hello world","-x y","-l Brain"])");
  m_concierge->PullCommands();  // not joined, no identifier: nothing goes out
  EXPECT_FALSE(m_concierge->IsPulling());
  Pull("machine-1");
  using Made = std::vector<std::pair<int32_t, std::string>>;
  EXPECT_EQ(this->Made(), (Made{{8, "Hello world"}, {0, "Brain"}}));
  const Json::Value pulls = Posted("pullCommands");
  EXPECT_EQ(pulls[pulls.size() - 1]["query"].asString(), "identifier=machine-1");
  EXPECT_TRUE(m_log.Contains("Dashboard command executed: done"));

  for (const char* nothing : {"[]", "[\"\"]", "{}"}) {
    Script("pullCommands", nothing);
    Pull("machine-1");
  }
  EXPECT_EQ(this->Made().size(), 2u);
  Pull("machine 1&region=x");
  const Json::Value escaped = Posted("pullCommands");
  EXPECT_EQ(escaped[escaped.size() - 1]["query"].asString(), "identifier=machine%201%26region%3Dx")
      << "the host's identifier stays one value";

  // While a command runs no further pull goes out.
  m_commands->hold = true;
  Script("pullCommands", R"(["-t"])");
  const Json::ArrayIndex before = Posted("pullCommands").size();
  m_concierge->PullCommands("machine-1");
  EXPECT_TRUE(WaitUntil([&] { return this->Made().size() == 3u; }, std::chrono::seconds(10), "the held command"));
  m_concierge->PullCommands("machine-1");
  EXPECT_EQ(Posted("pullCommands").size(), before + 1);
  EXPECT_TRUE(m_concierge->IsPulling());
  // Going away ends the wait for the held command.
}

// The dashboard's "-s": the slide comes from the cloud and is kept in the
// slides folder under the name the cloud gives, cut to its last part. An
// engine without a window has no TV to show it on, and says so last.
TEST_F(CloudXRConciergeTest, ADashboardSlideIsFetchedAndStoredInsideTheSlidesFolder) {
  ConfigManager::SetStringVariable("slideClientSecret", "586");
  const std::string picture = SlidePicture();

  Script("getSlide", SlideReply(picture, "../../red.png"));
  using Replies = std::vector<std::string>;
  // The peer keeps what every test of the run posted.
  const Json::ArrayIndex before = Posted("getSlide").size();
  EXPECT_EQ(RunSlide("admin7/red.png\tmore"), Replies{"There is no room TV to show the slide on."});
  EXPECT_EQ(Posted("getSlide")[before]["query"].asString(), "adminID=admin7&fileName=red.png");
  // The caller's text cannot add fields of its own.
  EXPECT_EQ(RunSlide("ad min&x=1/red.png"), Replies{"There is no room TV to show the slide on."});
  EXPECT_EQ(Posted("getSlide")[before + 1]["query"].asString(), "adminID=ad%20min%26x%3D1&fileName=red.png");
  EXPECT_TRUE(NQ::FileSystem::IsFile(std::string(SetTVSlideCommand::kSlidesFolder) + "/red.png",
                                     NQ::Location::UserPictures));
  EXPECT_FALSE(NQ::FileSystem::IsFile("red.png", NQ::Location::UserPictures)) << "kept inside the slides folder";

  const std::pair<std::string, const char*> failures[] = {
      {SlideReply("not a picture", "notes.png"), "Could not read file."},
      {SlideReply(picture, ".."), "Could not open file."},
      {R"({"fileName":"red.png"})", "Could not open file."},
      {"[]", "Could not open file."}};
  for (const auto& [script, answer] : failures) {
    Script("getSlide", script);
    EXPECT_EQ(RunSlide("admin7/red.png"), Replies{answer}) << script;
  }
}

// A slide the disk cannot take is not shown, and the slide stored under its
// name before stays whole.
TEST_F(CloudXRConciergeTest, ASlideTheDiskCannotTakeLeavesTheEarlierOne) {
  const std::string picture = SlidePicture();
  Script("getSlide", SlideReply(picture, "red.png"));
  ASSERT_EQ(RunSlide("admin7/red.png"), std::vector<std::string>{"There is no room TV to show the slide on."});
  const boost::filesystem::path stored =
      NQ::FileSystem::GetAbsolutePath(std::string(SetTVSlideCommand::kSlidesFolder) + "/red.png",
                                      NQ::Location::UserPictures);
  Script("getSlide", SlideReply(picture + picture, "red.png"));
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    EXPECT_EQ(RunSlide("admin7/red.png"), std::vector<std::string>{"Could not open file."});
  }
  EXPECT_TRUE(m_log.Contains("The slide " + stored.string() + " could not be stored: " + std::strerror(ENOSPC)))
      << m_log.Text();
  std::ifstream in(stored.string(), std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), picture);
  EXPECT_EQ(std::distance(boost::filesystem::directory_iterator(stored.parent_path()), {}), 1);
}

TEST_F(CloudXRConciergeTest, ReportsGoToTheirAddressesWithTheirBodies) {
  m_concierge->ReportServerStatus(7);
  m_concierge->ReportServerStatus(0);
  m_concierge->ReportFingerprint();
  EXPECT_TRUE(WaitUntil([&] { return RequestsTo("/serverApp/acceptServerStatus/Stale/") == 1; },
                        std::chrono::seconds(10), "the stale status"));
  EXPECT_TRUE(WaitUntil([&] { return RequestsTo("/serverApp/acceptServerStatus/Launching/") == 1; },
                        std::chrono::seconds(10), "the launching status"));
  EXPECT_TRUE(WaitUntil([&] { return RequestsTo("/serverApp/acceptMacAddress/fp-1/") == 1; },
                        std::chrono::seconds(10), "the fingerprint"));

  // Without an identifier and a class nothing is sent.
  m_concierge->ReportPresentationStatus("", "", 1, "Unsent", 0.0f, 0.0f, "", 0);
  m_concierge->SetHardwareClassUser("u1", "Ada");
  m_concierge->ReportPresentationStatus("id-1", "", 9, "Cells", 1.5f, 10.25f, "Brain", 1);
  ASSERT_TRUE(WaitUntil([&] { return Posted("cacheNarrationStatus").size() == 1; }, std::chrono::seconds(10),
                        "the presentation status"));
  EXPECT_EQ(Posted("cacheNarrationStatus")[0]["body"].asString(),
            "{\"classCode\":\"\",\"fingerprint\":\"fp-1\",\"identifier\":\"id-1\",\"narrationDuration\":10.25,"
            "\"narrationName\":\"Cells\",\"narrationPlaybackPosition\":1.5,\"narrationStatus\":\"\","
            "\"projectOpen\":\"Brain\",\"userID\":\"u1\",\"userName\":\"Ada\",\"vqrStatus\":\"Connected\"}\n");
}

TEST_F(CloudXRConciergeTest, KeysAndMessagesAreLoggedWithoutSecrets) {
  m_concierge->SetKey("");
  EXPECT_FALSE(m_log.Contains("reset key"));
  m_concierge->SetKey("key-SECRET");
  EXPECT_EQ(m_concierge->GetKey(), "key-SECRET");
  m_concierge->SetKey("");
  EXPECT_TRUE(m_log.Contains("reset key"));
  EXPECT_FALSE(m_log.Contains("key-SECRET"));
  m_concierge->SetErrorMessage("No HMD detected");
  EXPECT_TRUE(m_log.Contains("setting error message - No HMD detected"));
  EXPECT_EQ(m_concierge->GetErrorMessage(), "No HMD detected");
  EXPECT_EQ(CloudXRConcierge::GetDashboardAddress(), Server().Base());
  EXPECT_EQ(m_concierge->GetFingerprint(), "fp-1");
}

// Run inside a network namespace by run_with_tap.sh, which makes a tap
// interface with the address below; elsewhere the machine's own interfaces
// decide, so the test is skipped.
TEST(MachineIdentityNamespace, TheFirstInterfacesAddressNamesTheMachine) {
  const char* expected = std::getenv("VELQUOR_EXPECTED_MAC");
  if (expected == nullptr) GTEST_SKIP() << "only inside the namespace of run_with_tap.sh";
  EXPECT_EQ(MachineIdentity::ReadMacAddress(), expected);
  EXPECT_EQ(CloudXRConcierge(nullptr).GetMacAddress(), expected);
}

}  // namespace
