/*
 * Stores the client's outgoing sequence at the last change and later asks the client whether the
 * room has seen it.
 */
#include "multiplayer/roomchangemark.h"

#include "multiplayer/multiplayerclient.h"

void RoomChangeMark::Sent(const MultiplayerClient& client) { m_sentIn = client.GetOutgoingSequence(); }

bool RoomChangeMark::RoomHasSeen(const MultiplayerClient* client) const {
  // InRoom comes before the dereference because it rejects null.
  return !m_sentIn || !InRoom(client) || client->HasRoomSeen(*m_sentIn);
}

bool RoomChangeMark::InRoom(const MultiplayerClient* client) {
  return client != nullptr && client->GetState() == MultiplayerClient::Connected;
}
