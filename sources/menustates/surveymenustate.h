#pragma once
// SurveyMenuState: a survey of a learning module (type id 11): a prompt
// and statements, each rated on five unlabelled radio options (a rating of
// 1 to 5, the option's index plus 1). The survey exercise pushes it, sets
// the submit callback and fills it with SetQuestions; the callback ends the
// exercise, which pops the menu.
//
// Submit ("submit_action"): while a statement is unrated the HUD shows
// "Please answer all questions before submitting." for 2.5 s and nothing
// else happens. Otherwise one POST goes to the classroom dashboard's
// "recordSurveyResponse/" with the client secret ("vqr-client-secret") and
// a compact JSON document: "classID", "narrationName" and, with any
// statement, "responses" (statement text to rating as a decimal string; a
// repeated text keeps the later rating). The request runs on the request
// service's workers; a transport error or a status outside 200 to 299
// leaves one warning with the status. The callback runs right after the
// request is queued.
//
// Thread: render thread; only the HTTP transfer and its outcome check run
// on a worker of the request service.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "menustates/actiontable.h"
#include "menustates/istate.h"
#include "menustates/coresurveyservices.h"
#include "menustates/surveyservices.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventlistener.h"

class GUIElement;
namespace Json {
class Value;
}  // namespace Json

class SurveyMenuState : public IState, public NQ::EventListener<NQ::BasicEvents::GUIAction> {
 public:
  static constexpr const char* kUnansweredMessage = "Please answer all questions before submitting.";
  static constexpr int kUnansweredMessageMs = 2500;
  static constexpr int kRatingCount = 5;

  // Loads the question template (with the GL context current).
  explicit SurveyMenuState(MenuStateMachine* machine);
  ~SurveyMenuState() override;
  using IState::GetEventManager;

  void LoadGUI() override;
  MenuID GetID() const override { return kSurveyState; }
  bool ShowsMenuPanel() const override { return true; }
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;

  // Shows `prompt` and appends one rated row per statement after the rows
  // already there; nothing before LoadGUI.
  void SetQuestions(const std::vector<std::string>& statements, const std::string& prompt);
  void SetSubmitCallback(std::function<void()> callback) { m_submitCallback = std::move(callback); }
  // Null restores the engine's own services.
  void SetServices(SurveyServices* services);

 private:
  using Event = NQ::BasicEvents::GUIAction;

  GUIElement* Find(const std::string& name) const;
  std::unique_ptr<GUIElement> MakeQuestion(const std::string& statement, size_t number) const;
  bool AllRated(GUIElement& questions) const;
  Json::Value MakeDocument(GUIElement& questions) const;
  std::string ClassId() const;
  void Send(const Json::Value& document) const;
  void Submit();

  std::unique_ptr<GUIElement> m_questionTemplate;
  std::function<void()> m_submitCallback;
  ActionTable<Event> m_actions;
  CoreSurveyServices m_engineServices;
  SurveyServices* m_services = &m_engineServices;
};
