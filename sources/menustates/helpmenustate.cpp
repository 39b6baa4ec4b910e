/*
 * Builds the help menu from two layouts and runs its buttons through a table of named actions.
 * LoadGUI fills the tutorial list and the table; OnEvent then hands each received action to the
 * table, which leads to a tab switch, a tutorial, a prompt or a way out. Which tab is active is
 * kept nowhere but in the visibility of the tutorials tab: the two Show methods set it and Update
 * reads it to style the tab buttons.
 */
#include "menustates/helpmenustate.h"

#include <glm/vec2.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "menustates/mainmenulayout.h"
#include "menustates/menustatemachine.h"
#include "menustates/webpagelauncher.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "narration/narrationplayer.h"
#include "presentations/presentationmanager.h"
#include "scene/hud.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// The receiver names its file so in an unknown-event report.
constexpr const char* kHelpSourceFile = "sources/menustates/helpmenustate";
constexpr const char* kHelpPageMessage = "A browser window will be opened outside of VR.";
constexpr const char* kHelpWebsiteSetting = "helpWebsiteBaseUrl";
constexpr int kHelpBrowserNoticeMs = 2000;
constexpr int kHelpTutorialFont = 1;

void ShowHelpTab(GUIElement* tab, bool shown) {
  if (tab == nullptr) return;
  tab->SetVisible(shown);
  tab->SetActive(shown);
}

void SetHelpLabel(GUIElement* label, const std::string& text) {
  // A missing element and one that is not a Label are both passed over, since dynamic_cast gives
  // null for either; callers can hand in a FindChild result unchecked.
  if (auto* shown = dynamic_cast<Label*>(label)) shown->SetText(text);
}

void ColourHelpTabButton(GUIElement* button, const char* colour) {
  if (button != nullptr) button->GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable(colour));
}

// The answer runs after the prompt closed, when the menu may be gone: it
// holds only the Core, which outlives every menu.
void OpenHelpPage(const Core* core, const std::string& page) {
  // The two strings are joined as they are, so the slash between them has to come from the page,
  // as in "/academy".
  WebPageLauncher::Open(ConfigManager::GetStringVariable(kHelpWebsiteSetting) + page);
  HUD* hud = core != nullptr ? core->GetHUD() : nullptr;
  if (hud != nullptr) hud->ShowText("Browser window opened", kHelpBrowserNoticeMs, true);
}

}  // namespace

// The order here is the order of the rows from top to bottom. The array length is fixed by
// kTutorialCount: with fewer entries than that, the rest would hold null pointers, which
// BuildTutorialList would turn into strings, so change the count together with the table.
const HelpMenuState::Tutorial HelpMenuState::kTutorials[kTutorialCount] = {
    {"Introduction", "Introduction.vqp"},
    {"Basic Controls", "Basic Controls.vqp"},
    {"Menu Management", "Menu Management.vqp"},
    {"Visualization Menu", "Visualization Menu.vqp"},
    {"Tools and Tool Menus", "Tools and Tool Menus.vqp"},
    {"Delete Mode", "Delete Mode.vqp"},
};

HelpMenuState::HelpMenuState(MenuStateMachine* machine)
    : IState(machine), m_buttonTemplate(GUILoader::GetInstance().LoadDOC("HelpMenuButtonTemplate.xml")) {}

HelpMenuState::~HelpMenuState() = default;

GUIElement* HelpMenuState::Find(const std::string& name) const {
  // Gives null both for an unknown name and before the layout is loaded, so each caller checks the
  // result or passes it to a helper that does.
  return GetGUIRoot() != nullptr ? GetGUIRoot()->FindChild(name) : nullptr;
}

