// The survey page over a whole Core, sending to a loopback stand-in of the
// classroom dashboard (classroom_fixture_server.py under /usr/bin/python3):
// the rated rows, the check that every statement is rated, the one request
// with its headers and compact document, the warning when the dashboard
// does not record it, and the secret kept out of the transport's trace.
#include "menustates/surveymenustate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <json/json.h>

#include "configsettings/configmanager.h"
#include "menustates/mainmenufixture.h"
#include "menustates/menustatemachine.h"
#include "menustates/surveyservices.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "online/authenticator/userauthenticator.h"
#include "online/connectionsettings.h"
#include "online/webservice.h"
#include "scene/hud.h"
#include "scene/hudpanel.h"
#include "support/jsonlines.h"
#include "support/logcapture.h"
#include "support/scriptserver.h"
#include "support/tempfolder.h"
#include "support/waituntil.h"
#include "vrselector/vrselector.h"

namespace survey_test {
namespace {

// Submits surveys from the page and checks what arrives at a local server process that the whole
// suite shares. The server logs each request to a file in a temporary folder, and a status file
// there sets its reply; both files are removed before each test. The submit action returns before
// the request is done, so tests wait for the log entry and for the web service to finish before
// they judge the result. Messages to the user are caught by a recording HUD panel, and accepted
// submits are counted by a callback.
const char* const kClassroomScript = VELQUOR_TESTS_SOURCE_DIR "/menustates/classroom_fixture_server.py";
constexpr const char* kSurveySecret = "sv-secret-4417";

// Every text the HUD puts into its panel.
class RecordingHudPanel : public HUDPanel {
 public:
  // The HUD takes ownership of the panel, so the texts go to a vector of the fixture, which the
  // tests can read directly.
  explicit RecordingHudPanel(std::vector<std::string>* texts) : m_texts(texts) {}
  bool HasElement(const std::string&) const override { return true; }
  bool IsVisible(const std::string&) const override { return false; }
  void SetVisible(const std::string&, bool) override {}
  void SetText(const std::string& name, const std::string& text, bool) override {
    // Other elements' texts are left out, so a test can compare the whole list with the messages
    // it expects.
    if (name == "HudText") m_texts->push_back(text);
  }
  void SetAnchor(const std::string&, Anchor, Unit, float) override {}
  glm::vec2 GetSizeInPoints() const override { return glm::vec2(400.0f, 300.0f); }
  void Layout(float, const LayoutContext&) override {}
  void Draw(const glm::mat4&) override {}

 private:
  std::vector<std::string>* m_texts;
};

// The classroom the device joined and the presentation shown, as the
// cloud classroom service and the presentation manager will answer.
class JoinedClassroom : public SurveyServices {
 public:
  std::string GetHardwareClassCode() const override { return "CLASS-7"; }
  std::string GetPresentationTitle() const override { return "Heart tour"; }
};
// The same device bound to the cloud headset service: the class is the
// signed-in administrator's.
class CloudBoundClassroom : public JoinedClassroom {
 public:
  // The class code is still inherited, so a test can show that the page passes over it once the
  // device is bound to the cloud.
  bool GetAutoBindCloud() const override { return true; }
};

// Folder and server live as long as the suite; settings, web service, HUD panel and page are set
// up anew for each test.
class SurveyGLTest : public main_menu_test::MainMenuFixture {
 protected:
  static void SetUpTestSuite() {
    MainMenuFixture::SetUpTestSuite();
    // The server writes into the folder, so the folder is made first and deleted last.
    s_folder = new testing_support::TempFolder();
    s_server = new testing_support::ScriptServer(kClassroomScript, s_folder->Path().string(), 1);
  }
  static void TearDownTestSuite() {
    delete s_server;
    delete s_folder;
    MainMenuFixture::TearDownTestSuite();
  }
  void SetUp() override {
    MainMenuFixture::SetUp();
    // The server reports one number, its port; without it there is no address to send to.
    ASSERT_EQ(s_server->Numbers().size(), 1u) << "the classroom stand-in did not start";
    // A leftover log would count as this test's requests, and a leftover status would change its
    // replies.
    boost::filesystem::remove(*s_folder / "requests.log");
    boost::filesystem::remove(*s_folder / "status");
    ConfigManager::SetStringVariable(SurveyServices::kDashboardSetting,
                                     "http://127.0.0.1:" + std::to_string(s_server->Numbers()[0]));
    ConfigManager::SetStringVariable(SurveyServices::kClientSecretSetting, kSurveySecret);
    WebUtils::ConnectionSettings settings(2, 10);
    // The trace is switched on so that the search for the secret in the log has something to look
    // through.
    settings.m_debugTrace = true;
    WebUtils::Service::GetInstance().Init(2, settings);
    core_->GetHUD()->SetPanel(std::make_unique<RecordingHudPanel>(&hudTexts_));
    menu_ = Machine().PushState<SurveyMenuState>();
    // Runs when a submit is accepted, so the count tells an accepted submit from one that was
    // stopped.
    menu_->SetSubmitCallback([this] { ++submitted_; });
    Frame();
  }
  void TearDown() override {
    // The service ends before the base class takes down the rest.
    WebUtils::Service::GetInstance().Free();
    MainMenuFixture::TearDown();
  }

