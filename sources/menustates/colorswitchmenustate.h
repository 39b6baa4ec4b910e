#pragma once
// ColorSwitchMenuState: the menu (type id 4) in which the user picks the
// display colour of each channel of the current volume project. Its window
// ("ColorSwitchMenu.xml") shows a column of channel blocks ("Channel#1" to
// "Channel#4" in "ChannelBlock") and a strip of the ten palette colours
// ("ColorsBlock", red at the top to black at the bottom); a curved wire
// ("wire1" to "wire4") joins each channel block to a draggable end point
// ("EndPoint1" to "EndPoint4"). Dropping an end point on a cell gives the
// channel that colour and turns the colour-blind palette off; the check box
// "colorblind_checkbox" (action "color_blind") switches the colour-blind
// palette; "colorSwitch_exit" closes the menu. The rules of the drop, the
// snap and the palettes are ColorSwitchRules'.
//
// Without a current project when pushed, the state builds no window and
// hears no action; Close still pops it. Every change is stored at once
// (the setting "useColorBlindMode" is saved when it changes).
//
// Thread: render thread only.
#include <array>

#include <glm/vec2.hpp>

#include "menustates/actiontable.h"
#include "menustates/istate.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventlistener.h"

class CheckBox;
class Draggable;
class GUIElement;

class ColorSwitchMenuState : public IState, public NQ::EventListener<NQ::BasicEvents::GUIAction> {
 public:
  static constexpr int kChannels = 4;

  explicit ColorSwitchMenuState(MenuStateMachine* machine);
  // The menu's manager (the receiver's is the one it last joined, and it
  // leaves it on destruction).
  using IState::GetEventManager;

  void LoadGUI() override;
  // Follows the end points: a drag leaving the allowed area is cancelled,
  // a drop inside it picks the cell's colour, and every end point not held
  // snaps to its channel's colour; then the wires are bent to the end
  // points. Uses the layout of the last drawn frame; nothing before it.
  void Update(float dt) override;
  void Close() override;
  bool ShowsMenuPanel() const override { return true; }
  MenuID GetID() const override { return kColorSwitchState; }
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;

  int GetChannelCount() const { return m_channelCount; }
  const std::array<int, kChannels>& GetColorIds() const { return m_colorIds; }
  Draggable* GetEndPoint(int channel) const { return m_endPoints[static_cast<size_t>(channel)]; }

 private:
  void OnExitAction(const NQ::BasicEvents::GUIAction&);
  void OnColorBlind(const NQ::BasicEvents::GUIAction&);
  void OnProjectSelection(const NQ::BasicEvents::GUIAction&);
  void OnShaderSettingsUpdate(const NQ::BasicEvents::GUIAction&);

  // The channel count and colour ids of the current project, and the
  // elements of the channels it has shown (the others hidden).
  void ReadProjectChannels();
  void ShowChannels();
  void FollowEndPoint(int channel);
  void BendWires();
  void Drop(int channel, int colorId);
  void SetChannelColor(int channel, int colorId);
  void SetColorBlindMode(bool on);
  // Null without a window.
  CheckBox* ColorBlindBox() const;

  std::array<GUIElement*, kChannels> m_wires{};
  std::array<GUIElement*, kChannels> m_channelBlocks{};
  std::array<Draggable*, kChannels> m_endPoints{};
  GUIElement* m_colorsBlock = nullptr;
  GUIElement* m_channelBlock = nullptr;
  std::array<float, kChannels> m_channelParams{};
  std::array<int, kChannels> m_colorIds{0, 3, 5, 6};
  int m_channelCount = 0;
  std::array<bool, kChannels> m_dragging{};
  std::array<glm::vec2, kChannels> m_endParams{};
  ActionTable<NQ::BasicEvents::GUIAction> m_actions;
};
