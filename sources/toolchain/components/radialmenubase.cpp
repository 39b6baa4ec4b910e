/*
 * Runs one hand's radial menu from the touchpad press to the chosen item's callback. A press can
 * open the display's view when an outer item has a callback; from then on Update recomputes the
 * active items, places the panel or the buttons, finds the current item and runs Leave, Enter and
 * Hover as it changes. A release runs Select and hides the view. Whether the menu is open is kept
 * in the virtual display alone, so without a display it cannot open and Update does nothing.
 * m_currentItem and m_previousItem carry the selection between these steps, and Open resets both
 * to None.
 */
#include "toolchain/components/radialmenubase.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "interactiveobject/interactivepoint.h"
#include "interactiveobject/objectscene.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqmaterials/nqmaterial.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqmaterials/nqmateriallibrary.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "toolchain/components/swipecontrolcomponent.h"
#include "toolchain/tool.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

constexpr const char* kRadialButtonSceneName = "Default";
constexpr const char* kRadialIconMaterialName = "Radial Icon Material";
constexpr float kRadialButtonSpread = 0.1f;
// The touchpad-mode panel: half size, tilted back 60 degrees, lifted along
// the controller's y and z axes.
constexpr float kRadialPanelScale = 0.5f;
constexpr float kRadialPanelTilt = -1.0471976f;
constexpr float kRadialPanelLift = 0.2f;
constexpr float kRadialPanelBack = 0.14f;
const glm::vec4 kRadialIdleColor(40.0f / 255.0f, 40.0f / 255.0f, 40.0f / 255.0f, 1.0f);

}  // namespace

// Each button is shared: the scene finds it by the tip's position, and m_buttons leads from the
// found object back to its item.
RadialMenuBase::RadialMenuBase(Tool* tool, const std::vector<int>& buttonItems)
    : ToolComponent(tool), m_scene(std::make_unique<ObjectScene>()) {
  for (int item : buttonItems) {
    auto button = std::make_shared<InteractivePoint>();
    button->SetRadius(kButtonRadius);
    m_scene->AddObject(button, kRadialButtonSceneName);
    m_buttons.emplace_back(item, std::move(button));
  }
}

// Defined here, where ObjectScene is a complete type, as the unique_ptr member needs for deletion.
RadialMenuBase::~RadialMenuBase() = default;

bool RadialMenuBase::IsRightHand() const { return GetTool()->GetIsRight(); }

int RadialMenuBase::View() const { return IsRightHand() ? VirtualDisplay::kRightRadial : VirtualDisplay::kLeftRadial; }

bool RadialMenuBase::IsTouchpadMode() const {
  return ConfigManager::GetBoolVariable(IsRightHand() ? "primaryRadialMenuTouchpadMode"
                                                      : "secondaryRadialMenuTouchpadMode");
}

VirtualDisplay* RadialMenuBase::GetDisplay() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetVirtualDisplay() : nullptr;
}

bool RadialMenuBase::IsOpen() const {
  const VirtualDisplay* const display = GetDisplay();
  return display != nullptr && display->IsViewVisible(View());
}

glm::vec3 RadialMenuBase::Tip() const { return GetControllerTipPosition(GetTool()->GetController()); }

void RadialMenuBase::SetItemCallback(int item, int kind, Callback callback) {
  if (kind < 0 || kind >= RadialItemEvent::kEventCount) return;
  if (callback)
    m_callbacks[kind][item] = std::move(callback);
  else
    m_callbacks[kind].erase(item);
}

bool RadialMenuBase::HasItemCallback(int item, int kind) const {
  return kind >= 0 && kind < RadialItemEvent::kEventCount && m_callbacks[kind].count(item) != 0;
}

