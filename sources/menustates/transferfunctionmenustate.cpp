/*
 * Edits the current project's transfer function: opacity points dragged on a histogram, colour
 * points on a multi-slider, and a colour menu with a picker. Actions arrive at OnEvent and go
 * through the action table to handlers, which change the function and the widgets and then mostly
 * call UpdateTransferFunction. That call refreshes the key frame, the shaders' colour table and
 * the multiplayer room from the function's current state, so edits have to come before it. Slider
 * anchors are tied to colour points by index, and removed anchors stay in the tree until the next
 * Update.
 */
#include "menustates/transferfunctionmenustate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <epoxy/gl.h>
#include <glm/exponential.hpp>

#include "core.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "foundation/voxels/renderschemes/transferfunction.h"
#include "keyframes/keyframemanager.h"
#include "menustates/elementuniforms.h"
#include "menustates/menustatemachine.h"
#include "menustates/transferfunctioneditrules.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqgui/guidraggable.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guimultislider.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqrender/nqfbo.h"
#include "projects/voxelproject/voxelproject.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// The receiver names its file so in an unknown-event report.
constexpr const char* kTransferMenuSourceFile = "sources/menustates/transferfunctionmenustate";
// The picked colour on screen is sRGB; the function holds linear colours.
constexpr float kTransferMenuGamma = 2.2f;
// Views of the menu display hidden while an anchor is dragged: the
// navigation bar and the right tool menu.
constexpr int kTransferMenuNavigationView = 1;
constexpr int kTransferMenuToolMenuView = 4;
// The view whose frame buffer PickColor reads the colour from.
constexpr int kTransferMenuPanelView = 0;

// Takes the result of Element as it is: a layout without the element gives null, which is ignored.
void ShowTransferMenuElement(GUIElement* element, bool visible) {
  if (element != nullptr) element->SetVisible(visible);
}

// Every direct child of `element` takes pointer input exactly when `on`.
void SetTransferMenuChildrenActive(GUIElement* element, bool on) {
  if (element == nullptr) return;
  element->ForEachChild([on](GUIElement* child) { child->SetActive(on); });
}

// Both the histogram mapping and PickColor divide by the extent, so they test it here first.
bool HasTransferMenuExtent(const GUIElement& element) {
  return element.GetHalfSize().x > 0.0f && element.GetHalfSize().y > 0.0f;
}

void ColorTransferMenuElement(GUIElement* element, const glm::vec4& color) {
  if (element != nullptr) element->GetRenderProxy().SetColor(color);
}

// The field's hue has a uniform of its own: u_color is every element's
// colour (a vec4 its proxy sends), and the field is drawn unaffected by it.
void SetPickerHue(GUIElement& picker, const glm::vec3& hue) {
  if (NQ::MaterialInstance* material = picker.GetRenderProxy().GetMaterial().get()) {
    material->SetParameterVec3("u_hue", hue);
  }
}

// The octree holds zero bins until its first histogram pass is done; only a
// finished pass counts. Empty without one (or without a project).
std::vector<glm::vec4> ComputedHistogram(VoxelProject* project) {
  if (project == nullptr || !project->GetOctree()->GetIsHistogramReady()) return {};
  return project->GetOctree()->GetHistogram();
}

}  // namespace

