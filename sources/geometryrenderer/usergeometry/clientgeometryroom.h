#pragma once
// ClientGeometryRoom: the room as the user-geometry sharing sees it,
// answered by the multiplayer client: its state, slot and occupied slots,
// and the UserGeometry item for this user's text. Until the narration
// player exists no narration plays.
//
// Ownership: Core owns it next to the client it borrows. Thread: render
// thread.
#include "geometryrenderer/usergeometry/usergeometryroom.h"

class MultiplayerClient;

class ClientGeometryRoom : public UserGeometryRoom {
 public:
  explicit ClientGeometryRoom(MultiplayerClient* client) : m_client(client) {}

  int32_t GetClientState() const override;
  // Slot 0 while the client has none yet.
  uint32_t GetUserId() const override;
  uint32_t GetClientSlots() const override;
  int32_t GetNarrationState() const override { return 0; }
  void UpdateUserGeometry(const std::string& text) override;

 private:
  MultiplayerClient* m_client;
};
