/*
 * Builds a scroll list of one question and its lettered options, keeps the picked text and passes
 * it to a callback on submit. ShowQuestion fills the list at provisional positions; Update then
 * compares the list's size with the last one recorded and lets LayOut wrap the texts and stack the
 * items by their real heights. Child 0 is the question and child k is answer k - 1, an order that
 * ShowQuestion creates and LayOutItem relies on. A pick just stores its text, and the next Update
 * recolours the options from it.
 */
#include "menustates/multiplechoicemenustate.h"

#include <algorithm>
#include <utility>

#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqtextengine/textengine.h"

namespace {

// The receiver names its file so in an unknown-event report.
constexpr const char* kMultipleChoiceSourceFile = "sources/menustates/multiplechoicemenustate";
constexpr int kMultipleChoiceLayoutDpi = 72;
constexpr float kMultipleChoiceFirstTop = 10.0f;
constexpr float kMultipleChoiceItemHeight = 65.0f;
constexpr float kMultipleChoiceLineHeight = 30.0f;
constexpr float kMultipleChoiceItemGap = 20.0f;
// The option's letter box takes this much of its panel's width.
constexpr float kMultipleChoiceLetterPixels = 50.0f;
constexpr const char* kMultipleChoiceLineBreak = "<n>";

// Sets no height: LayOutItem later sizes the panels inside the item, and LayOut replaces the top.
void PlaceMultipleChoiceItem(GUIElement& item, float top) {
  item.ClearAnchors();
  item.AddAnchor(kAnchorLeft, kUnitAbsolute, 0.0f);
  item.AddAnchor(kAnchorTop, kUnitPoints, top);
  item.AddAnchor(kAnchorRight, kUnitAbsolute, 0.0f);
}

// Counts breaks already in the text as well as those added by wrapping: "a<n>b<n>c" gives 2, for
// three lines. Stepping by one char is enough, since the marker can't overlap itself.
size_t CountLineBreaks(const std::string& text) {
  size_t count = 0;
  for (size_t at = text.find(kMultipleChoiceLineBreak); at != std::string::npos;
       at = text.find(kMultipleChoiceLineBreak, at + 1)) {
    ++count;
  }
  return count;
}

void SetMultipleChoiceHeight(GUIElement* element, float height) {
  if (element != nullptr) element->SetAnchor(kAnchorHeight, kUnitPoints, height);
}

void ColourMultipleChoiceElement(GUIElement* element, const glm::vec4& colour) {
  if (element != nullptr) element->GetRenderProxy().SetColor(colour);
}

}  // namespace

MultipleChoiceMenuState::MultipleChoiceMenuState(MenuStateMachine* machine)
    : IState(machine),
      m_answerTemplate(GUILoader::GetInstance().LoadDOC("MultipleChoiceItemTemplate.xml")),
      m_questionTemplate(GUILoader::GetInstance().LoadDOC("MultipleChoiceQuestionItemTemplate.xml")) {}

MultipleChoiceMenuState::~MultipleChoiceMenuState() = default;

GUIElement* MultipleChoiceMenuState::Find(const std::string& name) const {
  return GetGUIRoot() != nullptr ? GetGUIRoot()->FindChild(name) : nullptr;
}

void MultipleChoiceMenuState::LoadGUI() {
  if (NQ::EventManager* events = GetEventManager()) events->Subscribe<Event>(this, NQ::kAllEventCategories);
  SetGUIRoot(GUILoader::GetInstance().LoadDOC("MultipleChoiceMenu.xml"));
  // Stores the text and nothing more; the colours and the submit button follow in the next Update.
  m_actions.Set("multiple_choice_action", [this](const Event& event) { m_selectedAnswer = event.argument; });
  m_actions.Set("submit_action", [this](const Event&) { Submit(); });
}

void MultipleChoiceMenuState::OnEvent(const Event& event) {
  m_actions.Dispatch(event, kMultipleChoiceSourceFile, __LINE__);
}

