// The menu state machine's prompt slot: the three-button prompt, the
// notice, the setter prompt and the voice page share view 7, one tree, the
// option callbacks and the auto-close time (counted down by OnTick). The
// layouts are resources; an element a layout lacks is skipped, never
// dereferenced.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "menustates/elementtexture.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/guidraggable.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqmaterials/nqmaterial.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqmaterials/nqparameter.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqshader/nqshader.h"
#include "taskmanager/taskmanager.h"
#include "virtualdisplay/voiceprompt.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

constexpr const char* kPromptLayout = "Prompt.xml";
constexpr const char* kVoicePromptLayout = "VoicePrompt.xml";
constexpr const char* kPromptButtonNames[] = {"Option1Button", "Option2Button", "Option3Button"};
// The button widths and the second button's left edge, in points, for two
// and for three buttons.
constexpr float kTwoButtonWidthPt = 400.0f;
constexpr float kTwoButtonSecondLeftPt = 500.0f;
constexpr float kThreeButtonWidthPt = 270.0f;
constexpr float kThreeButtonSecondLeftPt = 355.0f;

// The root must not be null, because it is dereferenced here. The result may be null when the
// layout has no element of that name, and the helpers below test for that.
GUIElement* PromptElement(GUIElement* root, const std::string& name) { return root->FindChild(name); }

// Visibility and input are separate flags, so a button that must not answer needs both turned off.
// HidePromptElement changes visibility only.
void ShowPromptElement(GUIElement* root, const std::string& name, bool shown, bool interactive) {
  GUIElement* element = PromptElement(root, name);
  if (element == nullptr) return;
  element->SetVisible(shown);
  element->SetActive(interactive);
}

void HidePromptElement(GUIElement* root, const std::string& name) {
  if (GUIElement* element = PromptElement(root, name)) element->SetVisible(false);
}

void SetPromptText(GUIElement* root, const std::string& name, const std::string& text) {
  // The cast gives null both for a missing element and for one that is not a Label, so either case
  // leaves the tree as it was.
  if (auto* label = dynamic_cast<Label*>(PromptElement(root, name))) label->SetText(text);
}

void SetPromptAnchorPt(GUIElement* root, const std::string& name, int32_t kind, float points) {
  if (GUIElement* element = PromptElement(root, name)) element->SetAnchor(kind, kUnitPoints, points);
}

// Values of one kind of UpdateSetterPromptParameter: how many it reads.
size_t SetterValuesRead(int kind) {
  // These counts must cover the highest index ApplySetterParameter reads for the same kind: the
  // proxy colour reads v[3], hence 4. Zero marks an unknown kind, which
  // UpdateSetterPromptParameter rejects.
  switch (kind) {
    case MenuStateMachine::kSetterSliderValue:
      return 1;
    case MenuStateMachine::kSetterPosition:
      return 2;
    case MenuStateMachine::kSetterUniformColour:
      return 3;
    case MenuStateMachine::kSetterProxyColour:
      return 4;
    default:
      return 0;
  }
}

// Whether the element's material has "u_color" as a vec3 (the flat GUI
// programs' vec4 colour is the proxy's, kind 3).
bool HasVec3Colour(GUIElement& element) {
  // A proxy without a material yields false. ApplySetterParameter relies on this when it
  // dereferences the material straight after the test.
  const auto& material = element.GetRenderProxy().GetMaterial();
  const NQ::Parameter* colour = material != nullptr ? material->GetMaterial()->FindParameter("u_color") : nullptr;
  return colour != nullptr && colour->GetType() == NQ::Shader::NQ_FLOAT_VEC3;
}

// The values are indexed without a size check, so the caller must first compare their number with
// SetterValuesRead. An element of the wrong type for the kind is left unchanged.
void ApplySetterParameter(GUIElement& element, const std::vector<float>& v, int kind) {
  switch (kind) {
    case MenuStateMachine::kSetterSliderValue:
      if (auto* slider = dynamic_cast<Slider*>(&element)) slider->SetValue(v[0]);
      break;
    case MenuStateMachine::kSetterPosition:
      if (auto* draggable = dynamic_cast<Draggable*>(&element)) draggable->SetPosition(glm::vec2(v[0], v[1]));
      break;
    case MenuStateMachine::kSetterUniformColour:
      if (HasVec3Colour(element)) {
        element.GetRenderProxy().GetMaterial()->SetParameterVec3("u_color", glm::vec3(v[0], v[1], v[2]));
      }
      break;
    case MenuStateMachine::kSetterProxyColour:
      element.GetRenderProxy().SetColor(glm::vec4(v[0], v[1], v[2], v[3]));
      break;
    default:
      break;
  }
}

}  // namespace

