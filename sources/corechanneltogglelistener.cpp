/*
 * Passes a channel toggle on to the multiplayer client and then to the current project, taking
 * both from the Core at the call.
 */
#include "corechanneltogglelistener.h"

#include "core.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "projects/voxelproject/voxelproject.h"

namespace {
constexpr int kNarrationPlaying = 2;
}

void CoreChannelToggleListener::OnChannelIntensityToggled(const std::string& sliderJson) {
  if (m_core == nullptr) return;
  VoxelProject* const project = m_core->GetCurrentProject();
  const NarrationPlayer* const narration = m_core->GetNarrationPlayer();
  const bool narrationPlays = narration != nullptr && narration->GetState() == kNarrationPlaying;
  MultiplayerClient* const client = m_core->GetMultiplayerClient();
  if (client != nullptr && !narrationPlays) {
    // Two null projects would compare equal, so the null test keeps that case on the plain uniform
    // path.
    if (project != nullptr && project == m_core->GetAttachedProject())
      client->UpdateAttachedShaderUniforms(sliderJson);
    else
      client->UpdateShaderUniforms(sliderJson);
  }
  // A playing narration or an absent client skips the sending alone; a current project is still
  // recomputed.
  if (project == nullptr) return;
  project->CreateHistogram();
  project->CalculateColoc();
}