TransferFunctionMenuState::TransferFunctionMenuState(MenuStateMachine* owner)
    : IState(owner),
      m_anchorTemplate(GUILoader::GetInstance().LoadDOC("MultiSliderAnchorTemplate.xml")),
      m_presetButtonTemplate(GUILoader::GetInstance().LoadDOC("PresetMenuButtonTemplate.xml")),
      m_colorTable(TransferFunctionEditRules::kColorTableSize, glm::vec4(0.0f)) {
  // Without a project or its render schemes there is no function to edit; the destructor, LoadGUI,
  // OnEvent and UpdateTransferFunction test for that and do nothing.
  if (VoxelProject* project = GetCurrentProject()) {
    if (RenderSchemes* schemes = project->GetRenderSchemes()) m_transferFunction = schemes->GetTransferFunction();
  }
  FillActions();
  // Runs at the start of UpdateTransferFunction, when the handler has already changed the
  // function, so the recapture sees the new values.
  m_recordKeyFrame = [this] {
    if (KeyFrameManager* keyFrames = GetCore() != nullptr ? GetCore()->GetKeyFrameManager() : nullptr) {
      keyFrames->RecaptureCoveringKeyFrame(false);
    }
  };
  m_narrationState = [this] {
    // Without a core or a player the state is 0, the same value ShareWithRoom takes when this hook
    // is empty.
    const NarrationPlayer* player = GetCore() != nullptr ? GetCore()->GetNarrationPlayer() : nullptr;
    return player != nullptr ? player->GetState() : 0;
  };
}

TransferFunctionMenuState::~TransferFunctionMenuState() {
  if (m_transferFunction == nullptr) return;
  // Undoes what an unfinished drag leaves behind: the editing mark on the function, and the
  // navigation bar and tool menu views, which belong to the display and would otherwise stay
  // hidden after this menu is gone.
  m_transferFunction->SetIsEditing(false);
  SetDragFocus(false);
}

void TransferFunctionMenuState::FillActions() {
  using Event = NQ::BasicEvents::GUIAction;
  // Wraps a member function as a table entry. The inner lambda copies the handler pointer, because
  // the entries are called long after this function has returned.
  const auto toMenu = [this](void (TransferFunctionMenuState::*handler)(const Event&)) {
    return [this, handler](const Event& event) { (this->*handler)(event); };
  };
  m_actions.Set("transferFunction_exit", toMenu(&TransferFunctionMenuState::OnExit));
  m_actions.Set("dragHistogram", toMenu(&TransferFunctionMenuState::OnDragHistogram));
  m_actions.Set("dragColor", toMenu(&TransferFunctionMenuState::OnDragColor));
  m_actions.Set("openColorMenu", [this](const Event&) { OpenColorMenu(true, false); });
  m_actions.Set("openEditColorMenu", [this](const Event& event) {
    // The argument is the pressed anchor's number, written by AddSliderAnchor. It is stored before
    // the menu opens because OpenColorMenu uses it to find the colour being edited.
    m_editColorIndex = std::atoi(event.argument.c_str());
    OpenColorMenu(true, true);
  });
  m_actions.Set("removeOpacityAnchor", toMenu(&TransferFunctionMenuState::OnRemoveOpacityAnchor));
  m_actions.Set("closeMenu", [this](const Event&) {
    OpenColorMenu(false, false);
    OpenPresetMenu(false);
  });
  m_actions.Set("openPresetMenu", [this](const Event&) { OpenPresetMenu(true); });
  m_actions.Set("slide_hue", toMenu(&TransferFunctionMenuState::OnSlideHue));
  m_actions.Set("addColor", toMenu(&TransferFunctionMenuState::OnAddColor));
  m_actions.Set("editColor", toMenu(&TransferFunctionMenuState::OnEditColor));
  m_actions.Set("removeColor", toMenu(&TransferFunctionMenuState::OnRemoveColor));
  m_actions.Set("colorSliderChange", toMenu(&TransferFunctionMenuState::OnColorSliderChange));
  m_actions.Set("savePreset", [this](const Event&) { SavePreset(m_currentPreset); });
  m_actions.Set("applyPreset", toMenu(&TransferFunctionMenuState::OnApplyPreset));
  m_actions.Set("applyDefaultPreset", toMenu(&TransferFunctionMenuState::OnApplyDefaultPreset));
  m_actions.Set("clearPreset", toMenu(&TransferFunctionMenuState::OnClearPreset));
  m_actions.Set("previousPresetPage", toMenu(&TransferFunctionMenuState::OnPreviousPresetPage));
  m_actions.Set("nextPresetPage", toMenu(&TransferFunctionMenuState::OnNextPresetPage));
}

