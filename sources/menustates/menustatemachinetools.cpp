// The persistent menus of the menu state machine: building the navigation
// bar, the hands' tool bars and tool menus, the tool list and the podium,
// equipping and showing a hand's tool, and the per-frame look of the tool
// bars and the tool list.
//
// Elements are looked up by name whenever they are needed: a reload or a
// tool's menu may replace any of them, so no pointer is kept.
#include <algorithm>
#include <array>

#include "configsettings/configmanager.h"
#include "core.h"
#include "menustates/elementtexture.h"
#include "menustates/menustatemachine.h"
#include "menustates/widgetargument.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqtextengine/textengine.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "toolchain/components/hexaradialmenucomponent.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolmenuhandler.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using ToolViews = VirtualDisplay;

// The view indexes m_roots and m_ownedRoots, and the category is the event mask with which the
// tree's listeners are registered.
struct PersistentMenu {
  int view;
  const char* layout;
  uint64_t category;
};

// ReloadToolbar's menus, in the order they are rebuilt.
constexpr PersistentMenu kPersistentMenus[] = {
    {ToolViews::kNavigationBar, "NavigationBar.xml", MenuStateMachine::kNavigationBarCategory},
    {ToolViews::kRightToolBar, "ToolbarRight.xml", MenuStateMachine::kRightToolBarCategory},
    {ToolViews::kLeftToolBar, "ToolbarLeft.xml", MenuStateMachine::kLeftToolBarCategory},
    {ToolViews::kPrompt, "Prompt.xml", MenuStateMachine::kPromptCategory},
    {ToolViews::kToolList, "ToolList.xml", MenuStateMachine::kToolListCategory},
    {ToolViews::kRightToolMenu, "ToolmenuRight.xml", MenuStateMachine::kRightToolMenuCategory},
    {ToolViews::kLeftToolMenu, "ToolmenuLeft.xml", MenuStateMachine::kLeftToolMenuCategory},
    {ToolViews::kViewerPodium, "ViewerPodium.xml", MenuStateMachine::kPodiumCategory},
};

// The narrator's copies, indexed as MenuStateMachine::kNarrator*.
constexpr const char* kNarratorCopyLayouts[] = {"ToolbarRight.xml", "ToolbarLeft.xml", "ToolmenuRight.xml",
                                                "ToolmenuLeft.xml"};

// This array and the indicator names below are indexed by tool slot in loops that run to
// Toolchain::kSlotCount, so each needs at least that many entries.
constexpr const char* kSlotButtons[] = {"Tool1Button", "Tool2Button", "Tool3Button"};
constexpr const char* kSlotIndicators[] = {"Indicator1", "Indicator2", "Indicator3"};
constexpr const char* kDropdownButtons[] = {"ToolListDropdownButton1", "ToolListDropdownButton2",
                                            "ToolListDropdownButton3"};

constexpr glm::vec4 kToolGrey{0.3f, 0.3f, 0.3f, 1.0f};
constexpr glm::vec4 kToolLightGrey{0.7f, 0.7f, 0.7f, 1.0f};
constexpr float kToolHighlightGain = 1.5f;
// Items start with this bare action name. SetToolListHand then replaces it with the name plus
// "_primary" or "_secondary", so handlers have to match the spelling exactly.
constexpr const char* kToolListItemAction = "tool_list_buttom_action";

// Tool list placement, points: the column and row pitch from the first
// item's anchor, and the place of the 25th item.
constexpr float kToolListLeft = 65.0f;
constexpr float kToolListColumnPitch = 129.0f;
constexpr float kToolListTop = 85.0f;
constexpr float kToolListRowPitch = 211.0f;
// The index is zero-based and counts positions in ListTools, not the items that end up visible.
constexpr size_t kToolListCornerItem = 24;
constexpr float kToolListCornerTop = -125.0f;
// The listed tools whose names break at their blanks, and the label that
// then moves up.
constexpr size_t kToolListWrappedItems[] = {12, 18, 19, 22, 23};
// The comparison happens after blanks have become line breaks, which is why the text contains one.
constexpr const char* kRaisedToolLabel = "Auto\nSegment";
constexpr float kRaisedToolLabelBottom = -15.0f;
// Tools the list shows only in torch mode.
constexpr const char* kTorchOnlyTools[] = {"BlockSelectorTool", "AutoTrackingTool"};
// The tools whose project menus follow the opened project.
constexpr const char* kProjectMenuTools[] = {"SWCTool", "transformTool", "RoiTool", "MeshCorrectorTool"};

