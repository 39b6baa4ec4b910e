#pragma once
// ChannelControls: connects the wrist menu's channel check boxes
// ("Checkbox0" to "Checkbox3") and its project selection buttons to the
// current project. It listens to the GUI actions of category 32, under
// which the wrist menu's tree is registered:
//   "ToggleChn" "0".."3": a channel box was toggled (checked = new state);
//     with a first value of -999 it only mirrors a change made elsewhere
//     and sets the box. Otherwise the current render's channel intensity
//     and threshold follow (an unchecked channel's slider value is saved
//     first), the user's key frame covering the current time takes the
//     new look while key frames are on, and "checkbox_channel_select" goes
//     out under category 32.
//   "ToggleSelection" "0".."2": the main project, the attached one, or
//     both act; "wrist_selection_action" goes out under category 32.
// An argument that is not one of those numbers is ignored with a warning.
//
// The menu state machine makes one when Core is injected, owns it for its
// whole life and hands it the wrist menu's root at every reload (null
// while there is no wrist menu); the root is borrowed.
//
// Thread: render thread only (GUI events are dispatched there).
#include <cstdint>
#include <optional>
#include <string>

#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventlistener.h"

class Core;
class GUIElement;
namespace NQ {
class EventManager;
}  // namespace NQ

class ChannelControls final : public NQ::EventListener<NQ::BasicEvents::GUIAction> {
 public:
  static constexpr uint64_t kWristEventMask = 32;
  // The first value of a "ToggleChn" that only mirrors a change.
  static constexpr float kMirrorOnly = -999.0f;
  // The first value sent for an unchecked channel.
  static constexpr float kUncheckedValue = -19.0f;

  // Subscribes to `events` (may be null: nothing is heard or sent).
  ChannelControls(Core* core, NQ::EventManager* events);
  ~ChannelControls() override;
  ChannelControls(const ChannelControls&) = delete;
  ChannelControls& operator=(const ChannelControls&) = delete;

  // Refreshes a root that is not null.
  void SetRoot(GUIElement* root);
  GUIElement* GetRoot() const { return m_root; }
  // Colours each channel's box with its channel colour and checks it as
  // the current render says; nothing without a root or a main project, or
  // while an attached project is open.
  void Refresh();
  // A channel switched elsewhere (voice commands, the volume menu): an
  // `off` channel's slider value becomes 3; the box shows the state.
  // Nothing above channel 3 or while an attached project is open.
  void SetChannelChecked(unsigned channel, bool off);

  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;

 private:
  void ToggleChannel(const NQ::BasicEvents::GUIAction& event);
  void ToggleSelection(const NQ::BasicEvents::GUIAction& event);
  void SetBoxChecked(const std::string& channel, bool checked) const;
  void Send(const NQ::BasicEvents::GUIAction& event);
  // `text` as a whole decimal number in 0..last, else nothing (warned).
  static std::optional<int> ParseIndex(const std::string& action, const std::string& text, int last);

  Core* m_core;
  NQ::EventManager* m_events;
  GUIElement* m_root = nullptr;
};
