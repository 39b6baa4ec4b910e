/*
 * Keeps the colour ids in m_colorIds, the draggable end points and the project's channel colours
 * in step. LoadGUI caches pointers into the window's tree and reads the project; once a layout
 * exists, Update measures the channel blocks, lets FollowEndPoint turn a release into a colour,
 * and bends the wires to the resulting positions. The colour-blind handler changes ids only, and
 * the next Update moves the end points. The cached pointers lead into the tree under the GUI root,
 * so they must be looked up again whenever that root is replaced.
 */
#include "menustates/colorswitchmenustate.h"

#include <string>

#include <glm/vec3.hpp>

#include "configsettings/configmanager.h"
#include "menustates/colorswitchrules.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guidraggable.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

// The receiver names its file so in an unknown-event report.
constexpr const char* kSourceFile = "sources/menustates/colorswitchmenustate";
constexpr const char* kColorBlindSetting = "useColorBlindMode";
constexpr const char* kColorBlindBox = "colorblind_checkbox";
// The pitch of the placement after a shader-settings update: 2w / 19, so
// ids 0 and 9 lie symmetrically about the channel column's centre.
constexpr float kSettingsPitchCells = 19.0f;

// Channels count from 0 in the code and from 1 in the XML names: channel 0 gives "wire1".
std::string Numbered(const char* name, int channel) { return name + std::to_string(channel + 1); }

// A hidden element takes no cursor either.
void ShowElement(GUIElement* element, bool visible) {
  if (element == nullptr) return;
  element->SetVisible(visible);
  element->SetActive(visible);
}

float Top(const GUIElement& element) { return element.GetCenter().y + element.GetHalfSize().y; }
float Bottom(const GUIElement& element) { return element.GetCenter().y - element.GetHalfSize().y; }
float Left(const GUIElement& element) { return element.GetCenter().x - element.GetHalfSize().x; }
float Right(const GUIElement& element) { return element.GetCenter().x + element.GetHalfSize().x; }

}  // namespace

ColorSwitchMenuState::ColorSwitchMenuState(MenuStateMachine* machine) : IState(machine) {
  using Event = NQ::BasicEvents::GUIAction;
  m_actions.Set("colorSwitch_exit", [this](const Event& event) { OnExitAction(event); });
  m_actions.Set("color_blind", [this](const Event& event) { OnColorBlind(event); });
  m_actions.Set("update_shader_settings", [this](const Event& event) { OnShaderSettingsUpdate(event); });
  m_actions.Set("wrist_selection_action", [this](const Event& event) { OnProjectSelection(event); });
}

void ColorSwitchMenuState::LoadGUI() {
  if (GetCurrentProject() == nullptr) return;
  // Subscribes to all categories, since a narrower mask could miss senders such as
  // ChannelControls, which publishes wrist_selection_action under its own category. This happens
  // before the window loads, so handlers must cope without a root.
  if (NQ::EventManager* events = GetEventManager()) {
    events->Subscribe<NQ::BasicEvents::GUIAction>(this, NQ::kAllEventCategories);
  }
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("ColorSwitchMenu.xml");
  if (root == nullptr) return;
  SetGUIRoot(std::move(root));
  for (int i = 0; i < kChannels; ++i) {
    // root is empty after the move, so the look-ups go through GetGUIRoot(). Any of these pointers
    // may be null, and the loops that use them test for it.
    m_wires[i] = GetGUIRoot()->FindChild(Numbered("wire", i));
    m_channelBlocks[i] = GetGUIRoot()->FindChild(Numbered("Channel#", i));
    m_endPoints[i] = dynamic_cast<Draggable*>(GetGUIRoot()->FindChild(Numbered("EndPoint", i)));
  }
  m_colorsBlock = GetGUIRoot()->FindChild("ColorsBlock");
  m_channelBlock = GetGUIRoot()->FindChild("ChannelBlock");
  // Must follow the look-ups, since it shows and hides the elements found above.
  ReadProjectChannels();
  if (CheckBox* box = ColorBlindBox()) box->SetChecked(ConfigManager::GetBoolVariable(kColorBlindSetting));
}