void TransferFunctionMenuState::LoadGUI() {
  if (m_transferFunction == nullptr) return;
  if (NQ::EventManager* events = GetEventManager()) {
    events->Subscribe<NQ::BasicEvents::GUIAction>(this, NQ::kAllEventCategories);
  }
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("TransferFunctionMenu.xml");
  if (root == nullptr) return;
  // Element searches the tree under this root, so the calls below that look up widgets have to
  // follow it.
  SetGUIRoot(std::move(root));
  ShowRemoveLabel();
  m_presets.ReadUserDocument();
  RebuildColorSlider();
  ShowPresetPage(0);
  OpenColorMenu(false, false);
  OpenPresetMenu(false);
  ShowPresetOptions();
  LoadHistogram();
  if (GUIElement* histogram = Element("TransferFunctionHistogram")) {
    const glm::vec4 accent = GUILoader::GetInstance().GetColorVariable("AccentSolid");
    WriteElementUniform(*histogram, "u_opacityColor", std::vector<glm::vec4>{accent});
  }
  // Runs last, when the slider and the histogram exist, to give their shaders the colour table and
  // the opacity points. Like any other full update it also runs the key frame hook and may send
  // the function to the room.
  UpdateTransferFunction(true);
}

void TransferFunctionMenuState::LoadHistogram() {
  VoxelProject* project = GetCurrentProject();
  std::vector<glm::vec4> bins = ComputedHistogram(project);
  // Empty bins mean that no histogram pass has finished. One zero bin is then written, so that the
  // shader has defined data, a pass is requested, and Update looks again each frame until the
  // result is there.
  m_waitingForHistogram = bins.empty();
  if (m_waitingForHistogram) {
    bins.assign(1, glm::vec4(0.0f));
    if (project != nullptr) project->CreateHistogram();
  }
  WriteHistogram(bins);
}

void TransferFunctionMenuState::WriteHistogram(const std::vector<glm::vec4>& bins) {
  if (GUIElement* histogram = Element("TransferFunctionHistogram")) {
    WriteElementUniform(*histogram, "u_histogram[0]", bins);
  }
}

void TransferFunctionMenuState::Update(float) {
  GUIElement* root = GetGUIRoot();
  if (root == nullptr) return;
  // Only an element still in the tree is touched: one taken out before
  // (listed twice) is gone.
  for (GUIElement* element : m_detached) {
    // Handlers only list elements through Detach; the removal happens here, so handling an action
    // does not itself destroy part of the tree. The listeners go before the element is freed, so
    // the event manager is not left with pointers to it.
    if (std::unique_ptr<GUIElement> taken = root->RemoveChild(element)) taken->UnregisterListeners();
  }
  m_detached.clear();
  if (!m_waitingForHistogram) return;
  VoxelProject* project = GetCurrentProject();
  if (project == nullptr) return;
  const std::vector<glm::vec4> bins = ComputedHistogram(project);
  if (bins.empty()) return;
  // Cleared once real bins are there, which ends the polling; later frames return before asking
  // for the project.
  m_waitingForHistogram = false;
  WriteHistogram(bins);
  UpdateTransferFunction(true);
}

// Popping comes last, and OnExit returns right after calling this, so nothing here works on the
// state once it has left the stack. AddSliderAnchor copes with the missing anchor template.
void TransferFunctionMenuState::Close() {
  m_anchorTemplate.reset();
  m_presetButtonTemplate.reset();
  GetStateMachine()->PopState();
}

// The receiver hears every menu's actions; those of other menus (the
// navigation bar, the tool menus) are theirs and pass without a word.
void TransferFunctionMenuState::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  // The handlers use m_transferFunction without testing it and rely on this check.
  if (m_transferFunction == nullptr || GetGUIRoot() == nullptr || !m_actions.Has(event.action)) return;
  m_actions.Dispatch(event, kTransferMenuSourceFile, __LINE__);
}

GUIElement* TransferFunctionMenuState::Element(const std::string& name) const {
  return GetGUIRoot() != nullptr ? GetGUIRoot()->FindChild(name) : nullptr;
}