void HelpMenuState::LoadGUI() {
  if (NQ::EventManager* events = GetEventManager()) {
    events->Subscribe<NQ::BasicEvents::GUIAction>(this, NQ::kAllEventCategories);
  }
  SetGUIRoot(GUILoader::GetInstance().LoadDOC("HelpMenu.xml"));
  // Without the layout the method ends with the receiver subscribed but no actions set. The lines
  // below rely on a root, and BuildTutorialList uses it unchecked when it registers the listeners.
  if (GetGUIRoot() == nullptr) return;
  BuildTutorialList();
  if (auto* commands = dynamic_cast<ScrollWindow*>(Find("CommandsScrollList"))) {
    commands->SetItemSpacing(MainMenuLayout::kGridSnap);
  }
  ShowHelpTab(Find("TutorialsTab"), true);
  ShowHelpTab(Find("CommandsTab"), false);
  if (auto* slider = dynamic_cast<Slider*>(Find("ExampleSlider"))) slider->SetValue(0.5f);
  using Event = NQ::BasicEvents::GUIAction;
  // The handlers capture this, which is sound because the table is a member and goes away together
  // with the state.
  m_actions.Set("button_tutorialsTab", [this](const Event&) { ShowTutorialsTab(); });
  m_actions.Set("button_commandsTab", [this](const Event&) { ShowCommandsTab(); });
  m_actions.Set("help_menu_action", [this](const Event& event) { PlayTutorial(event.argument); });
  // Popping from inside the state's own handler works because the machine deletes a popped state
  // at its next OnTick, not during the call.
  m_actions.Set("help_exit", [this](const Event&) { GetStateMachine()->PopState(); });
  // Unlike help_exit this pops nothing: it hides the menu view, and the help state stays on the
  // stack.
  m_actions.Set("close_menu", [this](const Event&) {
    if (VirtualDisplay* display = GetStateMachine()->GetVirtualDisplay()) {
      display->SetViewVisible(VirtualDisplay::kMenuView, false);
    }
  });
  m_actions.Set("online_tutorials", [this](const Event&) { AskToOpenPage("Open online tutorials?", "/academy"); });
  m_actions.Set("online_commands",
                [this](const Event&) { AskToOpenPage("Open online command list?", "/voice-command-list"); });
}

void HelpMenuState::BuildTutorialList() {
  auto* list = dynamic_cast<ScrollWindow*>(Find("TutorialsScrollList"));
  if (list == nullptr || m_buttonTemplate == nullptr) return;
  // Clears whatever the list already holds, so that it ends up with exactly the rows of the table.
  list->DeleteChildren();
  for (int i = 0; i < kTutorialCount; ++i) {
    // The template stays with the state and each row is a separate clone. The row is set up while
    // this method still owns it, as the pointer is empty once AddChild has taken it.
    std::unique_ptr<GUIElement> row = m_buttonTemplate->Clone();
    row->ClearAnchors();
    row->AddAnchor(kAnchorLeft, kUnitAbsolute, 0.0f);
    // Row i starts 85 * i points down: the first at 0, the second at 85, the sixth at 425. The
    // internal length set after the loop is 85 * 6 = 510, just enough for the last row to end
    // inside it.
    row->AddAnchor(kAnchorTop, kUnitPoints, kTutorialPitch * static_cast<float>(i));
    row->AddAnchor(kAnchorRight, kUnitAbsolute, 0.0f);
    if (auto* label = dynamic_cast<Label*>(row->FindChild("ButtonLabel"))) {
      label->SetText(kTutorials[i].label);
      label->SetFontIndex(kHelpTutorialFont);
    }
    if (auto* button = dynamic_cast<GUIWidget*>(row->FindChild("Button"))) {
      button->SetName(kTutorials[i].label);
      // For the first row this is "training/Introduction.vqp". PlayTutorial takes a path of this
      // form from the event's argument.
      button->SetArgument(std::string(kTutorialFolder) + kTutorials[i].fileName);
    }
    list->AddChild(std::move(row));
  }
  list->SetInternalLength(kTutorialPitch * kTutorialCount);
  list->SetItemSpacing(kTutorialPitch);
  if (NQ::EventManager* events = GetEventManager()) GetGUIRoot()->RegisterListeners(events, MenuStateMachine::kMenuEventMask);
}