// The row of the i-th listed tool, given the row so far: rows hold the
// items 0-1, 2-6, 7-13, 14-16 and 17 on.
int ToolListRowOf(size_t index, int row) {
  // The thresholds are tested from the highest down and the row never decreases. Index 14 with row
  // 2 fails the first test, passes the second and gives 3; index 15 then keeps row 3. Because the
  // listing index decides, a tool that is left out does not shift later tools to another row.
  if (index >= 17 && row < 4) return 4;
  if (index >= 14 && row < 3) return 3;
  if (index >= 7 && row < 2) return 2;
  if (index >= 2 && row == 0) return 1;
  return row;
}

bool ToolNameListed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A null root is accepted, so a lookup that failed can be passed straight in as the parent of the
// next one. The change runs before this returns, which makes it fine for callers to capture locals
// by reference.
void ChangeNamedPart(GUIElement* root, const char* name, const std::function<void(GUIElement&)>& change) {
  if (GUIElement* part = root != nullptr ? root->FindChild(name) : nullptr) change(*part);
}

void ColourNamedPart(GUIElement* root, const char* name, const glm::vec4& colour) {
  ChangeNamedPart(root, name, [&colour](GUIElement& part) { part.GetRenderProxy().SetColor(colour); });
}

void ShowNamedPart(GUIElement* root, const char* name, bool visible) {
  ChangeNamedPart(root, name, [visible](GUIElement& part) { part.SetVisible(visible); });
}

// Accepts null and elements that are not Labels, and does nothing for them.
void SetToolLabelText(GUIElement* label, const std::string& text) {
  if (auto* shown = dynamic_cast<Label*>(label)) shown->SetText(text);
}


glm::vec4 GuiColour(const char* variable) { return GUILoader::GetInstance().GetColorVariable(variable); }

}  // namespace

// Setting a toolchain rebuilds the persistent menus with the current m_events, so the event
// manager should be in place first if the menus are to react. Passing null only drops the
// toolchain and leaves the menus standing.
void MenuStateMachine::SetToolchain(std::shared_ptr<Toolchain> toolchain) {
  m_toolchain = std::move(toolchain);
  if (m_toolchain) ReloadToolbar(m_events);
}

// Returns null if the layout does not load. Without an event manager the tree is still built, but
// no listeners are registered.
std::unique_ptr<GUIElement> MenuStateMachine::LoadPersistentMenu(const char* layout, NQ::EventManager* events,
                                                                 uint64_t category) {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC(layout);
  if (root && events != nullptr) root->RegisterListeners(events, category);
  return root;
}

// The old tree stops listening and its raw pointer is cleared before ownership goes to
// DeleteLater, so m_roots never refers to a tree that is on its way out. The new root may be null
// when its layout failed to load.
void MenuStateMachine::ReplacePersistentRoot(int view, std::unique_ptr<GUIElement> root) {
  if (GUIElement* previous = m_roots[view]) previous->UnregisterListeners();
  m_roots[view] = nullptr;
  DeleteLater(std::move(m_ownedRoots[view]));
  SetPersistentRoot(view, std::move(root));
}

