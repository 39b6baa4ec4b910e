#pragma once
// ClientGeometryRoom: the room as the user-geometry sharing sees it,
// answered by the multiplayer client (its state, slot and occupied slots,
// and the UserGeometry item for this user's text) and by the narration
// player (whose playback replays the narrator's geometry). A room made
// without a player sees no narration play.
//
// Ownership: Core owns it next to the client and player it borrows.
// Thread: render thread.
#include "geometryrenderer/usergeometry/usergeometryroom.h"

class MultiplayerClient;
class NarrationAudio;

class ClientGeometryRoom : public UserGeometryRoom {
 public:
  ClientGeometryRoom(MultiplayerClient* client, const NarrationAudio* narration)
      : m_client(client), m_narration(narration) {}

  int32_t GetClientState() const override;
  // Slot 0 while the client has none yet.
  uint32_t GetUserId() const override;
  uint32_t GetClientSlots() const override;
  int32_t GetNarrationState() const override;
  void UpdateUserGeometry(const std::string& text) override;

 private:
  MultiplayerClient* m_client;
  const NarrationAudio* m_narration;
};
