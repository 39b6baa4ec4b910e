#pragma once
// UserGeometryRoom: what the user-geometry sharing needs to know of the
// room session: the multiplayer client's state, slot and occupied slots,
// the narration player's state, and where this user's text goes. The
// Core's answer is ClientGeometryRoom; without one the sharing has no room
// and neither sends nor replays.
//
// Thread: render thread.
#include <cstdint>
#include <string>

class UserGeometryRoom {
 public:
  // Client states: 0 idle, 1 initialised, 2 in a room, 3 recording, 4
  // paused. Narration states: 0 idle, 1 recording, 2 playing, 3 paused, 4
  // awaiting a save decision.
  static constexpr int32_t kClientInRoom = 2;
  static constexpr int32_t kClientRecording = 3;
  static constexpr int32_t kClientPaused = 4;
  static constexpr int32_t kNarrationPlaying = 2;
  static constexpr int32_t kNarrationPaused = 3;

  virtual ~UserGeometryRoom() = default;
  virtual int32_t GetClientState() const = 0;
  // This user's slot, 0 to 31.
  virtual uint32_t GetUserId() const = 0;
  // Bit i set while slot i is occupied.
  virtual uint32_t GetClientSlots() const = 0;
  virtual int32_t GetNarrationState() const = 0;
  // Queues this user's text as the "UserGeometry" item for the room.
  virtual void UpdateUserGeometry(const std::string& text) = 0;
};