GUIElement* TransferFunctionMenuState::SliderAnchorElement(int index) const {
  GUIElement* slider = Element("ColorSlider");
  if (slider == nullptr) return nullptr;
  const std::string name = std::to_string(index);
  for (size_t i = 0; i < slider->GetChildCount(); ++i) {
    GUIElement* child = slider->GetChild(i);
    // A detached anchor keeps its name until the next Update, so two children can share a number
    // for a while. After anchor 1 of 0, 1, 2 is removed, the old "1" is still a child when "2" is
    // renamed to "1"; skipping detached elements makes the lookup return the live one.
    if (child->GetName() == name && std::find(m_detached.begin(), m_detached.end(), child) == m_detached.end()) {
      return child;
    }
  }
  return nullptr;
}

// Marks an element for removal at the next Update. Null is accepted, so the result of a failed
// lookup can be passed straight in, and an element already listed is not added twice.
void TransferFunctionMenuState::Detach(GUIElement* element) {
  if (element == nullptr || std::find(m_detached.begin(), m_detached.end(), element) != m_detached.end()) return;
  m_detached.push_back(element);
}

void TransferFunctionMenuState::ShowRemoveLabel() {
  ShowTransferMenuElement(Element("RemoveOpacityAnchorLabel"), m_removeMode);
}

// ---- the function and the room

void TransferFunctionMenuState::UpdateTransferFunction(bool share) {
  if (m_transferFunction == nullptr) return;
  if (m_recordKeyFrame) m_recordKeyFrame();
  // Sampled once and kept, since the histogram and the colour slider both draw with the same
  // table.
  m_colorTable = TransferFunctionEditRules::ColorTable(*m_transferFunction);
  if (GUIElement* histogram = Element("TransferFunctionHistogram")) {
    const std::vector<TransferFunction::OpacityPoint> points = m_transferFunction->GetOpacityPoints();
    std::vector<glm::vec2> anchors;
    anchors.reserve(points.size());
    for (const auto& [step, opacity] : points) anchors.emplace_back(step, opacity);
    WriteElementUniform(*histogram, "u_colors[0]", m_colorTable);
    // The count goes with the array because the length of a uniform array does not tell the shader
    // how many entries are in use.
    WriteElementUniform(*histogram, "u_numOpacityAnchors", static_cast<int>(anchors.size()));
    WriteElementUniform(*histogram, "u_opacityAnchors[0]", anchors);
  }
  if (GUIElement* slider = Element("ColorSlider")) WriteElementUniform(*slider, "u_colors[0]", m_colorTable);
  ShareWithRoom(share);
}

// Shared while connected and no narration plays back (unless the edit
// asks not to), and always while a narration is being recorded, so that
// the recording holds every step of a drag.
void TransferFunctionMenuState::ShareWithRoom(bool share) {
  MultiplayerClient* client = GetCore() != nullptr ? GetCore()->GetMultiplayerClient() : nullptr;
  if (client == nullptr) return;
  const int narration = m_narrationState ? m_narrationState() : 0;
  // An opacity drag passes share as false while held and true on release. Its steps therefore
  // reach the client only during a recording, while the release is also sent when connected with
  // no playback running or paused.
  const bool connected = share && client->GetState() == MultiplayerClient::Connected &&
                         narration != kNarrationPlaying && narration != kNarrationPaused;
  if (!connected && narration != kNarrationRecording) return;
  client->UpdateTransferFunctionColors(m_transferFunction->GetColorPoints());
  client->UpdateTransferFunctionOpacity(m_transferFunction->GetOpacityPoints());
}

// ---- opacity

