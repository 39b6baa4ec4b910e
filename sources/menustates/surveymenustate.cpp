/*
 * Shows a list of statements to rate and posts the ratings as JSON to the classroom dashboard.
 * LoadGUI must run before SetQuestions, which fills the loaded tree with clones of a template. The
 * submit action passes through the dispatcher in OnEvent to Submit, which refuses until each
 * question is rated, then builds the document, hands over the request and runs the submit
 * callback. The dashboard's answer leads to nothing more than a log warning.
 */
#include "menustates/surveymenustate.h"

#include <utility>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <json/json.h>

#include "core.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "online/authenticator/userauthenticator.h"
#include "online/urlrequest.h"
#include "online/urlresponse.h"
#include "online/urltext.h"
#include "online/webservice.h"
#include "scene/hud.h"

namespace {

// The receiver names its file so in an unknown-event report.
constexpr const char* kSurveySourceFile = "sources/menustates/surveymenustate";
constexpr const char* kSurveyPath = "recordSurveyResponse";
constexpr float kSurveyFirstTop = 200.0f;
constexpr float kSurveyRowPitch = 100.0f;

// Null when the row has no such child or it is of another type; AllRated relies on this.
RadioButton* SurveyRating(GUIElement& question) {
  return dynamic_cast<RadioButton*>(question.FindChild("RadioButton"));
}

// Reads the statement back from the label, so the row itself is the only record of its question.
std::string SurveyStatement(GUIElement& question) {
  const auto* label = dynamic_cast<const Label*>(question.FindChild("Label"));
  return label != nullptr ? label->GetText() : std::string();
}

// Compact, one line feed at the end, members in byte order of their names.
std::string SurveyBody(const Json::Value& document) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, document) + "\n";
}

void WarnUnrecordedSurvey(const WebUtils::UrlResponsePtr& response) {
  // A missing response reads as status 0. Success needs both a completed transfer and a 2xx
  // status, so a delivered 404 is warned about too.
  const long status = response != nullptr ? response->GetStatusCode() : 0;
  const bool delivered = response != nullptr && response->IsSucceeded();
  if (delivered && status >= 200 && status <= 299) return;
  LOG_WARNING("The survey answers were not recorded by the classroom dashboard (status %ld)", status);
}

}  // namespace

// The question template is loaded once here and cloned for each row.
SurveyMenuState::SurveyMenuState(MenuStateMachine* machine)
    : IState(machine),
      m_questionTemplate(GUILoader::GetInstance().LoadDOC("SurveyQuestionTemplate.xml")),
      m_engineServices(machine) {}

SurveyMenuState::~SurveyMenuState() = default;

void SurveyMenuState::SetServices(SurveyServices* services) {
  // Null goes back to the engine's own services, so m_services can be used without a test. The
  // pointer given is kept and must stay valid while this state uses it.
  m_services = services != nullptr ? services : &m_engineServices;
}

GUIElement* SurveyMenuState::Find(const std::string& name) const {
  // Null before the menu is loaded as well as for an unknown name, so callers need a single test.
  return GetGUIRoot() != nullptr ? GetGUIRoot()->FindChild(name) : nullptr;
}

void SurveyMenuState::LoadGUI() {
  if (NQ::EventManager* events = GetEventManager()) events->Subscribe<Event>(this, NQ::kAllEventCategories);
  SetGUIRoot(GUILoader::GetInstance().LoadDOC("SurveyMenu.xml"));
  m_actions.Set("submit_action", [this](const Event&) { Submit(); });
}

void SurveyMenuState::OnEvent(const Event& event) { m_actions.Dispatch(event, kSurveySourceFile, __LINE__); }

void SurveyMenuState::SetQuestions(const std::vector<std::string>& statements, const std::string& prompt) {
  if (GetGUIRoot() == nullptr) return;
  if (auto* label = dynamic_cast<Label*>(Find("PromptLabel"))) label->SetText(prompt);
  GUIElement* questions = Find("Questions");
  if (questions != nullptr && m_questionTemplate != nullptr) {
    // Rows are added to those already there and numbered from 1, so call this once per loaded
    // tree.
    for (size_t i = 0; i < statements.size(); ++i) questions->AddChild(MakeQuestion(statements[i], i + 1));
  }
  if (NQ::EventManager* events = GetEventManager()) {
    // Comes after the rows are added, so that their radio buttons are in the tree when it
    // registers its listeners.
    GetGUIRoot()->RegisterListeners(events, MenuStateMachine::kMenuEventMask);
  }
}