void RadialMenuBase::SetItemIcon(int item, NQ::TexturePtr icon) {
  GUIElement* const root = LoadedMenuRoot().get();
  if (root == nullptr) return;
  // LoadedMenuRoot above has also loaded m_blankIcon, so this must come after it.
  if (!icon) icon = m_blankIcon;
  const std::string name = RadialDirectionName(item);
  for (size_t index = 0; index < root->GetChildCount(); ++index) {
    GUIElement* const element = root->GetChild(index);
    if (element->GetName() != name) continue;
    NQ::Shader* const program = NQ::ShaderManager::GetInstance().GetShader(
        "SpriteTexturedUndoGamma.fs", "SpriteTexturedUndoGamma.vs", "");
    const NQ::MaterialPtr material = NQ::MaterialLibrary::GetInstance().CreateMaterial(kRadialIconMaterialName, program);
    if (!material) continue;
    const NQ::MaterialInstancePtr instance = material->CreateInstance(kRadialIconMaterialName);
    if (icon) instance->GetTextures().push_back(icon);
    for (size_t child = 0; child < element->GetChildCount(); ++child)
      element->GetChild(child)->GetRenderProxy().SetMaterial(instance);
  }
  SetMenuRoot(IsRightHand());
}

void RadialMenuBase::SetItemLabel(int item, const std::string& label) { m_labels[item] = label; }

std::string RadialMenuBase::GetItemLabel(int item) const {
  const auto found = m_labels.find(item);
  return found != m_labels.end() ? found->second : std::string();
}

void RadialMenuBase::RemoveItem(int item) {
  SetItemIcon(item, nullptr);
  for (int kind : {RadialItemEvent::Select, RadialItemEvent::Enter, RadialItemEvent::Leave, RadialItemEvent::Hover})
    m_callbacks[kind].erase(item);
  SetItemLabel(item, "");
}

void RadialMenuBase::SetMenuRoot(bool rightHand) {
  const Core* const core = GetTool()->GetCore();
  if (MenuStateMachine* const machine = core != nullptr ? core->GetMenuStateMachine() : nullptr)
    machine->SetRadialMenuRoot(LoadedMenuRoot(), rightHand);
}

GUIElement* RadialMenuBase::GetMenuRoot() { return LoadedMenuRoot().get(); }

const std::shared_ptr<GUIElement>& RadialMenuBase::LoadedMenuRoot() {
  // The root and the blank icon load together, on the first call after Init has found a GL
  // context; before that, or without one, callers get null.
  if (!m_menuRoot && m_canLoadLayout) {
    m_menuRoot = GUILoader::GetInstance().LoadDOC(GetMenuFile());
    m_blankIcon = NQ::TextureManager::GetInstance().GetTexture("blank.pvr", true);
  }
  return m_menuRoot;
}

bool RadialMenuBase::UpdateActiveItems() {
  // Callbacks on Up (0) and Right (3) give 1 | 8 = 9. Center has no bit, so a menu with only a
  // Center callback counts as empty and is not opened.
  int bits = 0;
  for (int item = 0; item < RadialDirection::kDirectionCount; ++item)
    for (const auto& table : m_callbacks)
      if (table.count(item) != 0) bits |= 1 << item;
  m_activeItems = bits;
  if (VirtualDisplay* const display = GetDisplay()) display->SetActiveRadialSections(IsRightHand(), bits);
  return bits != 0;
}

int RadialMenuBase::BestScoredItem(const std::vector<std::pair<float, int>>& scores) {
  std::map<float, int> ranked;
  // An equal score overwrites the earlier entry, which is why the later item wins. The list must
  // not be empty, since the highest entry is read below.
  for (const auto& [score, item] : scores) ranked[score] = item;
  return ranked.rbegin()->second;
}

void RadialMenuBase::Init(const pugi::xml_node&) {
  // Without a GL context (a library Core) the menu works through its
  // callbacks and the display's sections alone.
  m_canLoadLayout = HasCurrentGLContext();
}

// An item with no callback of this kind is passed over. The kind indexes the tables directly, so
// it must be a RadialItemEvent value.
void RadialMenuBase::RunCallback(int item, int kind) const {
  const auto found = m_callbacks[kind].find(item);
  if (found != m_callbacks[kind].end()) found->second();
}