// Does nothing without a GL context. Otherwise it replaces the root of each view in
// kPersistentMenus, the prompt's included, so element pointers taken before the call must be
// looked up again.
void MenuStateMachine::ReloadToolbar(NQ::EventManager* events) {
  if (!HasCurrentGLContext()) return;
  for (const PersistentMenu& menu : kPersistentMenus) {
    ReplacePersistentRoot(menu.view, LoadPersistentMenu(menu.layout, events, menu.category));
  }
  if (auto* volume = dynamic_cast<Slider*>(PodiumPart("VolumeSlider"))) {
    // The range is set first, so that the saved gain is applied to a slider that already spans 0
    // to 4.
    volume->SetRange(0.0f, 4.0f);
    volume->SetValue(ConfigManager::GetFloatVariable("globalAudioGain"));
  }
  for (size_t copy = 0; copy < m_narratorCopies.size(); ++copy) {
    DeleteLater(std::move(m_narratorCopies[copy]));
    // The copies are loaded without registering listeners: they are for display and take no input
    // of their own.
    m_narratorCopies[copy] = GUILoader::GetInstance().LoadDOC(kNarratorCopyLayouts[copy]);
  }
  // This has to follow the loop above, because the item template comes with the freshly loaded
  // tool list.
  BuildToolList();
  const glm::vec4 white = GuiColour("White");
  // Every slot of the narrator's bars starts in the idle look: grey button, white icon, no label
  // and no indicator. A copy that did not load is null, which the helpers skip.
  for (size_t bar : {kNarratorRightToolBar, kNarratorLeftToolBar}) {
    GUIElement* copy = m_narratorCopies[bar].get();
    for (size_t slot = 0; slot < Toolchain::kSlotCount; ++slot) {
      ColourNamedPart(copy, kSlotButtons[slot], kToolLightGrey);
      GUIElement* button = copy != nullptr ? copy->FindChild(kSlotButtons[slot]) : nullptr;
      ShowNamedPart(button, "ToolLabel", false);
      ColourNamedPart(button, "Icon", white);
      ShowNamedPart(copy, kSlotIndicators[slot], false);
    }
  }
}

// Null when the list's tree is not loaded or has no element of that name.
GUIElement* MenuStateMachine::ToolListContainer() const {
  GUIElement* list = m_roots[ToolViews::kToolList];
  return list != nullptr ? list->FindChild("ToolList") : nullptr;
}

GUIElement* MenuStateMachine::ToolBar(bool right) const { return m_roots[right ? ToolViews::kRightToolBar : ToolViews::kLeftToolBar]; }

// The template is taken out of the tree, so a second call on the same tree finds none and returns
// with the existing items untouched. To rebuild the items, load the list again through
// ReloadToolbar.
void MenuStateMachine::BuildToolList() {
  GUIElement* list = m_roots[ToolViews::kToolList];
  if (list == nullptr || !m_toolchain) return;
  // Taken out before the container is emptied, so that DeleteChildren cannot destroy it.
  std::unique_ptr<GUIElement> itemTemplate = list->RemoveChildByName("ToolButtomTemplate");
  GUIElement* container = ToolListContainer();
  if (!itemTemplate || container == nullptr) return;
  // The template was registered together with the rest of the list. It only serves as a source for
  // clones and is destroyed when this method ends, so it must stop listening.
  itemTemplate->UnregisterListeners();
  container->DeleteChildren();
  const bool torch = m_core != nullptr && m_core->GetTorchMode();
  ToolSelector* selector = m_toolchain->GetToolSelector();
  const std::vector<std::pair<std::string, int32_t>> names = selector->ListTools();
  int row = 0;
  int column = 0;
  for (size_t index = 0; index < names.size(); ++index) {
    const std::string& name = names[index].first;
    const int itemRow = ToolListRowOf(index, row);
    // A new row restarts the columns: indices 0 and 1 take row 0, columns 0 and 1, and index 2
    // takes row 1, column 0. The row is updated even for a tool that is then skipped, but the
    // column is not, so a skipped tool leaves no gap.
    if (itemRow != row) column = 0;
    row = itemRow;
    const std::shared_ptr<Tool> tool = selector->FindTool(name);
    const bool torchOnly = std::find(std::begin(kTorchOnlyTools), std::end(kTorchOnlyTools), name) !=
                           std::end(kTorchOnlyTools);
    if (!tool || (torchOnly && !torch)) continue;
    container->AddChild(MakeToolListItem(*itemTemplate, *tool, index, row, column));
    // The corner item has a fixed place and uses up no column. If indices 17 to 23 fill columns 0
    // to 6 of the last row, index 25 gets column 7.
    if (index != kToolListCornerItem) ++column;
  }
  RefreshHiddenTools();
  // Items are cloned from a template that no longer listens, so each needs its own registration
  // once it is in the container.
  if (m_events != nullptr) {
    container->ForEachChild([this](GUIElement* item) { item->RegisterListeners(m_events, kToolListCategory); });
  }
}