void TransferFunctionMenuState::OnDragHistogram(const NQ::BasicEvents::GUIAction& event) {
  GUIElement* histogram = Element("TransferFunctionHistogram");
  // Before the first layout the histogram has no extent to map onto.
  if (histogram == nullptr || !HasTransferMenuExtent(*histogram)) return;
  const glm::vec2 unit = TransferFunctionEditRules::UnitSquarePosition({event.value, event.value2},
                                                                       histogram->GetCenter(), histogram->GetHalfSize());
  // The event's position becomes (step, opacity) on the unit square: the middle of the histogram
  // is (0.5, 0.5), and a pointer beyond an edge is held at that edge.
  EditOpacity(unit.x, unit.y, event.inProgress);
  m_transferFunction->SetIsEditing(event.inProgress);
  // Until the preset menu opens again.
  if (GUIElement* window = Element("PresetWindow")) window->SetActive(false);
}

// Handles one step of a press, with `pressed` false on release. With a point at (0.5, 0.5), a
// pointer at (0.55, 0.5) is 0.05 away and moves it; a new press at (0.9, 0.9) is about 0.57 away
// and adds a point there. In remove mode a release near a point deletes it.
void TransferFunctionMenuState::EditOpacity(float u, float v, bool pressed) {
  u = std::clamp(u, 0.0f, 1.0f);
  v = std::clamp(v, 0.0f, 1.0f);
  float distance = 0.0f;
  const int nearest =
      TransferFunctionEditRules::NearestOpacityPoint(m_transferFunction->GetOpacityPoints(), {u, v}, distance);
  if (static_cast<double>(distance) >= TransferFunctionEditRules::kGrabRadius) {
    // A quick drag can move more than the grab radius in one step. While the press is held, the
    // nearest point still follows the pointer instead of a new point being added.
    if (pressed && m_dragging) {
      SetDragFocus(true);
      m_transferFunction->SetOpacityPointPosition(nearest, u);
      m_transferFunction->SetOpacityPointValue(nearest, v);
    } else if (pressed && !m_removeMode) {
      // AddOpacityPoint takes the opacity first and the step second, the reverse of the (step,
      // opacity) order in which points are stored.
      m_transferFunction->AddOpacityPoint(v, u);
    }
  } else if (!m_removeMode) {
    SetDragFocus(pressed);
    m_transferFunction->SetOpacityPointPosition(nearest, u);
    m_transferFunction->SetOpacityPointValue(nearest, v);
    UpdateTransferFunction(!pressed);
  } else if (pressed) {
    // Removal waits for the release. Moving away from every point before letting go ends in the
    // far branch, which deletes nothing and leaves remove mode on.
    UpdateTransferFunction(false);
  } else {
    m_transferFunction->RemoveOpacityPoint(nearest);
    m_removeMode = false;
    ShowRemoveLabel();
    UpdateTransferFunction(true);
  }
  // Set after the branches, which need the state of the previous step to tell a held drag from a
  // new press.
  m_dragging = pressed;
}

void TransferFunctionMenuState::OnRemoveOpacityAnchor(const NQ::BasicEvents::GUIAction&) {
  // With no points there is nothing to remove, so the mode is left as it is.
  if (m_transferFunction->GetOpacityPoints().empty()) return;
  m_removeMode = !m_removeMode;
  ShowRemoveLabel();
}

// Clears the view around the histogram while something is dragged and restores it afterwards. It
// runs again on each step of a drag, so calling it repeatedly with the same value must stay
// harmless. Both submenus are hidden either way.
void TransferFunctionMenuState::SetDragFocus(bool focus) {
  const glm::vec4 clear(0.0f);
  if (GUIElement* background = Element("Background")) {
    background->SetCollapsed("body", focus, GUILoader::GetInstance().GetColorVariable("Background"));
  }
  if (GUIElement* body = Element("body")) body->SetCollapsed("TransferFunctionMenu", focus, clear);
  ShowTransferMenuElement(Element("TransferFunctionColorMenu"), false);
  ShowTransferMenuElement(Element("TransferFunctionPresetMenu"), false);
  ShowPresetOptions();
  GUIElement* histogram = Element("TransferFunctionHistogram");
  if (GUIElement* panel = Element("TransferFunctionMenu")) {
    panel->SetCollapsed("TransferFunctionHistogram", focus, clear);
  }
  // The slider follows the histogram's visibility, not the focus: colour anchors are dragged under
  // the same focus and must stay in view.
  ShowTransferMenuElement(Element("ColorSlider"), histogram != nullptr && histogram->IsVisible());
  ShowRemoveLabel();
  if (VirtualDisplay* display = GetStateMachine()->GetVirtualDisplay()) {
    display->SetViewVisible(kTransferMenuNavigationView, !focus);
    display->SetViewVisible(kTransferMenuToolMenuView, !focus);
  }
}

