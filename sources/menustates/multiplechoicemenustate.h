#pragma once
// MultipleChoiceMenuState: one multiple-choice question of a learning
// module (type id 10): a header "<b>Q n/count</b>:  " with the question,
// then the answer options lettered A, B, C and so on. Picking an option
// ("multiple_choice_action", its text as the argument) lights it; the
// submit button ("submit_action") reacts only once an option is picked and
// hands the picked text to the answer callback. The exercise that pushes
// the menu sets the callback, shows each question and pops the menu; the
// menu never pops itself.
//
// Layout: ShowQuestion places the items 85 points apart for a start; the
// frames after it (the scroll list's width, then its height, become known)
// and the frame after any resize wrap each text to its "Gray" panel (the
// answers 50 pixels narrower) and give each item 65 points plus 30 per
// wrapped line break, 20 points apart, from 10 points down. The options
// that match the picked text (by text, so equal texts light together) and
// the submit button are drawn in "AccentSolid", the others in
// "InactiveButton".
//
// Thread: render thread only, with the GL context current.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "menustates/actiontable.h"
#include "menustates/istate.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventlistener.h"

class GUIElement;

class MultipleChoiceMenuState : public IState, public NQ::EventListener<NQ::BasicEvents::GUIAction> {
 public:
  using AnswerCallback = std::function<void(const std::string&)>;
  static constexpr float kProvisionalPitch = 85.0f;

  // Loads both item templates (with the GL context current).
  explicit MultipleChoiceMenuState(MenuStateMachine* machine);
  ~MultipleChoiceMenuState() override;
  using IState::GetEventManager;

  void LoadGUI() override;
  // Lays the items out when the list's size changed, then highlights.
  void Update(float dt) override;
  MenuID GetID() const override { return kMultipleChoiceState; }
  bool ShowsMenuPanel() const override { return true; }
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;

  // Replaces the question (`number` of `count`) and its options, restores
  // `selected` (empty: none picked) and rebuilds the list. Requires LoadGUI.
  void ShowQuestion(const std::vector<std::string>& answers, const std::string& question, int number, int count,
                    const std::string& selected);
  // Replaces the callback that receives the picked text on submit.
  void SetAnswerCallback(AnswerCallback callback) { m_answerCallback = std::move(callback); }
  const std::string& GetSelectedAnswer() const { return m_selectedAnswer; }

 private:
  using Event = NQ::BasicEvents::GUIAction;

  GUIElement* Find(const std::string& name) const;
  void AddQuestionItem(GUIElement& list) const;
  void AddAnswerItem(GUIElement& list, size_t index) const;
  bool SizeChanged(glm::vec2 size);
  void LayOut(GUIElement& list) const;
  // Wraps and sizes child `index` of the list; answers its height in points.
  float LayOutItem(GUIElement& item, size_t index) const;
  void Highlight(GUIElement& list) const;
  void Submit() const;

  std::unique_ptr<GUIElement> m_answerTemplate;
  std::unique_ptr<GUIElement> m_questionTemplate;
  std::vector<std::string> m_answers;
  std::string m_question;
  std::string m_selectedAnswer;
  int m_questionNumber = 0;
  int m_questionCount = 0;
  glm::vec2 m_laidOutSize{0.0f};
  AnswerCallback m_answerCallback;
  ActionTable<Event> m_actions;
};