// The caller owns the returned item and must register its listeners after adding it. The row and
// column count from zero and are not used for the corner item.
std::unique_ptr<GUIElement> MenuStateMachine::MakeToolListItem(const GUIElement& itemTemplate, const Tool& tool,
                                                               size_t index, int row, int column) const {
  std::unique_ptr<GUIElement> item = itemTemplate.Clone();
  std::string shown = tool.GetDisplayName();
  GUIElement* label = item->FindChild("ToolButtomLabel");
  // The wrapped items are chosen by listing position, so a change in the order of ListTools
  // changes which names are broken. "Auto Segment" at one of these positions becomes two lines and
  // matches kRaisedToolLabel.
  if (std::find(std::begin(kToolListWrappedItems), std::end(kToolListWrappedItems), index) !=
      std::end(kToolListWrappedItems)) {
    std::replace(shown.begin(), shown.end(), ' ', '\n');
    if (shown == kRaisedToolLabel && label != nullptr) {
      label->SetAnchor(kAnchorBottom, kUnitPoints, kRaisedToolLabelBottom);
    }
  }
  if (index == kToolListCornerItem) {
    item->SetAnchor(kAnchorLeft, kUnitPoints, kToolListLeft);
    item->SetAnchor(kAnchorTop, kUnitPoints, kToolListCornerTop);
  } else {
    // Row 1, column 2 gives a left edge of 65 + 2 * 129 = 323 points and a top of 85 + 211 = 296
    // points.
    item->SetAnchor(kAnchorLeft, kUnitPoints, kToolListLeft + kToolListColumnPitch * static_cast<float>(column));
    item->SetAnchor(kAnchorTop, kUnitPoints, kToolListTop + kToolListRowPitch * static_cast<float>(row));
  }
  // Without a GL context the item keeps the icon it was cloned with.
  if (GUIElement* icon = item->FindChild("icon"); icon != nullptr && HasCurrentGLContext()) {
    GiveOwnSpriteTexture(*icon, IconTexture(tool.GetIcon()));
  }
  SetToolLabelText(label, shown);
  // The item carries two identities. Its element name is the display name, which is compared with
  // the toolchain's list of unavailable tools; its argument is the tool's own name, which is
  // compared with the equipped tool. Swapping them would break the greying and the highlight.
  item->SetName(tool.GetDisplayName());
  if (auto* widget = dynamic_cast<GUIWidget*>(item.get())) {
    widget->SetAction(kToolListItemAction);
    widget->SetArgument(tool.GetName());
  }
  return item;
}

// Rebuilds the toolchain's list even when no list menu is loaded, because other methods read
// GetToolList as well. Only then are the items tinted: names on the list turn dark grey, the
// others white.
void MenuStateMachine::RefreshHiddenTools() {
  GUIElement* container = ToolListContainer();
  if (!m_toolchain) return;
  m_toolchain->RebuildToolList();
  if (container == nullptr) return;
  const std::vector<std::string> hidden = m_toolchain->GetToolList();
  container->ForEachChild([&hidden](GUIElement* item) {
    item->GetRenderProxy().SetColor(ToolNameListed(hidden, item->GetName()) ? glm::vec4(0.25f, 0.25f, 0.25f, 1.0f)
                                                                      : glm::vec4(1.0f));
  });
}