// ---- colour points

void TransferFunctionMenuState::AddSliderAnchor(const glm::vec3& color, float value) {
  auto* slider = dynamic_cast<MultiSlider*>(Element("ColorSlider"));
  GUIElement* source = m_anchorTemplate != nullptr ? m_anchorTemplate->FindChild("SliderAnchor") : nullptr;
  if (slider == nullptr || source == nullptr) return;
  std::unique_ptr<GUIElement> anchor = source->Clone();
  // The count before adding is the new anchor's index. Name and button argument both carry it, so
  // an anchor can be found by number and its button can report which colour point it edits.
  const std::string number = std::to_string(m_colorAnchorCount);
  anchor->SetName(number);
  anchor->RemoveChildByName("SliderValue");
  if (auto* button = dynamic_cast<GUIWidget*>(anchor->FindChild("SliderButton"))) {
    button->SetAction("openEditColorMenu");
    button->SetArgument(number);
  }
  ColorTransferMenuElement(anchor->FindChild("SliderButtonBackground"), glm::vec4(color, 1.0f));
  // Kept because the unique_ptr is moved into the slider on the next line, while the listeners are
  // registered after that.
  GUIElement* added = anchor.get();
  slider->AddAnchor(std::move(anchor), value);
  if (NQ::EventManager* events = GetEventManager()) added->RegisterListeners(events, MenuStateMachine::kMenuEventMask);
  ++m_colorAnchorCount;
}

void TransferFunctionMenuState::RebuildColorSlider() {
  auto* slider = dynamic_cast<MultiSlider*>(Element("ColorSlider"));
  // Runs from the last anchor to the first, so removing one does not shift the numbers still to
  // come. The count ends at 0, and the new anchors are numbered from 0 again in the order of the
  // function's colour points.
  for (int n = m_colorAnchorCount - 1; n >= 0; --n) {
    Detach(SliderAnchorElement(n));
    if (slider != nullptr) slider->RemoveAnchor(n);
    --m_colorAnchorCount;
  }
  for (const auto& [step, color] : m_transferFunction->GetColorPoints()) AddSliderAnchor(color, step);
}

void TransferFunctionMenuState::OnRemoveColor(const NQ::BasicEvents::GUIAction&) {
  OpenColorMenu(false, false);
  const int index = m_editColorIndex;
  m_transferFunction->RemoveColorPoint(index);
  // Detached before the renumbering below, so the lookups there no longer find the removed anchor
  // under its old number.
  Detach(SliderAnchorElement(index));
  if (auto* slider = dynamic_cast<MultiSlider*>(Element("ColorSlider"))) slider->RemoveAnchor(index);
  // Closes the gap in the numbering: after removing 1 of four anchors, 2 becomes 1 and 3 becomes
  // 2. Without this the later buttons would name the wrong colour point. Going upwards, each
  // number is already free when it is given out.
  for (int k = index; k + 1 < m_colorAnchorCount; ++k) {
    GUIElement* later = SliderAnchorElement(k + 1);
    if (later == nullptr) continue;
    later->SetName(std::to_string(k));
    if (auto* button = dynamic_cast<GUIWidget*>(later->FindChild("SliderButton"))) {
      button->SetArgument(std::to_string(k));
    }
  }
  --m_colorAnchorCount;
  UpdateTransferFunction(true);
}