// The handlers look up the callbacks and the voice page when the event arrives, so one
// registration serves every later prompt. They capture this, so they must not run after the state
// machine is gone. Option index 0 answers to "promptOption1".
void MenuStateMachine::RegisterPromptActions() {
  for (size_t option = 0; option < m_promptCallbacks.size(); ++option) {
    m_persistentActions.Set("promptOption" + std::to_string(option + 1),
                            [this, option](const NQ::BasicEvents::GUIAction&) { AnswerPrompt(option); });
  }
  // Unlike an answer, this leaves the view visible, so a setter prompt stays open while its
  // controls are being used.
  m_persistentActions.Set("prompt_setter", [this](const NQ::BasicEvents::GUIAction& event) {
    if (m_setterCallback) m_setterCallback(event);
  });
  m_persistentActions.Set("promptRecord", [this](const NQ::BasicEvents::GUIAction&) {
    if (m_voicePrompt != nullptr) m_voicePrompt->OnGUIEvent();
  });
  m_persistentActions.Set("prompt_remove_voice_text", [this](const NQ::BasicEvents::GUIAction&) {
    if (m_voicePrompt != nullptr) m_voicePrompt->InitPage();
  });
}

// The view is hidden first, so that the callback (a later main-thread job)
// may show the next prompt. A prompt no longer shown takes no answer: a
// second click that reached it in the same frame (both hands, or a hand
// and the mouse) would run a second answer to the same question.
void MenuStateMachine::AnswerPrompt(size_t option) {
  if (m_display == nullptr || !m_display->IsViewVisible(VirtualDisplay::kPrompt)) return;
  m_display->SetViewVisible(VirtualDisplay::kPrompt, false);
  // The queued job gets its own copy of the callback, so a prompt opened before the job runs can
  // overwrite m_promptCallbacks without changing which answer is delivered. With an empty callback
  // the click only closes the view.
  const PromptCallback& callback = m_promptCallbacks[option];
  if (callback) TaskManager::GetInstance().RunOnMainThread(PromptCallback(callback));
}