void RadialMenuBase::HighlightItem(int item, bool rightHand) {
  // The display is told first because it needs no layout: without one the function ends just
  // below.
  if (VirtualDisplay* const display = GetDisplay()) display->SetSelectedRadial(item, rightHand);
  GUIElement* const root = LoadedMenuRoot().get();
  if (root == nullptr) return;
  const std::string name = RadialDirectionName(item);
  const glm::vec4 accent = GUILoader::GetInstance().GetColorVariable("AccentSolid");
  for (size_t index = 0; index < root->GetChildCount(); ++index) {
    GUIElement* const element = root->GetChild(index);
    element->GetRenderProxy().SetColor(element->GetName() == name ? accent : kRadialIdleColor);
  }
}

void RadialMenuBase::Select() {
  // The callback runs while m_currentItem still names the chosen item; resetting it first would
  // hide the item from GetCurrentItem and lose the callback.
  RunCallback(m_currentItem, RadialItemEvent::Select);
  HighlightItem(RadialDirection::Center, IsRightHand());
  m_currentItem = RadialDirection::None;
}

void RadialMenuBase::Pulse() const {
  if (const NQ::VR::IControllerPtr& controller = GetTool()->GetController())
    controller->SetHapticPulse(kPulseMilliseconds, 0);
}

glm::mat4 RadialMenuBase::FacingOrientation() const {
  const Core* const core = GetTool()->GetCore();
  const glm::vec3 head = core != nullptr ? core->GetVRWorldTransform()->GetWorldHeadPosition() : glm::vec3(0.0f);
  const glm::vec3 toHead = head - m_center;
  // Only the horizontal direction counts, z being up, so the menu stands upright whatever the
  // head's height. With the head 3 along x and 4 along y from the menu, a = 0.6 and b = 0.8: the x
  // axis is (-0.8, 0.6, 0) and the z axis, towards the head, (0.6, 0.8, 0).
  const float length = std::hypot(toHead.x, toHead.y);
  // A head exactly above or below gives 0 here in place of a division by zero.
  const float a = length > 0.0f ? toHead.x / length : 0.0f;
  const float b = length > 0.0f ? toHead.y / length : 0.0f;
  glm::mat4 facing(1.0f);
  facing[0] = glm::vec4(-b, a, 0.0f, 0.0f);
  facing[1] = glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
  facing[2] = glm::vec4(a, b, 0.0f, 0.0f);
  return facing;
}

void RadialMenuBase::PlaceMenu() {
  m_appliedCenter = m_center;
  m_appliedOrientation = m_orientation;
  // The centre must be set first, since FacingOrientation measures from it to the head.
  m_center = Tip();
  m_orientation = FacingOrientation();
  glm::mat4 placed = m_orientation;
  placed[3] = glm::vec4(m_center, 1.0f);
  if (VirtualDisplay* const display = GetDisplay()) display->SetRadialTransform(placed, IsRightHand());
}

void RadialMenuBase::SendTouchpadTransform() const {
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  const Core* const core = GetTool()->GetCore();
  VirtualDisplay* const display = GetDisplay();
  if (!controller || core == nullptr || display == nullptr) return;
  const NQ::VRWorldTransform& world = *core->GetVRWorldTransform();
  const glm::vec3 position = world.TransformPoint(controller->GetPosition());
  glm::mat4 panel = world.RotateMatrix(controller->GetOrientation());
  // Halving comes before the shift, and the tilt turns the panel about its own x axis, so the
  // lifts below run along axes already halved and tilted: the factor 0.2 moves the panel by only
  // 0.1 of the original axis length. Another order would put the panel elsewhere.
  for (int axis = 0; axis < 3; ++axis) panel[axis] *= kRadialPanelScale;
  panel = glm::rotate(panel, kRadialPanelTilt, glm::vec3(1.0f, 0.0f, 0.0f));
  const glm::vec3 lifted = glm::vec3(panel[3]) + kRadialPanelLift * glm::vec3(panel[1]) +
                           kRadialPanelBack * glm::vec3(panel[2]) + position;
  panel[3] = glm::vec4(lifted, 1.0f);
  display->SetRadialTransform(panel, IsRightHand());
}