void ColorSwitchMenuState::ReadProjectChannels() {
  const VoxelProject* project = GetCurrentProject();
  if (project == nullptr) return;
  m_channelCount = project->GetChannelCount();
  // The project may have more channels than the menu has rows, so m_channelCount is kept as
  // reported and the loops bound the index by both limits.
  for (int i = 0; i < m_channelCount && i < kChannels; ++i) m_colorIds[i] = project->GetColorIdForChannel(i);
  ShowChannels();
}

void ColorSwitchMenuState::ShowChannels() {
  for (int i = 0; i < kChannels; ++i) {
    const bool shown = i < m_channelCount;
    ShowElement(m_wires[i], shown);
    ShowElement(m_channelBlocks[i], shown);
    ShowElement(m_endPoints[i], shown);
    ShowElement(GetGUIRoot()->FindChild(Numbered("Channel#", i) + "Background"), shown);
  }
}

void ColorSwitchMenuState::Update(float) {
  // Before the first layout every element is a point at the origin.
  if (GetGUIRoot() == nullptr || m_colorsBlock == nullptr || m_channelBlock == nullptr || m_wires[0] == nullptr ||
      m_colorsBlock->GetHalfSize().y <= 0.0f || m_wires[0]->GetHalfSize().y <= 0.0f) {
    return;
  }
  const glm::vec2 wireCentre = m_wires[0]->GetCenter();
  const glm::vec2 wireHalf = m_wires[0]->GetHalfSize();
  for (int i = 0; i < m_channelCount && i < kChannels; ++i) {
    if (m_channelBlocks[i] == nullptr) continue;
    // Height within the first wire's box, which stands for all wires, as a fraction: 0 at the top,
    // 1 at the bottom. With the centre at 0 and a half height of 2, a block at 1 gives 1 - (1 + 2)
    // / 2 * 0.5 = 0.25.
    m_channelParams[i] = 1.0f - (m_channelBlocks[i]->GetCenter().y - (wireCentre.y - wireHalf.y)) / wireHalf.y * 0.5f;
  }
  for (int j = 0; j < m_channelCount && j < kChannels; ++j) FollowEndPoint(j);
  BendWires();
}

void ColorSwitchMenuState::FollowEndPoint(int channel) {
  Draggable* end = m_endPoints[channel];
  if (end == nullptr) return;
  const ColorSwitchRules::Strip strip{2.0f * m_colorsBlock->GetHalfSize().y, m_channelBlock->GetCenter().y};
  const ColorSwitchRules::Area area{Left(*m_colorsBlock), Right(*m_channelBlock), Top(*m_colorsBlock),
                                    Bottom(*m_colorsBlock)};
  const glm::vec2 position = end->GetPosition();
  // Clearing the flag is what makes leaving the area a cancel: the drop below needs it, so the end
  // point goes back to the colour it had.
  if (ColorSwitchRules::IsOutOfBounds(area, position.x, position.y)) {
    end->StopDragging();
    m_dragging[channel] = false;
  }
  // A held end point is not snapped. The flag is remembered so that the first pass after the
  // release can tell a drop from an end point at rest.
  if (end->IsDragging()) {
    m_dragging[channel] = true;
    return;
  }
  // Drop must come before the snap, which reads the id that Drop has just stored.
  if (m_dragging[channel]) Drop(channel, ColorSwitchRules::DroppedColorId(strip, position.y));
  end->SetPosition({area.stripLeft - end->GetHalfSize().x, ColorSwitchRules::SnappedY(strip, m_colorIds[channel])});
}

void ColorSwitchMenuState::BendWires() {
  const glm::vec2 wireCentre = m_wires[0]->GetCenter();
  const glm::vec2 wireHalf = m_wires[0]->GetHalfSize();
  for (int i = 0; i < m_channelCount && i < kChannels; ++i) {
    if (m_endPoints[i] == nullptr || m_wires[i] == nullptr) continue;
    const glm::vec2 end = m_endPoints[i]->GetPosition();
    // Fractions of the wire's box: x runs from 0 at the left to 1 at the right, y from 0 at the
    // top to 1 at the bottom, matching m_channelParams.
    m_endParams[i] = {(end.x - (wireCentre.x - wireHalf.x)) / wireHalf.x * 0.5f,
                      1.0f - (end.y - (wireCentre.y - wireHalf.y)) / wireHalf.y * 0.5f};
    if (NQ::MaterialInstance* material = m_wires[i]->GetRenderProxy().GetMaterial().get()) {
      // The order is the channel's height, the end point's height, then the end point's horizontal
      // place.
      material->SetParameterVec3("u_splineParam", glm::vec3(m_channelParams[i], m_endParams[i].y, m_endParams[i].x));
    }
  }
}

