/*
 * Answers from two live states, the room connection first and the replay second; a missing client
 * or player counts as unconnected or idle, so its absence leaves storing allowed.
 */
#include "narration/annotationstoring.h"

#include "core.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"

bool MayStoreAnnotations(const Core* core) {
  if (core == nullptr) return true;
  const MultiplayerClient* client = core->GetMultiplayerClient();
  if (client != nullptr && client->GetState() == MultiplayerClient::Connected) return false;
  const NarrationPlayer* player = core->GetNarrationPlayer();
  const int state = player != nullptr ? player->GetState() : NarrationPlayer::Idle;
  return state != NarrationPlayer::Playing && state != NarrationPlayer::Paused;
}