void TransferFunctionMenuState::OnAddColor(const NQ::BasicEvents::GUIAction&) {
  OpenColorMenu(false, false);
  // The function gets the linear colour and the anchor the colour as picked: a component of 0.5 is
  // stored as 0.5 to the power 2.2, about 0.22, while the anchor shows 0.5.
  m_transferFunction->AddColorPoint(glm::pow(m_pickedColor, glm::vec3(kTransferMenuGamma)));
  AddSliderAnchor(m_pickedColor, 1.0f);
  UpdateTransferFunction(true);
}

void TransferFunctionMenuState::OnEditColor(const NQ::BasicEvents::GUIAction&) {
  OpenColorMenu(false, false);
  m_transferFunction->SetColorPointColor(m_editColorIndex, glm::pow(m_pickedColor, glm::vec3(kTransferMenuGamma)));
  // Only the background is recoloured; the anchor keeps its number and its place on the slider.
  if (GUIElement* anchor = SliderAnchorElement(m_editColorIndex)) {
    ColorTransferMenuElement(anchor->FindChild("SliderButtonBackground"), glm::vec4(m_pickedColor, 1.0f));
  }
  UpdateTransferFunction(true);
}

void TransferFunctionMenuState::OnColorSliderChange(const NQ::BasicEvents::GUIAction& event) {
  SetDragFocus(event.inProgress);
  m_transferFunction->SetColorPointPosition(std::atoi(event.argument.c_str()), event.value);
  // Unlike an opacity drag, each step here asks to be shared, not just the release.
  UpdateTransferFunction(true);
}

// ---- colour menu and picker

void TransferFunctionMenuState::OpenColorMenu(bool open, bool edit) {
  ShowTransferMenuElement(Element("TransferFunctionColorMenu"), open);
  SetTransferMenuChildrenActive(Element("ColorMenuBackground"), open);
  SetTransferMenuChildrenActive(Element("EditSliderButtons"), open);
  GUIElement* panel = Element("TransferFunctionMenu");
  // The main panel and the colour menu take turns: showing one hides the other and stops its
  // children taking input. OnExit relies on this to tell whether a submenu is open.
  ShowTransferMenuElement(panel, !open);
  SetTransferMenuChildrenActive(panel, !open);
  if (GUIElement* slider = Element("ColorSlider")) {
    // The helper above reaches direct children only, while these buttons sit inside the anchors,
    // so they are switched one by one.
    slider->ForEachChild([open](GUIElement* anchor) {
      if (GUIElement* button = anchor->FindChild("SliderButton")) button->SetActive(!open);
    });
  }
  if (!open) return;
  // Each opening starts from pure red, and the parts must agree on it: hue 0 for the field and the
  // slider, and the cursor in the top right corner, moved in by the inset.
  SetPickedColor({1.0f, 0.0f, 0.0f});
  GUIElement* picker = Element("ColorPicker");
  if (picker != nullptr) SetPickerHue(*picker, m_pickedColor);
  if (auto* cursor = dynamic_cast<Draggable*>(Element("ColorPickerCursor")); cursor != nullptr && picker != nullptr) {
    cursor->SetPosition(picker->GetCenter() + picker->GetHalfSize() - glm::vec2(kPickerInset));
    cursor->SetActive(false);
  }
  if (auto* hue = dynamic_cast<Slider*>(Element("HueSlider"))) hue->SetValue(0.0f);
  ShowTransferMenuElement(Element("EditColorPreview"), edit);
  ShowTransferMenuElement(Element("EditColorLabels"), edit);
  ShowTransferMenuElement(Element("EditSliderButtons"), edit);
  // Runs after the general activation above and overrides it: when a colour is being added, the
  // edit buttons are hidden and must not take input.
  SetTransferMenuChildrenActive(Element("EditSliderButtons"), edit);
  ShowTransferMenuElement(Element("AddButton"), !edit);
  if (GUIElement* add = Element("AddButton")) add->SetActive(!edit);
  if (!edit) return;
  GUIElement* anchor = SliderAnchorElement(m_editColorIndex);
  GUIElement* old = anchor != nullptr ? anchor->FindChild("SliderButtonBackground") : nullptr;
  // The old colour comes from the anchor's background, so the preview matches what the slider
  // shows for that point.
  if (old != nullptr) ColorTransferMenuElement(Element("EditColorPreview"), old->GetRenderProxy().GetColor());
}