void RadialMenuBase::PlaceButtons() {
  if (m_center == m_appliedCenter || m_orientation == m_appliedOrientation) return;
  for (const auto& [item, button] : m_buttons) {
    // UpRight, offset (0.55, 1), lands 0.055 along the menu's x axis and 0.1 along its upright y
    // axis from the centre.
    const glm::vec2 offset = RadialDirectionOffset2D(item);
    const glm::vec3 position =
        m_center + kRadialButtonSpread * (offset.x * glm::vec3(m_orientation[0]) + offset.y * glm::vec3(m_orientation[1]));
    button->SetTransform(glm::mat4(1.0f), position);
  }
  m_appliedCenter = m_center;
  m_appliedOrientation = m_orientation;
}

int RadialMenuBase::ItemFromPointing() {
  const std::shared_ptr<InteractiveObject> hit = m_scene->GetClosestObject(Tip(), 0.0f);
  int item = m_currentItem;
  // No button, or one switched off by EnableButtons for an inactive item, counts as Center; the
  // same button as last time keeps the current item, and only a new one is looked up.
  if (!hit || !hit->m_enabled) {
    item = RadialDirection::Center;
  } else if (hit != m_lastHit) {
    for (const auto& [buttonItem, button] : m_buttons)
      if (button == hit) item = buttonItem;
  }
  m_lastHit = hit;
  return item;
}

void RadialMenuBase::FollowCurrentItem() {
  // Leave runs for the old item before Enter for the new one, and m_previousItem is updated
  // between them, so a change is announced once. Hover follows on every call, including the one
  // with the change.
  if (m_currentItem != m_previousItem) {
    Pulse();
    RunCallback(m_previousItem, RadialItemEvent::Leave);
    HighlightItem(m_currentItem, IsRightHand());
    m_previousItem = m_currentItem;
    SetMenuRoot(IsRightHand());
    RunCallback(m_currentItem, RadialItemEvent::Enter);
  }
  RunCallback(m_currentItem, RadialItemEvent::Hover);
}

void RadialMenuBase::EnableButtons(bool activeOnly) {
  for (const auto& [item, button] : m_buttons) button->m_enabled = activeOnly && (m_activeItems & (1 << item)) != 0;
}

void RadialMenuBase::Update(float) {
  VirtualDisplay* const display = GetDisplay();
  if (display == nullptr) return;
  // A hidden menu still reports its state, so the client learns that it has closed.
  if (!display->IsViewVisible(View())) {
    EnableButtons(false);
    SendMenuState();
    return;
  }
  UpdateActiveItems();
  const bool touchpadMode = IsTouchpadMode();
  if (touchpadMode) {
    SendTouchpadTransform();
  } else {
    PlaceButtons();
    // Moving the tip away cancels: nothing is selected, and m_currentItem stays as it was, so its
    // Leave runs at the next Open. The closed state is sent by the next Update.
    if (glm::distance(Tip(), m_center) > kCloseDistance) {
      display->SetViewVisible(View(), false);
      return;
    }
  }
  if (touchpadMode) {
    const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
    // No controller or no axes reads as a thumb at rest in the middle.
    const glm::vec2 axis = controller && !controller->GetAxes().empty() ? controller->GetAxes()[0] : glm::vec2(0.0f);
    m_currentItem = ItemFromTouchpad(axis.x, axis.y);
  } else {
    m_currentItem = ItemFromPointing();
  }
  FollowCurrentItem();
  EnableButtons(true);
  SendMenuState();
}

void RadialMenuBase::NotifySwipe() const {
  if (SwipeControlComponent* const swipe = GetTool()->GetSwipeControl()) swipe->NotifyHandler();
}