  GUIElement& Questions() const { return *Element("Questions"); }
  RadioButton& Rating(size_t row) const {
    return *dynamic_cast<RadioButton*>(Questions().GetChild(row)->FindChild("RadioButton"));
  }
  // Ratings 1 to 5; 0 leaves the row unrated.
  void Rate(const std::vector<int>& ratings) {
    // Rating 5 selects index 4. A 0 does not clear a row: it keeps whatever rating it had.
    for (size_t row = 0; row < ratings.size(); ++row)
      if (ratings[row] > 0) Rating(row).Select(ratings[row] - 1);
  }
  static std::vector<Json::Value> Requests() {
    return testing_support::ReadJsonLines(s_folder->ReadFile("requests.log"));
  }
  // The one request the submit sent, once it arrived and its reply came
  // back.
  static Json::Value SentRequest() {
    // Waits twice: the log entry shows that the request arrived, and the finished service that its
    // reply was dealt with. Only then are the requests counted, so a second one sent along with it
    // would show up.
    EXPECT_TRUE(testing_support::WaitUntil([] { return !Requests().empty(); }, std::chrono::seconds(10),
                                           "the survey request"));
    EXPECT_TRUE(testing_support::WaitUntil([] { return WebUtils::Service::GetInstance().Finished(); },
                                           std::chrono::seconds(10), "the survey request's end"));
    const std::vector<Json::Value> requests = Requests();
    EXPECT_EQ(requests.size(), 1u);
    // With no request an empty value goes back, so the caller's field checks fail instead of
    // front() being called on an empty vector.
    return requests.empty() ? Json::Value() : requests.front();
  }