void MultipleChoiceMenuState::ShowQuestion(const std::vector<std::string>& answers, const std::string& question,
                                           int number, int count, const std::string& selected) {
  // The state is stored before the check for the list, so GetSelectedAnswer matches the call even
  // if no items can be built.
  m_answers = answers;
  m_question = question;
  m_questionNumber = number;
  m_questionCount = count;
  m_selectedAnswer = selected;
  auto* list = dynamic_cast<ScrollWindow*>(Find("ScrollList"));
  if (list == nullptr || m_questionTemplate == nullptr || m_answerTemplate == nullptr) return;
  list->DeleteChildren();
  // The question has to go in first, as index 0 is what marks it in LayOutItem.
  AddQuestionItem(*list);
  for (size_t i = 0; i < m_answers.size(); ++i) AddAnswerItem(*list, i);
  // The extra one counts the question: four answers give 5 * 85 = 425.
  list->SetInternalLength(kProvisionalPitch * static_cast<float>(m_answers.size() + 1));
  list->SetItemSpacing(kProvisionalPitch);
  if (NQ::EventManager* events = GetEventManager()) {
    GetGUIRoot()->RegisterListeners(events, MenuStateMachine::kMenuEventMask);
  }
  // A zero size makes the next Update see a change even if the list itself kept its size;
  // otherwise a second question would stay unwrapped at the provisional positions.
  m_laidOutSize = glm::vec2(0.0f);
}

void MultipleChoiceMenuState::AddQuestionItem(GUIElement& list) const {
  std::unique_ptr<GUIElement> item = m_questionTemplate->Clone();
  PlaceMultipleChoiceItem(*item, 0.0f);
  list.AddChild(std::move(item));
}

void MultipleChoiceMenuState::AddAnswerItem(GUIElement& list, size_t index) const {
  std::unique_ptr<GUIElement> item = m_answerTemplate->Clone();
  PlaceMultipleChoiceItem(*item, kProvisionalPitch * static_cast<float>(index + 1));
  if (auto* letter = dynamic_cast<Label*>(item->FindChild("ThumbnailText"))) {
    // Index 0 gives A and index 2 gives C; the letters run to Z at index 25.
    letter->SetText("<b>" + std::string(1, static_cast<char>('A' + index)) + "</b>");
  }
  if (auto* button = dynamic_cast<GUIWidget*>(item->FindChild("MultipleChoiceItem"))) {
    // Holds the answer as supplied, without wrapping marks, so that Highlight can compare it with
    // the pick and the callback gets the original text.
    button->SetArgument(m_answers[index]);
  }
  list.AddChild(std::move(item));
}

void MultipleChoiceMenuState::Update(float) {
  auto* list = dynamic_cast<ScrollWindow*>(Find("ScrollList"));
  if (list == nullptr) return;
  if (SizeChanged(list->GetHalfSize() * 2.0f)) LayOut(*list);
  // Runs on each update, not just after a layout, because a pick changes colours without changing
  // the size.
  Highlight(*list);
}

// The list's width is known a frame before its height: the first change
// records only the width, so the layout runs again once the height is in.
bool MultipleChoiceMenuState::SizeChanged(glm::vec2 size) {
  if (size == m_laidOutSize) return false;
  // For a list of 400 by 300 the first call stores (400, 0), the second (400, 300), and the third
  // finds no change. While the width is still 0, a non-zero height keeps reporting a change.
  if (m_laidOutSize.x == 0.0f) {
    m_laidOutSize.x = size.x;
  } else {
    m_laidOutSize = size;
  }
  return true;
}