std::unique_ptr<GUIElement> SurveyMenuState::MakeQuestion(const std::string& statement, size_t number) const {
  std::unique_ptr<GUIElement> question = m_questionTemplate->Clone();
  if (GUIElement* box = question->FindChild("Question")) {
    // Row 1 lies 200 points from the top and row 3 at 200 + 100 * 2 = 400; `number` must be at
    // least 1, as the subtraction is unsigned.
    box->SetAnchor(kAnchorTop, kUnitPoints, kSurveyFirstTop + kSurveyRowPitch * static_cast<float>(number - 1));
  }
  if (auto* label = dynamic_cast<Label*>(question->FindChild("Label"))) label->SetText(statement);
  if (RadioButton* rating = SurveyRating(*question)) {
    // Named first, so that the options built next carry the name too.
    rating->SetAction("radio_button_" + std::to_string(number));
    rating->Build(glm::ivec2(1, kRatingCount), -1, std::vector<std::string>(kRatingCount), glm::vec4(-1.0f));
  }
  return question;
}

// A row without a radio button counts as unrated and blocks the submission, which is what lets
// MakeDocument use the rating without a null test. No rows at all count as rated.
bool SurveyMenuState::AllRated(GUIElement& questions) const {
  for (size_t i = 0; i < questions.GetChildCount(); ++i) {
    const RadioButton* rating = SurveyRating(*questions.GetChild(i));
    if (rating == nullptr || rating->GetSelectedIndex() == -1) return false;
  }
  return true;
}

std::string SurveyMenuState::ClassId() const {
  // Without automatic cloud binding the class is the hardware's code; with it, the user's admin
  // ID, or an empty text when there is no authenticator.
  if (!m_services->GetAutoBindCloud()) return m_services->GetHardwareClassCode();
  const Core* core = GetCore();
  const UserAuthenticator* user = core != nullptr ? core->GetUserAuthenticator() : nullptr;
  return user != nullptr ? user->GetAdminID() : std::string();
}

// Call only after AllRated has returned true for the same `questions`. With no rows the document
// has no "responses" member.
Json::Value SurveyMenuState::MakeDocument(GUIElement& questions) const {
  Json::Value document(Json::objectValue);
  document["narrationName"] = m_services->GetPresentationTitle();
  document["classID"] = ClassId();
  for (size_t i = 0; i < questions.GetChildCount(); ++i) {
    GUIElement& question = *questions.GetChild(i);
    // The selected index starts at 0, so index 3 is sent as the string "4". Answers are keyed by
    // statement text, so the statements must differ: a repeated one keeps only its last rating.
    document["responses"][SurveyStatement(question)] = std::to_string(SurveyRating(question)->GetSelectedIndex() + 1);
  }
  return document;
}

void SurveyMenuState::Send(const Json::Value& document) const {
  WebUtils::UrlRequest request;
  request.SetMethod(WebUtils::UrlRequest::kPost);
  // The address comes from the services, so a host that supplies its own also decides where the
  // answers go.
  request.SetUrl(JoinUrl(m_services->GetDashboardAddress(), kSurveyPath));
  request.SetHeader("vqr-client-secret", m_services->GetClientSecret());
  request.SetHeader("Content-Type", "application/json");
  request.SetData(SurveyBody(document));
  request.SetCallback(WarnUnrecordedSurvey);
  WebUtils::Service::GetInstance().AddRequest(request);
}

void SurveyMenuState::Submit() {
  GUIElement* questions = Find("Questions");
  if (questions == nullptr) return;
  if (!AllRated(*questions)) {
    const Core* core = GetCore();
    HUD* hud = core != nullptr ? core->GetHUD() : nullptr;
    // Without a HUD the submission is still refused, only with no message; the ratings stay as
    // they are and the user can submit again.
    if (hud != nullptr) hud->ShowText(kUnansweredMessage, kUnansweredMessageMs, true);
    return;
  }
  Send(MakeDocument(*questions));
  // Runs once the request is handed over, whatever the dashboard answers, and is skipped when no
  // callback is set.
  if (m_submitCallback) m_submitCallback();
}
