#pragma once
// RoomChangeMark: whether the room has seen this user's last change of a
// shared list. A manager that sends its whole list to the room marks the
// datagram carrying it (Sent); a snapshot the server built before it had
// that datagram still holds the list from before the change, and taking it
// would undo the change (the client's replay of unacknowledged records
// leaves such lists out). Without a client, outside a room or once the
// session that sent it is over, the room counts as having seen it.
//
// Threads: the frame thread, as the client.
#include <cstdint>
#include <optional>

class MultiplayerClient;

class RoomChangeMark {
 public:
  // Marks the datagram that carries what was set on `client` so far.
  void Sent(const MultiplayerClient& client);
  bool RoomHasSeen(const MultiplayerClient* client) const;
  // Connected to a room: what this user adds now may be lost to another
  // user's list sent at the same moment.
  static bool InRoom(const MultiplayerClient* client);

 private:
  std::optional<uint32_t> m_sentIn;
};
