/*
 * Forwards the audio scene's questions to Core's multiplayer client or shared world state,
 * fetching the pointer anew in each call. Nothing is cached, so a client or world created between
 * two calls is used by the next one, and a null one gives a neutral answer instead of an error.
 * Microphone blocks go out through the client, while per-slot data is read back from the world
 * state at an offset worked out from the slot number.
 */
#include "audio/multiplayer/multiplayervoiceroom.h"

#include <cstring>

#include "core.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqrecords/staterecords.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"

namespace {
using R = StateSync::GlobalStateRecord;
}

int MultiplayerVoiceRoom::GetState() const {
  const MultiplayerClient* client = m_core->GetMultiplayerClient();
  // The client's state passes through as a bare number, so its values must keep agreeing with
  // VoiceRoom's numbering, where 2 is kConnected.
  return client ? static_cast<int>(client->GetState()) : 0;
}

bool MultiplayerVoiceRoom::IsActiveState() const {
  const MultiplayerClient* client = m_core->GetMultiplayerClient();
  return client && client->IsActiveState();
}

uint32_t MultiplayerVoiceRoom::GetClientSlots() const {
  const MultiplayerClient* client = m_core->GetMultiplayerClient();
  return client ? client->GetClientSlots() : 0;
}

int MultiplayerVoiceRoom::GetUserId() const {
  const MultiplayerClient* client = m_core->GetMultiplayerClient();
  return client ? client->GetUserId() : 0;
}

void MultiplayerVoiceRoom::UpdateAudioBuffer(const int16_t* samples, uint32_t bytes, double time) {
  // A block that arrives while there is no client is dropped, not queued.
  if (MultiplayerClient* client = m_core->GetMultiplayerClient()) client->UpdateAudioBuffer(samples, bytes, time);
}

std::string MultiplayerVoiceRoom::GetVoiceKey() const {
  const MultiplayerClient* client = m_core->GetMultiplayerClient();
  return client ? client->GetVoiceKey() : std::string();
}

AudioBuffer MultiplayerVoiceRoom::GetUserAudioBuffer(int slot) const {
  AudioBuffer voice;
  StateSync::WorldState* world = m_core->GetWorldState();
  if (!world || slot < 0 || slot >= NQSerialisation::kUserSlotCount) return voice;
  const NQ::FileHandle& stream = world->GetUserAudioStream();
  const size_t start = static_cast<size_t>(slot) * NQSerialisation::kUserAudioSlotBytes;
  // The whole slot must lie inside the stream: slot 2 needs at least three slots' worth of bytes.
  // A shorter stream gives the untouched buffer, not part of a block.
  if (!stream.Valid() || stream.GetSize() < start + NQSerialisation::kUserAudioSlotBytes) return voice;
  const char* bytes = stream.GetPointerConst() + start;
  std::memcpy(voice.buffer.data(), bytes, AudioBuffer::kBytes);
  std::memcpy(&voice.timestamp, bytes + NQSerialisation::kUserAudioTimeOffset, sizeof voice.timestamp);
  return voice;
}

int32_t MultiplayerVoiceRoom::GetUserAudioBufferMean(int slot) const {
  const StateSync::WorldState* world = m_core->GetWorldState();
  // The means lie one after another as 32-bit integers, so slot 3 is read 12 bytes past the
  // field's start.
  return world ? world->GetField<int32_t>(R::UserAudioBufferMeans + sizeof(int32_t) * static_cast<size_t>(slot)) : 0;
}

glm::mat4 MultiplayerVoiceRoom::GetHeadTransform(int slot) const {
  const StateSync::WorldState* world = m_core->GetWorldState();
  // Without a world the identity matrix puts the head at the origin.
  return world ? world->GetField<glm::mat4>(R::HeadTransform + R::kMat4Bytes * static_cast<size_t>(slot)) : glm::mat4(1.0f);
}

bool MultiplayerVoiceRoom::IsMirrorModeEnabled() const {
  const StateSync::WorldState* world = m_core->GetWorldState();
  return world && world->GetIsMirrorModeEnabled();
}