// Unlike RefreshHiddenTools, this colours the icon and not the item itself. The steps run from
// weak to strong: grey or off-white first, then the accent colour if the item is the equipped
// tool.
void MenuStateMachine::RefreshToolListItem(GUIElement& item) const {
  ShowNamedPart(&item, "RightToolLabel", false);
  ShowNamedPart(&item, "LeftToolLabel", false);
  const bool unavailable = m_toolchain && ToolNameListed(m_toolchain->GetToolList(), item.GetName());
  ColourNamedPart(&item, "icon", unavailable ? kToolGrey : GuiColour("OffWhite"));
  // Input follows visibility, so a hidden item cannot be clicked.
  item.SetActive(item.IsVisible());
  if (!m_toolchain || m_display == nullptr) return;
  // The list is open for one hand at a time, and the highlight follows the tool that hand holds.
  const std::string& current =
      m_display->GetIsToolListPrimary() ? m_toolchain->GetToolName() : m_toolchain->GetOtherHandToolName();
  if (current == WidgetArgument(item)) ColourNamedPart(&item, "icon", GuiColour("Accent") * kToolHighlightGain);
}

void MenuStateMachine::SetToolListHand(bool primary) {
  GUIElement* container = ToolListContainer();
  if (container == nullptr) return;
  // The name is built from the constant and not from the widget's present action, so switching
  // hands repeatedly never piles up suffixes.
  const std::string action = std::string(kToolListItemAction) + (primary ? "_primary" : "_secondary");
  container->ForEachChild([&action](GUIElement* item) {
    if (auto* widget = dynamic_cast<GUIWidget*>(item)) widget->SetAction(action);
  });
}

// Shows which tools the narrator holds. Both hand labels appear on one item when the two names are
// equal.
void MenuStateMachine::RefreshNarratorToolListItem(GUIElement& item) const {
  const std::string& tool = WidgetArgument(item);
  ShowNamedPart(&item, "RightToolLabel", tool == m_narratorRightTool);
  ShowNamedPart(&item, "LeftToolLabel", tool == m_narratorLeftTool);
  const bool unavailable = m_toolchain && ToolNameListed(m_toolchain->GetToolList(), item.GetName());
  glm::vec4 colour = unavailable ? kToolGrey : GuiColour("Button") * kToolHighlightGain;
  // Comes last so that a tool in the narrator's hand is white even if it is unavailable here.
  if (tool == m_narratorRightTool || tool == m_narratorLeftTool) colour = GuiColour("White");
  item.GetRenderProxy().SetColor(colour);
  item.SetActive(item.IsVisible());
}

// Fills the narrator's copy of a tool menu from the stored tool name. An empty name or an unknown
// tool leaves the previous content in place.
void MenuStateMachine::RefreshNarratorToolMenu(bool right) {
  GUIElement* menu = m_narratorCopies[right ? kNarratorRightToolMenu : kNarratorLeftToolMenu].get();
  const std::string& name = right ? m_narratorRightTool : m_narratorLeftTool;
  if (menu == nullptr || name.empty() || !m_toolchain) return;
  ToolSelector* selector = m_toolchain->GetToolSelector();
  const std::shared_ptr<Tool> tool = right ? selector->GetTool(name) : selector->GetOtherHandTool(name);
  if (!tool) return;
  std::string icon;
  std::string displayName;
  std::string description;
  tool->GetNames(icon, displayName, description);
  SetToolLabelText(menu->FindChild(right ? "ToolNameRight" : "ToolNameLeft"), displayName);
  ChangeNamedPart(menu, right ? "ToolIconRight" : "ToolIconLeft", [&icon](GUIElement& shown) {
    SetElementOnlyTexture(shown, IconTexture(icon));
    shown.GetRenderProxy().SetColor(GuiColour("Button"));
  });
  GUIElement* content = menu->FindChild(right ? "UserContentRight" : "UserContentLeft");
  if (content == nullptr) return;
  ClearToolMenuContent(*content);
  ToolMenuHandler* handler = tool->GetMenuHandler();
  // Uses LoadMenuCopy where ShowToolMenu uses LoadMenu, and neither registers listeners nor
  // subscribes the handler. If there is no copy, the content stays empty, as it was cleared above.
  std::unique_ptr<GUIElement> copy = handler != nullptr ? handler->LoadMenuCopy() : nullptr;
  if (copy) content->AddChild(std::move(copy));
}

