#pragma once
// MultiplayerToolMenuHandler: the multiplayer tool's menu,
// "MultiplayerToolMenu.xml". It lists the other users of the room (rows of
// "MultiplayerUserItemTemplate.xml", 165 points apart) with their name and
// colour, a voice volume slider (a mute mark at 0), a teleport button and a
// mark on the teacher; it sets the user's own avatar emotion ("neutral",
// "happy", "sad", "angry", "party"), mute, the teacher role, the room's
// mirror and passthrough modes, and disconnects from the room.
//
// The list follows the room: a change of the occupied slots, of the
// client's state or of the teacher rebuilds it. The two hands' menus keep
// in step through the client's pair of menus-dirty flags (the right hand's
// menu owns the first, the left hand's the second): an event on one
// hand's menu sets the other's flag, and each menu refreshes when its own
// flag is set and clears only that one.
//
// Thread: render thread only; the disconnect runs as a main-thread job.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "toolchain/toolmenuhandler.h"

class MultiplayerClient;

class MultiplayerToolMenuHandler : public ToolMenuHandler {
 public:
  static constexpr float kRowPitch = 165.0f;
  static constexpr int kSlotCount = 32;
  static constexpr std::array<const char*, 5> kEmotionNames = {"neutral", "happy", "sad", "angry", "party"};

  explicit MultiplayerToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}
  ~MultiplayerToolMenuHandler() override;

  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;
  void Update(float seconds) override;
  bool UsesMaskBit20() const override { return true; }

  // A voice volume as its label shows it: 1.5 -> "1.5x".
  static std::string GainText(float gain);
  // The emotion value of a name; 0 for a name outside the list.
  static int EmotionValue(const std::string& name);
  // The teacher's user id in the world state (0: none).
  int TeacherId() const;

 private:
  MultiplayerClient* Client() const;
  bool IsConnected() const;
  uint64_t EventCategory() const;
  void MarkOtherHand() const;
  void SetVolume(const NQ::BasicEvents::GUIAction& event) const;
  void TeleportTo(const std::string& slotText) const;
  void SetEmotion(const std::string& name) const;
  void SetTeacher() const;
  void QueueDisconnect();
  void RefreshAll();
  void RefreshUserList();
  void AddUserRow(GUIElement& list, int slot, int row, const std::string& name, int32_t argb) const;
  void RefreshButtons() const;
  void RefreshEmotionFaces() const;
  void RefreshMuteIcon() const;
  void RemoveUserRows() const;
  void RegisterMenu() const;

  std::unique_ptr<GUIElement> m_itemTemplate;
  int m_lastClientState = 255;
  uint32_t m_lastClientSlots = 0;
  int m_lastLeader = 0;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