  static testing_support::TempFolder* s_folder;
  static testing_support::ScriptServer* s_server;
  SurveyMenuState* menu_ = nullptr;
  std::vector<std::string> hudTexts_;
  int submitted_ = 0;
};

testing_support::TempFolder* SurveyGLTest::s_folder = nullptr;
testing_support::ScriptServer* SurveyGLTest::s_server = nullptr;

// The top anchor sits on the row's "Question" child, not on the row itself. Gives -1 without one.
float SurveyTop(GUIElement& row) {
  for (const GUIAnchor& anchor : row.FindChild("Question")->GetAnchors())
    if (anchor.kind == kAnchorTop) return anchor.value;
  return -1.0f;
}

TEST_F(SurveyGLTest, EachStatementGetsARowOfFiveUnlabelledRatingsAndASecondCallAppends) {
  EXPECT_EQ(menu_->GetID(), IState::kSurveyState);
  menu_->SetQuestions({"S1", "S2", "S3"}, "How did it go?");
  EXPECT_EQ(LabelText(Element("PromptLabel")), "How did it go?");
  ASSERT_EQ(Questions().GetChildCount(), 3u);
  for (size_t row = 0; row < 3; ++row) {
    // Rows are 100 points apart from 200 down: 200, 300, 400.
    EXPECT_EQ(SurveyTop(*Questions().GetChild(row)), 200.0f + 100.0f * static_cast<float>(row));
    EXPECT_EQ(LabelText(Questions().GetChild(row)->FindChild("Label")), "S" + std::to_string(row + 1));
    EXPECT_EQ(Rating(row).GetAction(), "radio_button_" + std::to_string(row + 1));
    // -1 means that nothing is selected, which is how an unrated row starts.
    EXPECT_EQ(Rating(row).GetSelectedIndex(), -1);
    ASSERT_EQ(Rating(row).GetChildCount(), 5u);
    for (size_t option = 0; option < 5; ++option) {
      EXPECT_EQ(LabelText(Rating(row).GetChild(option)->FindChild("CheckBoxLabel")), "");
    }
  }
  menu_->SetQuestions({"T1", "T2"}, "And now?");
  EXPECT_EQ(LabelText(Element("PromptLabel")), "And now?");
  ASSERT_EQ(Questions().GetChildCount(), 5u) << "the first rows stay";
  EXPECT_EQ(LabelText(Questions().GetChild(2)->FindChild("Label")), "S3");
  EXPECT_EQ(LabelText(Questions().GetChild(3)->FindChild("Label")), "T1");
  // T2 is the second statement of its call: 200 + 100 * 1 = 300, the same top as S2.
  EXPECT_EQ(SurveyTop(*Questions().GetChild(4)), 300.0f) << "numbered from 1 in each call";

  testing_support::LogCapture log;
  // The ratings' own action is an unknown event to this page, so a click on a rating is not what
  // tells it the answer.
  Act("radio_button_1");
  EXPECT_THAT(log.Text(), testing::HasSubstr("Unknown event: radio_button_1"));
  EXPECT_THAT(log.Text(), testing::HasSubstr("sources/menustates/surveymenustate"));
}

TEST_F(SurveyGLTest, ARatedSurveyIsPostedOnceWithTheSecretAndTheCompactDocument) {
  menu_->SetQuestions({"S1", "S2", "S3"}, "How did it go?");
  Rate({5, 1, 3});
  testing_support::LogCapture log;
  Act("submit_action");
  EXPECT_EQ(submitted_, 1);
  const Json::Value request = SentRequest();
  EXPECT_EQ(request["method"].asString(), "POST");
  EXPECT_EQ(request["path"].asString(), "/recordSurveyResponse/");
  EXPECT_EQ(request["headers"]["vqr-client-secret"].asString(), kSurveySecret);
  EXPECT_EQ(request["headers"]["content-type"].asString(), "application/json");
  // Compared as text, not as parsed JSON, to fix the layout too: sorted keys, no spaces, ratings
  // as strings and a newline at the end. With no class joined and nothing presented, both names
  // are empty strings but still present.
  EXPECT_EQ(request["body"].asString(),
            "{\"classID\":\"\",\"narrationName\":\"\",\"responses\":{\"S1\":\"5\",\"S2\":\"1\",\"S3\":\"3\"}}\n");
  // Ends the service before the log is searched, so that the trace is complete.
  WebUtils::Service::GetInstance().Free();
  EXPECT_FALSE(log.Contains(kSurveySecret)) << "the transport's trace keeps the secret out: " << log.Text();
  EXPECT_FALSE(log.Contains("W: ")) << "a recorded survey warns of nothing: " << log.Text();
}

TEST_F(SurveyGLTest, AnUnratedStatementStopsTheSubmitWithAHudMessageUntilItIsRated) {
  menu_->SetQuestions({"S1", "S2", "S3"}, "How did it go?");
  Rate({5, 1, 0});
  Act("submit_action");
  // The exact list shows that the message came once and alone.
  EXPECT_EQ(hudTexts_, std::vector<std::string>{SurveyMenuState::kUnansweredMessage});
  EXPECT_TRUE(core_->GetHUD()->IsMessageShowing());
  EXPECT_EQ(submitted_, 0);
  // There is no event to wait for when nothing should be sent, so the test gives a stray request a
  // second to arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_TRUE(Requests().empty()) << "nothing is sent";
  // Brings the time to 2.2 s, just short of the 2.5 s; the 500 ms after it bring it to 2.7 s, when
  // the message must be gone.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_TRUE(core_->GetHUD()->IsMessageShowing()) << "for 2.5 seconds";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(core_->GetHUD()->IsMessageShowing());

  // Rates only the third row; the zeros leave the 5 and the 1 in place, and the same page can be
  // submitted again.
  Rate({0, 0, 2});
  Act("submit_action");
  EXPECT_EQ(submitted_, 1);
  EXPECT_THAT(SentRequest()["body"].asString(), testing::HasSubstr("\"S3\":\"2\""));
}

TEST_F(SurveyGLTest, TheDocumentCarriesTheClassTheTitleAndTheLaterRatingOfARepeatedStatement) {
  struct Case {
    std::vector<std::string> statements;
    std::vector<int> ratings;
    bool joined;
    std::string body;
  };
  // A survey without statements is still sent, but has no "responses" key. "Same" is rated 4 in
  // the first row and 1 in the third, and the later 1 is kept; "Other" comes first because keys
  // are sorted.
  const Case cases[] = {
      {{}, {}, false, "{\"classID\":\"\",\"narrationName\":\"\"}\n"},
      {{"Same", "Other", "Same"}, {4, 2, 1}, false,
       "{\"classID\":\"\",\"narrationName\":\"\",\"responses\":{\"Other\":\"2\",\"Same\":\"1\"}}\n"},
      {{"S1"}, {3}, true, "{\"classID\":\"CLASS-7\",\"narrationName\":\"Heart tour\",\"responses\":{\"S1\":\"3\"}}\n"},
  };
  // The page takes the services by pointer, so they are declared outside the loop that creates the
  // pages.
  JoinedClassroom classroom;
  CloudBoundClassroom cloud;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // SentRequest expects exactly one request in the log, so the former case's entry has to go.
    boost::filesystem::remove(*s_folder / "requests.log");
    // A new page for each case, because SetQuestions would append to the old rows. The new page
    // has no submit callback, and the request must go out without one.
    Machine().PopState();
    Frame();
    menu_ = Machine().PushState<SurveyMenuState>();
    Frame();
    if (c.joined) menu_->SetServices(&classroom);
    menu_->SetQuestions(c.statements, "Prompt");
    Rate(c.ratings);
    Act("submit_action");
    EXPECT_EQ(SentRequest()["body"].asString(), c.body);
  }