void TransferFunctionMenuState::SetPickedColor(const glm::vec3& color) {
  m_pickedColor = color;
  ColorTransferMenuElement(Element("ColorPreview"), glm::vec4(color, 1.0f));
}

void TransferFunctionMenuState::OnSlideHue(const NQ::BasicEvents::GUIAction& event) {
  GUIElement* picker = Element("ColorPicker");
  if (picker == nullptr) return;
  // The event's value is the hue in degrees, as HueColor takes it; 120 turns the field's hue to
  // green.
  SetPickerHue(*picker, TransferFunctionEditRules::HueColor(event.value));
  if (GUIElement* cursor = Element("ColorPickerCursor")) PickColor(cursor->GetCenter());
}

void TransferFunctionMenuState::OnDragColor(const NQ::BasicEvents::GUIAction& event) {
  GUIElement* picker = Element("ColorPicker");
  if (picker == nullptr) return;
  // The position is held at least the inset away from the field's edges, so the cursor and the
  // sampled pixel stay within the field.
  const glm::vec2 low = picker->GetCenter() - picker->GetHalfSize() + glm::vec2(kPickerInset);
  const glm::vec2 high = picker->GetCenter() + picker->GetHalfSize() - glm::vec2(kPickerInset);
  const glm::vec2 at = glm::clamp(glm::vec2(event.value, event.value2), low, high);
  if (VirtualDisplay* display = GetStateMachine()->GetVirtualDisplay()) display->HideCursor(event.cursor);
  if (auto* cursor = dynamic_cast<Draggable*>(Element("ColorPickerCursor"))) cursor->SetPosition(at);
  PickColor(at);
}

// Takes the colour from the drawn menu instead of computing it. The layout plane has its origin in
// the middle: with a half size of (2, 1) and a surface of 1000 by 500 pixels, position (1, 0)
// becomes (0.75, 0.5) and reads pixel (750, 250). Rows count from the bottom in GL, which matches
// the upward y axis, so nothing is flipped.
void TransferFunctionMenuState::PickColor(glm::vec2 position) {
  VirtualDisplay* display = GetStateMachine()->GetVirtualDisplay();
  NQ::FBO* framebuffer = display != nullptr ? display->GetFrameBuffer(kTransferMenuPanelView) : nullptr;
  // Without a frame buffer or a laid-out root, the last picked colour stays.
  if (framebuffer == nullptr || GetGUIRoot() == nullptr || !HasTransferMenuExtent(*GetGUIRoot())) return;
  const glm::vec2 half = GetGUIRoot()->GetHalfSize();
  const GUIViewport surface = display->GetSurface(kTransferMenuPanelView);
  const glm::vec2 unit = (position + half) / (2.0f * half);
  glm::vec3 color(0.0f);
  // glReadPixels reads from the bound frame buffer, so the menu's own has to be bound around the
  // call.
  framebuffer->Bind();
  glReadPixels(static_cast<GLint>(unit.x * static_cast<float>(surface.widthPx)),
               static_cast<GLint>(unit.y * static_cast<float>(surface.heightPx)), 1, 1, GL_RGB, GL_FLOAT, &color[0]);
  framebuffer->Unbind();
  SetPickedColor(color);
}

void TransferFunctionMenuState::OnExit(const NQ::BasicEvents::GUIAction&) {
  GUIElement* panel = Element("TransferFunctionMenu");
  // A visible main panel means that no colour menu covers it, so the exit closes the whole menu.
  // Otherwise it only goes back to the panel, and a second exit then closes.
  if (panel != nullptr && panel->IsVisible()) {
    Close();
    return;
  }
  OpenColorMenu(false, false);
  OpenPresetMenu(false);
}