void ColorSwitchMenuState::Drop(int channel, int colorId) {
  SetChannelColor(channel, colorId);
  m_dragging[channel] = false;
  SetColorBlindMode(false);
  if (CheckBox* box = ColorBlindBox()) box->SetChecked(false);
}

// The menu keeps the id even when the project refuses it (a narration
// plays), so the end point snaps back to where the user dropped it.
void ColorSwitchMenuState::SetChannelColor(int channel, int colorId) {
  m_colorIds[channel] = colorId;
  if (VoxelProject* project = GetCurrentProject()) {
    project->SetColorIdForChannel(channel, static_cast<VoxelProject::Colors>(colorId));
  }
}

void ColorSwitchMenuState::SetColorBlindMode(bool on) {
  // Drop calls this on every release, so without the test each drop would save the settings and
  // fire the callback even if nothing changed.
  if (ConfigManager::GetBoolVariable(kColorBlindSetting) == on) return;
  // The setter saves the settings and calls the changed callback.
  ConfigManager::SetBoolVariable(kColorBlindSetting, on);
}

CheckBox* ColorSwitchMenuState::ColorBlindBox() const {
  return GetGUIRoot() != nullptr ? dynamic_cast<CheckBox*>(GetGUIRoot()->FindChild(kColorBlindBox)) : nullptr;
}

void ColorSwitchMenuState::Close() { GetStateMachine()->PopState(); }

// The end points' releases carry no action name: Update handles the drop.
void ColorSwitchMenuState::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  if (event.action.empty()) return;
  m_actions.Dispatch(event, kSourceFile, __LINE__);
}

void ColorSwitchMenuState::OnExitAction(const NQ::BasicEvents::GUIAction&) { GetStateMachine()->PopState(); }

void ColorSwitchMenuState::OnColorBlind(const NQ::BasicEvents::GUIAction&) {
  const VoxelProject* project = GetCurrentProject();
  if (project == nullptr) return;
  const bool on = !ConfigManager::GetBoolVariable(kColorBlindSetting);
  SetColorBlindMode(on);
  const int channels = project->GetChannelCount();
  // With three channels, switching on yields 6, 2, 4, 5; with a single channel it yields 7 for
  // channel 0, and switching off changes nothing.
  const std::array<int, kChannels> ids = ColorSwitchRules::ColorsAfterColorBlindSwitch(on, channels, m_colorIds);
  // Two channels or more take a whole set; one channel only changes to white.
  const int changed = channels >= 2 ? kChannels : (on ? 1 : 0);
  // Goes through SetChannelColor and not Drop, because Drop would turn the colour-blind setting
  // off again.
  for (int i = 0; i < changed; ++i) SetChannelColor(i, ids[i]);
  if (CheckBox* box = ColorBlindBox()) box->SetChecked(on);
}

void ColorSwitchMenuState::OnProjectSelection(const NQ::BasicEvents::GUIAction&) {
  if (GetCurrentProject() == nullptr || GetGUIRoot() == nullptr) return;
  ReadProjectChannels();
}

void ColorSwitchMenuState::OnShaderSettingsUpdate(const NQ::BasicEvents::GUIAction&) {
  const VoxelProject* project = GetCurrentProject();
  if (project == nullptr || m_colorsBlock == nullptr || m_channelBlock == nullptr) return;
  const float height = 2.0f * m_colorsBlock->GetHalfSize().y;
  const float pitch = height / kSettingsPitchCells;
  // With a height of 19 the pitch is 1: id 0 lies 9 above the column's centre and id 9 lies 18
  // lower, 9 below it. The next Update places end points that are not held by ColorSwitchRules,
  // whose spacing is a tenth of the height.
  const float first = height * 0.5f + m_channelBlock->GetCenter().y - pitch * 0.5f;
  for (int i = 0; i < m_channelCount && i < kChannels; ++i) {
    m_colorIds[i] = project->GetColorIdForChannel(i);
    if (Draggable* end = m_endPoints[i]) {
      end->SetPosition({Left(*m_colorsBlock) - end->GetHalfSize().x, first - 2.0f * pitch * static_cast<float>(m_colorIds[i])});
    }
  }
}