// Returns a borrowed pointer to the new tree, which m_ownedRoots owns. Null means the prompt was
// refused: there is no display or GL context, a prompt is already visible, or the layout did not
// load. Callers must test the result before they write the timer or the callbacks, or a refused
// prompt would overwrite those of the one on screen.
GUIElement* MenuStateMachine::OpenPrompt(const std::string& layout) {
  if (m_display == nullptr || m_display->IsViewVisible(VirtualDisplay::kPrompt) || !HasCurrentGLContext()) {
    return nullptr;
  }
  // Loading comes before the old tree is touched, so a failed load leaves the slot as it was.
  std::unique_ptr<GUIElement> tree = GUILoader::GetInstance().LoadDOC(layout);
  if (!tree) return nullptr;
  if (GUIElement* replaced = m_roots[VirtualDisplay::kPrompt]) replaced->UnregisterListeners();
  DeleteLater(std::move(m_ownedRoots[VirtualDisplay::kPrompt]));
  // The raw pointer is taken before the move below, which leaves tree empty.
  GUIElement* root = tree.get();
  m_roots[VirtualDisplay::kPrompt] = root;
  m_ownedRoots[VirtualDisplay::kPrompt] = std::move(tree);
  if (m_events != nullptr) root->RegisterListeners(m_events, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
  return root;
}

// Call only after OpenPrompt has succeeded; that is what guarantees a display here.
void MenuStateMachine::ShowPromptView(float height) {
  m_display->SetPromptHeight(height, true);
  m_display->SetViewVisible(VirtualDisplay::kPrompt, true);
}

bool MenuStateMachine::ShowPrompt(const std::string& message, const std::string& title,
                                  const std::string& option1Text, const std::string& option2Text,
                                  const std::string& option3Text, const PromptCallback& option1,
                                  const PromptCallback& option2, const PromptCallback& option3, NQ::TexturePtr icon) {
  GUIElement* root = OpenPrompt(kPromptLayout);
  if (root == nullptr) return false;
  // The timer field is shared with the notice, so a time left by an earlier notice has to be
  // replaced.
  m_promptTimer = -1.0f;
  m_promptCallbacks = {option1, option2, option3};
  for (size_t option = 0; option < m_promptCallbacks.size(); ++option) {
    // A button exists for the user only if its callback is set; otherwise it is neither drawn nor
    // active.
    const bool set = static_cast<bool>(m_promptCallbacks[option]);
    ShowPromptElement(root, kPromptButtonNames[option], set, set);
  }
  // The third callback alone picks the geometry. With options 1 and 2 set, the buttons are 400
  // points wide and the second starts at 500; adding option 3 makes them 270 wide with the second
  // at 355. The third button keeps the anchors of its layout.
  const bool third = static_cast<bool>(option3);
  const float width = third ? kThreeButtonWidthPt : kTwoButtonWidthPt;
  SetPromptAnchorPt(root, kPromptButtonNames[0], kAnchorWidth, width);
  SetPromptAnchorPt(root, kPromptButtonNames[1], kAnchorWidth, width);
  SetPromptAnchorPt(root, kPromptButtonNames[1], kAnchorLeft, third ? kThreeButtonSecondLeftPt : kTwoButtonSecondLeftPt);
  SetPromptText(root, "promptLabel", message);
  SetPromptText(root, "promptTitle", title);
  SetPromptText(root, "option1Label", option1Text);
  SetPromptText(root, "option2Label", option2Text);
  SetPromptText(root, "option3Label", option3Text);
  GUIElement* iconElement = PromptElement(root, "Icon");
  if (iconElement != nullptr) {
    if (icon) SetElementTexture(*iconElement, icon);
    // A prompt without an icon hides the element, and the same condition selects the view height
    // below.
    iconElement->SetVisible(icon != nullptr);
  }
  ShowPromptView(icon ? kIconPromptHeight : kPromptHeight);
  return true;
}

bool MenuStateMachine::ShowPrompt(const std::string& title, float seconds) {
  GUIElement* root = OpenPrompt(kPromptLayout);
  if (root == nullptr) return false;
  m_promptTimer = seconds;
  SetPromptText(root, "promptTitle", title);
  // The notice carries its text in the title, so the message label is blanked to keep the layout's
  // own text from showing.
  SetPromptText(root, "promptLabel", "");
  for (const char* button : kPromptButtonNames) HidePromptElement(root, button);
  HidePromptElement(root, "Icon");
  ShowPromptView(kNoticeHeight);
  return true;
}

bool MenuStateMachine::ShowSetterPrompt(const std::string& layout, const PromptCallback& accept,
                                        const PromptCallback& cancel, const SetterCallback& action) {
  // The tree stays in the prompt slot after this returns, so callers can fill in its labels and
  // values through the UpdateSetterPrompt methods.
  if (OpenPrompt(layout) == nullptr) return false;
  m_promptTimer = -1.0f;
  m_promptCallbacks[0] = accept;
  m_promptCallbacks[1] = cancel;
  m_setterCallback = action;
  ShowPromptView(kSetterPromptHeight);
  return true;
}

bool MenuStateMachine::ShowVoicePrompt(const std::string& prompt, const std::string& option1Text,
                                       const std::string& option2Text, const PromptCallback& option1,
                                       const PromptCallback& option2) {
  GUIElement* root = OpenPrompt(kVoicePromptLayout);
  if (root == nullptr) return false;
  // Slots 0 and 1 are the ones that the "promptOption1" and "promptOption2" actions answer.
  m_promptCallbacks[0] = option1;
  m_promptCallbacks[1] = option2;
  m_promptTimer = -1.0f;
  SetPromptText(root, "promptLabel", prompt);
  SetPromptText(root, "option1Label", option1Text);
  SetPromptText(root, "option2Label", option2Text);
  ShowPromptView(kVoicePromptHeight);
  ShowPromptElement(root, "RemoveTextButton", false, false);
  return true;
}

void MenuStateMachine::UpdateSetterPromptLabels(const std::pair<std::string, std::string>& label) {
  // The pair holds the element's name, then its new text. It applies to whichever tree currently
  // occupies the prompt slot.
  if (GUIElement* root = m_roots[VirtualDisplay::kPrompt]) SetPromptText(root, label.first, label.second);
}

void MenuStateMachine::UpdateSetterPromptParameter(const std::pair<std::string, std::vector<float>>& parameter,
                                                   int kind) {
  GUIElement* root = m_roots[VirtualDisplay::kPrompt];
  const size_t read = SetterValuesRead(kind);
  // Too few values drop the whole update, while surplus ones are ignored: a uniform colour with
  // two values does nothing, and one with four uses the first three.
  if (root == nullptr || read == 0 || parameter.second.size() < read) return;
  if (GUIElement* element = PromptElement(root, parameter.first)) ApplySetterParameter(*element, parameter.second, kind);
}