void RadialMenuBase::SendMenuState() const {
  const Core* const core = GetTool()->GetCore();
  bool open = IsOpen();
  MultiplayerClient* const client = core != nullptr ? core->GetMultiplayerClient() : nullptr;
  // A narration recording puts the client in its recording state, which
  // counts as active: the menus reach the recording as they reach a room.
  if (client != nullptr && client->IsActiveState()) {
    const auto selection = static_cast<uint8_t>(m_currentItem);
    if (IsRightHand()) {
      client->UpdateAreRightRadialMenusOpen(open);
      client->UpdateRightRadialSelection(selection);
    } else {
      client->UpdateAreLeftRadialMenusOpen(open);
      client->UpdateLeftRadialSelection(selection);
    }
  }
  if (open) NotifySwipe();
}

bool RadialMenuBase::TouchpadBelongsToTeleport() const {
  const SwipeControlComponent* const swipe = GetTool()->GetSwipeControl();
  // A tool without a swipe control counts as having a thumbstick, so teleport never claims its
  // touchpad.
  const bool thumbstick = swipe == nullptr || swipe->IsThumbstickActive();
  return IsButtonPressed(GetTool()->GetController(), NQ::VR::IController::Grip) &&
         ConfigManager::GetBoolVariable(GetTool()->GetIsRight() ? "primaryTeleport" : "secondaryTeleport") && !thumbstick;
}

void RadialMenuBase::Open() {
  VirtualDisplay* const display = GetDisplay();
  if (display == nullptr) return;
  // Placed before it is shown, so the menu appears at the tip; in touchpad mode Update sends the
  // pose instead.
  if (!IsTouchpadMode()) PlaceMenu();
  display->SetViewVisible(View(), true);
  display->StartScaleTimer(IsRightHand());
  RunCallback(m_currentItem, RadialItemEvent::Leave);
  m_currentItem = RadialDirection::None;
  m_previousItem = RadialDirection::None;
  NotifySwipe();
}

bool RadialMenuBase::PressTouchpad() {
  SetMenuRoot(IsRightHand());
  // The flag marks a further press on an open menu, whose release closes it even on Center.
  if (IsOpen()) {
    m_pressedWhileOpen = true;
  } else if (UpdateActiveItems() && !TouchpadBelongsToTeleport()) {
    Open();
  }
  return false;
}

bool RadialMenuBase::OnButtonPress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr, NQ::VR::IController::Button button) {
  if (ConfigManager::GetBoolVariable("demoMode")) return false;
  if (button == NQ::VR::IController::Touchpad) return PressTouchpad();
  // Only a trigger pressed while the menu is open arms it, so a trigger already held when the menu
  // opens selects nothing on release.
  if (button != NQ::VR::IController::Trigger || !IsOpen()) return false;
  m_triggerArmed = true;
  return true;
}

void RadialMenuBase::SelectAndClose() {
  Pulse();
  Select();
  GetDisplay()->SetViewVisible(View(), false);
  m_triggerArmed = false;
}

bool RadialMenuBase::OnButtonUnpress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                     NQ::VR::IController::Button button) {
  if (button == NQ::VR::IController::Trigger) {
    if (!IsTouchpadMode()) PlaceMenu();
    if (!IsOpen() || !m_triggerArmed) return false;
    SelectAndClose();
    return true;
  }
  if (button != NQ::VR::IController::Touchpad) return false;
  SetMenuRoot(IsRightHand());
  // The release of the opening press leaves the menu open if Center is the current item, so the
  // user can go on choosing; moving to an item before letting go selects it at once.
  if (IsOpen() && (m_pressedWhileOpen || m_currentItem != RadialDirection::Center)) {
    SelectAndClose();
    m_pressedWhileOpen = false;
  }
  // Consumed even if no menu was open, though the press was passed on.
  return true;
}

bool RadialMenuBase::OnButtonUntouch(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                     NQ::VR::IController::Button button) {
  if (button == NQ::VR::IController::Touchpad && IsOpen()) RunCallback(m_currentItem, RadialItemEvent::Leave);
  return false;
}