// Removes the first child until none is left, so the children shifting down does not matter. The
// handlers forget each menu while its pointer is still held here, before ownership passes to
// DeleteLater.
void MenuStateMachine::ClearToolMenuContent(GUIElement& content) {
  while (content.GetChildCount() > 0) {
    std::unique_ptr<GUIElement> removed = content.RemoveChild(content.GetChild(0));
    ForgetToolMenu(removed.get());
    DeleteLater(std::move(removed));
  }
}

// The root does not tell which tool loaded it, so the handlers of all listed tools are told, for
// both hands. The pointer serves only to identify the menu.
void MenuStateMachine::ForgetToolMenu(const GUIElement* root) const {
  if (!m_toolchain || root == nullptr) return;
  const ToolSelector* selector = m_toolchain->GetToolSelector();
  if (selector == nullptr) return;
  for (const auto& [name, order] : selector->ListTools()) {
    for (const std::shared_ptr<Tool>& tool : {selector->FindTool(name), selector->FindOtherHandTool(name)}) {
      ToolMenuHandler* handler = tool ? tool->GetMenuHandler() : nullptr;
      if (handler != nullptr) handler->ForgetMenu(root);
    }
  }
}

// Only stores the names. The narrator's items and menus show them at their next refresh.
void MenuStateMachine::SetNarratorToolNames(const std::string& right, const std::string& left) {
  m_narratorRightTool = right;
  m_narratorLeftTool = left;
}

void MenuStateMachine::RefreshToolListItems() const {
  if (GUIElement* container = ToolListContainer()) {
    container->ForEachChild([this](GUIElement* item) { RefreshToolListItem(*item); });
  }
}

void MenuStateMachine::RefreshSlotIndicators() const {
  if (!m_toolchain) return;
  for (bool right : {false, true}) {
    const size_t slot = right ? m_toolchain->GetRightSlotIndex() : m_toolchain->GetLeftSlotIndex();
    // An indicator marks the current slot only while that hand's tool menu is hidden. With the
    // menu hidden and slot 1 current, "Indicator2" shows and the other indicators do not.
    const bool menuHidden = m_display->IsViewHidden(right ? ToolViews::kRightToolMenu : ToolViews::kLeftToolMenu);
    for (size_t indicator = 0; indicator < Toolchain::kSlotCount; ++indicator) {
      ShowNamedPart(ToolBar(right), kSlotIndicators[indicator], menuHidden && slot == indicator);
    }
  }
}

void MenuStateMachine::SetTool(bool right, const std::string& name) {
  if (!m_toolchain) return;
  ToolSelector* selector = m_toolchain->GetToolSelector();
  // The name is checked before anything changes, so an unknown one leaves the hand's tool, bar and
  // menu as they are.
  if (!(right ? selector->FindTool(name) : selector->FindOtherHandTool(name))) {
    LOG_WARNING("No tool named \"%s\" to equip", name.c_str());
    return;
  }
  if (m_display != nullptr) m_display->SetViewVisible(right ? ToolViews::kRightRadial : ToolViews::kLeftRadial, false);
  // Must precede the equipping below: it finds the outgoing tool by asking the toolchain for the
  // hand's current name, which by then would be the new tool's.
  DeactivateToolMenu(right);
  const std::shared_ptr<Tool> tool = right ? m_toolchain->EquipTool(name) : m_toolchain->EquipToolOtherHand(name);
  if (!tool) return;
  ShowToolOnBar(right, *tool);
  ShowToolMenu(right, *tool);
  if (m_display == nullptr) return;
  const GUIViewport surface = m_display->GetSurface(ToolViews::kRightToolMenu);
  for (bool hand : {true, false}) {
    if (GUIElement* menu = GetToolMenuRoot(hand)) menu->Layout(surface, 0.0f, true);
  }
}