void MultipleChoiceMenuState::LayOut(GUIElement& list) const {
  // The text engine is shared, so the DPI is set before the wrapping in LayOutItem.
  TextEngine::GetInstance().SetDPI(kMultipleChoiceLayoutDpi, kMultipleChoiceLayoutDpi);
  float top = kMultipleChoiceFirstTop;
  const size_t count = list.GetChildCount();
  for (size_t k = 0; k < count; ++k) {
    GUIElement& item = *list.GetChild(k);
    // The height depends on the wrapped text, so tops are summed up, not multiplied. With one
    // break in the question and two one-line answers, the heights are 95, 65 and 65, the tops 10,
    // 125 and 210, and the final length 295.
    const float height = LayOutItem(item, k);
    item.SetAnchor(kAnchorTop, kUnitPoints, top);
    top += height + kMultipleChoiceItemGap;
  }
  // The cast holds because Update passes the ScrollWindow it found.
  auto& scroll = static_cast<ScrollWindow&>(list);
  scroll.SetInternalLength(top);
  if (count > 0) scroll.SetItemSpacing(top / static_cast<float>(count));
}

float MultipleChoiceMenuState::LayOutItem(GUIElement& item, size_t index) const {
  const bool question = index == 0;
  GUIElement* gray = item.FindChild("Gray");
  float wrapWidth = gray != nullptr ? gray->GetHalfSizePixels().x * 2.0f : 0.0f;
  std::string text;
  if (question) {
    text = "<b>Q " + std::to_string(m_questionNumber) + "/" + std::to_string(m_questionCount) + "</b>:  " + m_question;
  } else {
    // Wrapping starts from the stored text, not from the label's, so breaks from an earlier width
    // don't pile up after a resize. A child beyond the answers gets an empty text.
    text = index - 1 < m_answers.size() ? m_answers[index - 1] : std::string();
    wrapWidth -= kMultipleChoiceLetterPixels;
  }
  auto* label = dynamic_cast<Label*>(item.FindChild(question ? "QuestionLabel" : "ButtonLabel"));
  const int style = label != nullptr ? label->GetFontIndex() : 0;
  const int wrap = static_cast<int>(wrapWidth);
  const std::string shown =
      wrap > 0 ? TextEngine::GetInstance().GetWordWrappedString(text, wrap, std::max(style, 0)) : text;
  if (label != nullptr) {
    label->SetText(shown);
    label->SetConvert(false);
  }
  const float height =
      kMultipleChoiceItemHeight + kMultipleChoiceLineHeight * static_cast<float>(CountLineBreaks(shown));
  // The panel, its surrounding item and the letter box get the same height so that they grow
  // together; two breaks make 65 + 60 = 125.
  SetMultipleChoiceHeight(gray, height);
  SetMultipleChoiceHeight(item.FindChild(question ? "QuestionItem" : "MultipleChoiceItem"), height);
  if (!question) SetMultipleChoiceHeight(item.FindChild("ThumbnailContainer"), height);
  return height;
}

void MultipleChoiceMenuState::Highlight(GUIElement& list) const {
  const glm::vec4 lit = GUILoader::GetInstance().GetColorVariable("AccentSolid");
  const glm::vec4 unlit = GUILoader::GetInstance().GetColorVariable("InactiveButton");
  if (GUIElement* submit = Find("SubmitButton")) {
    const bool picked = !m_selectedAnswer.empty();
    // Submit does not check for an empty pick itself; it depends on the button being inactive
    // until there is one.
    submit->SetActive(picked);
    submit->GetRenderProxy().SetColor(picked ? lit : unlit);
  }
  for (size_t k = 0; k < list.GetChildCount(); ++k) {
    auto* option = dynamic_cast<GUIWidget*>(list.GetChild(k)->FindChild("MultipleChoiceItem"));
    // Skips a child that has no option button to colour.
    if (option == nullptr) continue;
    const glm::vec4& colour = option->GetArgument() == m_selectedAnswer ? lit : unlit;
    ColourMultipleChoiceElement(option->FindChild("Gray"), colour);
    ColourMultipleChoiceElement(option->FindChild("ThumbnailContainer"), colour);
  }
}

void MultipleChoiceMenuState::Submit() const {
  // Calling an empty std::function would throw, so a submit without a callback does nothing.
  if (!m_answerCallback) return;
  // The callback may call ShowQuestion, which overwrites m_selectedAnswer; the copy keeps its
  // argument unchanged until it returns.
  const std::string answer = m_selectedAnswer;
  m_answerCallback(answer);
}
