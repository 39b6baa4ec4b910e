/*
 * Builds a grid of tool buttons from one template and keeps their colours and hand markers in step
 * with the toolchain, which reaches the state as its payload. LoadGUI loads the layout, fills the
 * grid and sets the actions; a press comes back through OnEvent and the action table to the state
 * machine's SetTool. Update recolours the buttons each frame, so the colours RefreshToolList sets
 * last only until the next Update.
 */
#include "menustates/toolselectionmenustate.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core.h"
#include "menustates/elementtexture.h"
#include "menustates/menustatemachine.h"
#include "menustates/widgetargument.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// The receiver names its file so in an unknown-event report.
constexpr const char* kToolSelectionSourceFile = "sources/menustates/toolselectionmenustate";
constexpr glm::vec4 kHiddenToolButton{0.3f, 0.3f, 0.3f, 1.0f};
constexpr glm::vec4 kShownToolButton{0.7f, 0.7f, 0.7f, 1.0f};
constexpr glm::vec4 kRefreshedHiddenButton{0.25f, 0.25f, 0.25f, 1.0f};

bool IsHiddenTool(const std::vector<std::string>& hidden, const std::string& name) {
  return std::find(hidden.begin(), hidden.end(), name) != hidden.end();
}

// A button without the marker is allowed: it simply shows nothing for that hand.
void ShowSelectionMarker(GUIElement& button, const char* name, bool shown) {
  if (GUIElement* marker = button.FindChild(name)) marker->SetVisible(shown);
}

}  // namespace

ToolSelectionMenuState::ToolSelectionMenuState(MenuStateMachine* machine) : IState(machine) {}

ToolSelectionMenuState::~ToolSelectionMenuState() = default;

void ToolSelectionMenuState::LoadGUI() {
  if (NQ::EventManager* events = GetEventManager()) {
    events->Subscribe<NQ::BasicEvents::GUIAction>(this, NQ::kAllEventCategories);
  }
  SetGUIRoot(GUILoader::GetInstance().LoadDOC("Toolbar.xml"));
  if (GetGUIRoot() != nullptr) BuildToolGrid();
  m_actions.Set("toolbuttom_action", [this](const NQ::BasicEvents::GUIAction& event) {
    GetStateMachine()->SetTool(event.cursor == 0, event.argument);
  });
  m_actions.Set("close_menu", [this](const NQ::BasicEvents::GUIAction&) {
    if (VirtualDisplay* display = GetStateMachine()->GetVirtualDisplay()) {
      display->SetViewVisible(VirtualDisplay::kMenuView, false);
    }
  });
}

void ToolSelectionMenuState::BuildToolGrid() {
  GUIElement* root = GetGUIRoot();
  // The template leaves the tree before the list is cleared, so DeleteChildren cannot destroy it
  // wherever it sat; from here this function owns it and frees it on return.
  std::unique_ptr<GUIElement> buttonTemplate = root->RemoveChildByName("ToolButtomTemplate");
  m_toolList = root->FindChild("ToolList");
  if (!buttonTemplate || m_toolList == nullptr) return;
  buttonTemplate->UnregisterListeners();
  m_toolList->DeleteChildren();
  const std::shared_ptr<Toolchain>& toolchain = GetPayload();
  // Refers to the template's anchors, not a clone's, so moving one button does not alter the base
  // for the next.
  const std::vector<GUIAnchor>& anchors = buttonTemplate->GetAnchors();
  if (toolchain && anchors.size() >= 4) {
    ToolSelector* selector = toolchain->GetToolSelector();
    const float spacing = anchors.front().value + anchors.back().value;
    const std::vector<std::pair<std::string, int32_t>> names = selector->ListTools();
    for (size_t k = 0; k < names.size(); ++k) {
      const std::shared_ptr<Tool> tool = selector->FindTool(names[k].first);
      // A name without a tool is skipped while k still counts, so its cell in the grid stays
      // empty.
      if (!tool) continue;
      std::unique_ptr<GUIElement> button = buttonTemplate->Clone();
      // With eight columns, k = 10 gives column 2 and row 1; at a spacing of 0.2 the button sits
      // 0.4 across and 0.2 * 1.2 = 0.24 down the rows.
      const auto column = static_cast<float>(k % kColumns);
      const auto row = static_cast<float>(k / kColumns);
      button->SetAnchor(anchors[3].kind, anchors[3].unit, column * spacing);
      button->SetAnchor(anchors[2].kind, anchors[2].unit, row * spacing * kRowSpacing);
      // Icon textures need a current GL context; without one the button is still built, only
      // without its icon.
      if (HasCurrentGLContext()) {
        GiveOwnSpriteTexture(*button, IconTexture(tool->GetIcon()));
      }
      if (auto* label = dynamic_cast<Label*>(button->FindChild("ToolButtomLabel"))) label->SetText(tool->GetDisplayName());
      button->SetName(tool->GetDisplayName());
      if (auto* widget = dynamic_cast<GUIWidget*>(button.get())) {
        widget->SetAction("toolbuttom_action");
        // HighlightToolButton reads this argument back to compare it with the held tools, and a
        // press hands it to SetTool, so it has to be the tool's own name and not the label's text.
        widget->SetArgument(tool->GetName());
      }
      m_toolList->AddChild(std::move(button));
    }
  }
  RefreshToolList();
  if (NQ::EventManager* events = GetEventManager()) {
    m_toolList->RegisterListeners(events, MenuStateMachine::kNavigationBarCategory);
  }
  // Assigned last: after an early return above it stays empty, and Update then leaves the list
  // alone.
  m_highlight = [this](GUIElement* button) { HighlightToolButton(*button); };
}

void ToolSelectionMenuState::Update(float) {
  if (m_toolList != nullptr && m_highlight) m_toolList->ForEachChild(m_highlight);
}

void ToolSelectionMenuState::HighlightToolButton(GUIElement& button) const {
  const std::shared_ptr<Toolchain>& toolchain = GetPayload();
  if (!toolchain) return;
  const std::string& tool = WidgetArgument(button);
  const bool right = tool == toolchain->GetToolName();
  const bool left = tool == toolchain->GetOtherHandToolName();
  ShowSelectionMarker(button, "RightToolLabel", right);
  ShowSelectionMarker(button, "LeftToolLabel", left);
  const bool hidden = IsHiddenTool(toolchain->GetToolList(), button.GetName());
  button.GetRenderProxy().SetColor(hidden ? kHiddenToolButton : kShownToolButton);
  // The grey is only a look: input follows visibility, so the button of a hidden tool still takes
  // presses.
  button.SetActive(button.IsVisible());
  // Comes after the grey so that the accent wins for a held tool, even a hidden one.
  if (right || left) button.GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable("AccentBrightSolid"));
}

void ToolSelectionMenuState::RefreshToolList() {
  const std::shared_ptr<Toolchain>& toolchain = GetPayload();
  if (!toolchain || m_toolList == nullptr) return;
  toolchain->RebuildToolList();
  const std::vector<std::string> hidden = toolchain->GetToolList();
  m_toolList->ForEachChild([&hidden](GUIElement* button) {
    button->GetRenderProxy().SetColor(IsHiddenTool(hidden, button->GetName()) ? kRefreshedHiddenButton : glm::vec4(1.0f));
  });
}

void ToolSelectionMenuState::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  m_actions.Dispatch(event, kToolSelectionSourceFile, __LINE__);
}