// Resets every slot to the idle look, then dresses the current one. The toolchain must be set,
// which SetTool has checked.
void MenuStateMachine::ShowToolOnBar(bool right, const Tool& tool) {
  GUIElement* bar = ToolBar(right);
  if (bar == nullptr) return;
  const bool menuOpen = m_display != nullptr && m_display->IsViewVisible(right ? ToolViews::kRightToolMenu : ToolViews::kLeftToolMenu);
  const size_t slot = right ? m_toolchain->GetRightSlotIndex() : m_toolchain->GetLeftSlotIndex();
  for (size_t index = 0; index < Toolchain::kSlotCount; ++index) {
    GUIElement* button = bar->FindChild(kSlotButtons[index]);
    ColourNamedPart(button, "Icon", kToolLightGrey);
    ShowNamedPart(button, "ToolLabel", false);
    if (button != nullptr) button->SetSelected(false);
    ShowNamedPart(bar, kSlotIndicators[index], false);
  }
  // A slot index past the end falls back to the last button, which keeps the array accesses below
  // in range.
  const size_t current = std::min(slot, Toolchain::kSlotCount - 1);
  ShowNamedPart(bar, kSlotIndicators[current], !menuOpen);
  GUIElement* button = bar->FindChild(kSlotButtons[current]);
  if (button == nullptr) return;
  SetToolLabelText(button->FindChild("Name"), tool.GetDisplayName());
  ShowNamedPart(button, "ToolLabel", true);
  ChangeNamedPart(button, "Icon", [&tool](GUIElement& icon) {
    SetElementOnlyTexture(icon, IconTexture(tool.GetIcon()));
    icon.GetRenderProxy().SetColor(GuiColour("White"));
  });
  // The current slot is marked in one of two ways: a selected button while the tool menu is open,
  // or the indicator while it is closed.
  button->SetSelected(menuOpen);
}

// Fills the hand's tool menu with the tool's name, its icon and either the menu its handler loads
// or, failing that, a plain description.
void MenuStateMachine::ShowToolMenu(bool right, Tool& tool) {
  GUIElement* menu = GetToolMenuRoot(right);
  if (menu == nullptr) return;
  SetToolLabelText(menu->FindChild(right ? "ToolNameRight" : "ToolNameLeft"), tool.GetDisplayName());
  ChangeNamedPart(menu, right ? "ToolIconRight" : "ToolIconLeft", [&tool](GUIElement& icon) {
    SetElementOnlyTexture(icon, IconTexture(tool.GetIcon()));
    icon.GetRenderProxy().SetColor(GuiColour("White"));
  });
  // These tools own a radial menu that has to be told which hand's menu it belongs to. The
  // component type differs for the last one, and a tool without the component is skipped.
  if (tool.GetName() == "CountingTool" || tool.GetName() == "MeshCorrectorTool") {
    if (auto* radial = tool.GetComponent<RadialMenuComponent>()) radial->SetMenuRoot(right);
  } else if (tool.GetName() == "RoiTool") {
    if (auto* radial = tool.GetComponent<HexaRadialMenuComponent>()) radial->SetMenuRoot(right);
  }
  GUIElement* content = menu->FindChild(right ? "UserContentRight" : "UserContentLeft");
  if (content == nullptr) return;
  // The outgoing content stops listening before it is taken apart, so its elements receive no
  // events after they are detached.
  content->UnregisterListeners();
  ClearToolMenuContent(*content);
  const uint64_t category = right ? kRightToolMenuCategory : kLeftToolMenuCategory;
  ToolMenuHandler* handler = tool.GetMenuHandler();
  std::unique_ptr<GUIElement> shown = handler != nullptr ? handler->LoadMenu() : nullptr;
  if (handler != nullptr && shown) {
    if (m_events != nullptr) {
      shown->RegisterListeners(m_events, category);
      // The handler listens to its hand's category and adds the other bits only on request. If
      // both queries return false, the mask is the category alone.
      const uint64_t mask = category | (handler->UsesMaskBit20() ? kWristMenuCategory : 0) |
                            (handler->UsesMaskBit01() ? kMenuEventMask : 0);
      m_events->Subscribe<NQ::BasicEvents::GUIAction>(handler, mask);
      m_events->Subscribe<NQ::BasicEvents::GUIPress>(handler, mask);
    }
    // Undoes the SetInactive(true) that DeactivateToolMenu applied when this tool was last put
    // away.
    handler->SetInactive(false);
    content->AddChild(std::move(shown));
    return;
  }
  // Reached when the tool has no handler or its handler loaded no menu. The label is not
  // registered for events, as it only displays text.
  auto description = std::make_unique<Label>();
  description->SetFlags(Label::kLeft | Label::kBottom);
  description->SetFontIndex(TextEngine::GetInstance().GetFontIndex("Large"));
  description->SetText(tool.GetDescription());
  description->AddAnchor(kAnchorLeft, kUnitAbsolute, 0.1f);
  description->AddAnchor(kAnchorTop, kUnitAbsolute, 0.15f);
  description->AddAnchor(kAnchorWidth, kUnitAbsolute, 0.0f);
  description->AddAnchor(kAnchorHeight, kUnitAbsolute, 0.0f);
  content->AddChild(std::move(description));
}