void HelpMenuState::ShowTutorialsTab() {
  GUIElement* tutorials = Find("TutorialsTab");
  ShowHelpTab(tutorials, true);
  if (tutorials != nullptr && GetEventManager() != nullptr) {
    // Counterpart of the UnregisterListeners call in ShowCommandsTab; without it the tutorial
    // buttons would stay silent after a visit to the other tab.
    tutorials->RegisterListeners(GetEventManager(), MenuStateMachine::kMenuEventMask);
  }
  ShowHelpTab(Find("CommandsTab"), false);
  // Takes the bold markup off the tab being left. Update writes only the active tab's label, so
  // the old one would otherwise stay bold.
  if (GUIElement* tab = Find("button_commandsTab")) SetHelpLabel(tab->FindChild("CommandsLabel"), "Commands");
}

void HelpMenuState::ShowCommandsTab() {
  GUIElement* tutorials = Find("TutorialsTab");
  ShowHelpTab(tutorials, false);
  // Hiding and deactivating the tab is not relied on to silence its buttons; their listeners are
  // removed as well.
  if (tutorials != nullptr) tutorials->UnregisterListeners();
  ShowHelpTab(Find("CommandsTab"), true);
  if (GUIElement* tab = Find("button_tutorialTab")) SetHelpLabel(tab->FindChild("TutorialsLabel"), "Tutorials");
}

void HelpMenuState::Update(float) {
  GUIElement* tutorialButton = Find("button_tutorialTab");
  GUIElement* commandsButton = Find("button_commandsTab");
  // Both buttons are reset before the active one is coloured, so a switch needs no memory of which
  // button was highlighted in the previous frame.
  ColourHelpTabButton(tutorialButton, "Transparent");
  ColourHelpTabButton(commandsButton, "Transparent");
  const GUIElement* tutorials = Find("TutorialsTab");
  if (tutorials != nullptr && tutorials->IsVisible()) {
    ColourHelpTabButton(tutorialButton, "Background");
    if (tutorialButton != nullptr) SetHelpLabel(tutorialButton->FindChild("TutorialsLabel"), "<b>Tutorials</b>");
  } else {
    // Also reached when the layout has no tutorials tab, so the commands button is then shown as
    // the active one.
    ColourHelpTabButton(commandsButton, "Background");
    if (commandsButton != nullptr) SetHelpLabel(commandsButton->FindChild("CommandsLabel"), "<b>Commands</b>");
  }
}

// A tutorial is a presentation shipped with the program: what plays stops
// first, and the help menu stays on the stack whether it starts or not.
void HelpMenuState::PlayTutorial(const std::string& path) const {
  const Core* core = GetCore();
  PresentationManager* presentations = core != nullptr ? core->GetPresentationManager() : nullptr;
  // Both players are checked before either is stopped, so a tutorial that cannot start leaves what
  // is playing untouched.
  if (presentations == nullptr || core->GetNarrationPlayer() == nullptr) {
    LOG_WARNING("No presentation manager: the tutorial %s cannot play", path.c_str());
    return;
  }
  // Presentation and narration are stopped separately, and both before the new presentation
  // starts, so that neither runs on beside the tutorial.
  presentations->StopPlaying(true);
  core->GetNarrationPlayer()->StopPlaying();
  presentations->PlayPresentation(boost::filesystem::path(path));
  presentations->UpdatePresentationOverview();
}

void HelpMenuState::AskToOpenPage(const std::string& title, const std::string& page) const {
  // The answer comes after this method has returned, while page refers to a string made only for
  // the call. The capture copies the string, and the Core pointer is fetched now because the state
  // may no longer exist to be asked.
  GetStateMachine()->ShowPrompt(kHelpPageMessage, title, "Cancel", "Open", "", [] {},
                                [core = GetCore(), page] { OpenHelpPage(core, page); }, nullptr, nullptr);
}


void HelpMenuState::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  m_actions.Dispatch(event, kHelpSourceFile, __LINE__);
}
