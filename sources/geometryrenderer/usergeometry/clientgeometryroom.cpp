/*
 * Answers the room interface by forwarding to the borrowed client and narration player, and
 * supplies a plain default where either has no answer.
 */
#include "geometryrenderer/usergeometry/clientgeometryroom.h"

#include "audio/narrationaudio.h"
#include "multiplayer/multiplayerclient.h"

int32_t ClientGeometryRoom::GetClientState() const {
  return static_cast<int32_t>(m_client->GetState());
}

uint32_t ClientGeometryRoom::GetUserId() const {
  // A negative id would become a huge slot number as unsigned, so it is reported as 0.
  return m_client->GetUserId() < 0 ? 0u : static_cast<uint32_t>(m_client->GetUserId());
}

uint32_t ClientGeometryRoom::GetClientSlots() const { return m_client->GetClientSlots(); }

int32_t ClientGeometryRoom::GetNarrationState() const {
  return m_narration != nullptr ? m_narration->GetState() : NarrationAudio::Idle;
}

void ClientGeometryRoom::UpdateUserGeometry(const std::string& text) {
  m_client->UpdateUserGeometry(text);
}