// Acts on the tool the hand holds at the time of the call, so it has to run before another one is
// equipped. An empty hand or a tool without a menu handler needs nothing.
void MenuStateMachine::DeactivateToolMenu(bool right) {
  if (!m_toolchain) return;
  const std::string& name = right ? m_toolchain->GetToolName() : m_toolchain->GetOtherHandToolName();
  if (name.empty()) return;
  ToolSelector* selector = m_toolchain->GetToolSelector();
  const std::shared_ptr<Tool> tool = right ? selector->GetTool(name) : selector->GetOtherHandTool(name);
  if (ToolMenuHandler* handler = tool ? tool->GetMenuHandler() : nullptr) handler->SetInactive(true);
}

// Clears the selected look of the dropdown buttons on both bars, so it does not matter which of
// them opened the list.
void MenuStateMachine::ToolListClosed() {
  for (bool right : {true, false}) {
    for (const char* name : kDropdownButtons) {
      ChangeNamedPart(ToolBar(right), name, [](GUIElement& button) { button.SetSelected(false); });
    }
  }
}

void MenuStateMachine::ReloadProjectDependentMenus(int channelCount) {
  // The wrist menu comes before the toolchain test, so it is reloaded even while no toolchain is
  // set.
  ReloadWristMenu(channelCount, m_core != nullptr && m_core->GetAttachedProject() != nullptr);
  if (!m_toolchain) return;
  ToolSelector* selector = m_toolchain->GetToolSelector();
  // The handlers reload first and the current tools are equipped again afterwards, so that the
  // menus SetTool puts on show come from handlers already updated for the project. Both hands'
  // instances are covered, whether equipped or not.
  for (const char* name : kProjectMenuTools) {
    for (const std::shared_ptr<Tool>& tool : {selector->FindTool(name), selector->FindOtherHandTool(name)}) {
      if (ToolMenuHandler* handler = tool ? tool->GetMenuHandler() : nullptr) handler->ReloadProjectDependentMenu();
    }
  }
  for (bool right : {true, false}) {
    // The name is copied because SetTool equips a tool through the same toolchain, which could
    // change the string behind a reference while it is still in use.
    const std::string current = right ? m_toolchain->GetToolName() : m_toolchain->GetOtherHandToolName();
    if (!current.empty()) SetTool(right, current);
  }
}