  boost::filesystem::remove(*s_folder / "requests.log");
  // The page of the last case stays, with S1 still rated, so changing the services is enough to
  // send a different class.
  menu_->SetServices(&cloud);
  Act("submit_action");
  Json::Value document;
  std::istringstream(SentRequest()["body"].asString()) >> document;
  EXPECT_EQ(document["classID"].asString(), core_->GetUserAuthenticator()->GetAdminID());
  // Shows that the hardware class code was not used, even if the administrator's ID is empty here.
  EXPECT_NE(document["classID"].asString(), "CLASS-7");

  // The engine's own answers: its VR selector binding to the cloud names the
  // signed-in administrator as the class.
  boost::filesystem::remove(*s_folder / "requests.log");
  core_->GetUserAuthenticator()->SetAdminID("admin-9");
  core_->GetVRSelector()->SetAutoBindSteamVR(true);
  // Null brings back the engine's own answers in place of the test's.
  menu_->SetServices(nullptr);
  Act("submit_action");
  std::istringstream(SentRequest()["body"].asString()) >> document;
  // Both engine settings are put back before the check, so they do not outlast this part of the
  // test.
  core_->GetVRSelector()->SetAutoBindSteamVR(false);
  core_->GetUserAuthenticator()->SetAdminID("");
  EXPECT_EQ(document["classID"].asString(), "admin-9");
}

TEST_F(SurveyGLTest, ADashboardThatDoesNotRecordTheSurveyLeavesOneWarningAndTheSurveyStillEnds) {
  s_folder->WriteFile("status", "500");
  menu_->SetQuestions({"S1"}, "How did it go?");
  Rate({4});
  testing_support::LogCapture log;
  Act("submit_action");
  // The callback has already run when Act returns, whatever the dashboard replies later.
  EXPECT_EQ(submitted_, 1);
  SentRequest();
  // The warning depends on the reply, so the test waits for the log text itself.
  EXPECT_TRUE(testing_support::WaitUntil([&] { return log.Contains("status 500"); }, std::chrono::seconds(10),
                                         "the warning"));
  // Ends the service before counting, so a second warning would already be in the log.
  WebUtils::Service::GetInstance().Free();
  size_t warnings = 0;
  for (const std::string& call : log.Calls()) warnings += call.find("not recorded") != std::string::npos ? 1 : 0;
  EXPECT_EQ(warnings, 1u) << log.Text();

  // Nobody listening: a transport error warns the same way.
  ConfigManager::SetStringVariable(SurveyServices::kDashboardSetting, "http://127.0.0.1:1");
  // The service was freed above and must be started again before another request, this time
  // without the trace.
  WebUtils::Service::GetInstance().Init(2, WebUtils::ConnectionSettings(2, 10));
  testing_support::LogCapture refused;
  // The same page still holds its rating of 4, so it passes the check and is submitted a second
  // time.
  Act("submit_action");
  EXPECT_EQ(submitted_, 2);
  EXPECT_TRUE(testing_support::WaitUntil([&] { return refused.Contains("not recorded"); },
                                         std::chrono::seconds(10), "the warning of a refused connection"));
}

}  // namespace
}  // namespace survey_test
