#pragma once
// Narrations recorded by a Core's own player and saved into its library:
// what a scene does through the multiplayer client while the recording runs
// is what a replay of it brings back.
#include <functional>
#include <memory>
#include <string>

#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "core.h"
#include "datalibraries/narrationlibrary.h"
#include "foundation/voxels/raster/raster.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"

namespace testing_support {

namespace recorded_narration {

constexpr float kFrameSeconds = 0.25f;

// One frame of the recording: the client before the player, as the frame
// loop runs them; each seek picture the player asks for is delivered blank.
class Frames {
 public:
  explicit Frames(Core& core) : m_core(core), m_player(*core.GetNarrationPlayer()) {}

  void Frame() {
    m_core.GetMultiplayerClient()->Update(kFrameSeconds);
    m_player.Update(kFrameSeconds);
    CaptureManager* captures = m_core.GetCaptureManager();
    std::shared_ptr<CaptureReciever> receiver = captures != nullptr ? captures->GetCaptureReceiver() : nullptr;
    if (receiver == nullptr || receiver == m_delivered) return;
    m_delivered = receiver;
    receiver->PushFrame(Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(160, 90, 1)));
  }

 private:
  Core& m_core;
  NarrationPlayer& m_player;
  std::shared_ptr<CaptureReciever> m_delivered;
};

}  // namespace recorded_narration

// Counts the recording in, runs `scene` once the player records, records
// `seconds` more in quarter-second frames, then stops and saves it as
// `name`. False when the narration did not reach the library.
inline bool RecordNarration(Core& core, const std::string& name, const std::function<void()>& scene,
                            float seconds = 1.0f) {
  MultiplayerClient::Endpoints endpoints;  // no fixed local port on this machine
  endpoints.clientTCPFirstPort = 0;
  endpoints.clientTCPLastPort = 0;
  endpoints.serverTCPBasePort = 1;
  core.GetMultiplayerClient()->SetEndpoints(endpoints);
  NarrationPlayer& player = *core.GetNarrationPlayer();
  recorded_narration::Frames frames(core);
  player.RecordWithCountdown(name);
  for (int frame = 0; frame < 100 && player.GetState() != NarrationPlayer::Recording; ++frame) frames.Frame();
  if (player.GetState() != NarrationPlayer::Recording) return false;
  scene();
  for (float recorded = 0.0f; recorded < seconds; recorded += recorded_narration::kFrameSeconds) frames.Frame();
  if (!player.StopRecording()) return false;
  player.SaveRecording();
  return core.GetNarrationLibrary()->HasFile(name + ".vqn");
}

// Plays the library narration `name` with the Core's player and runs its
// updates over `seconds` of it; false when it did not start or has stopped.
inline bool ReplayNarration(Core& core, const std::string& name, float seconds) {
  NarrationPlayer& player = *core.GetNarrationPlayer();
  if (!player.Play(name)) return false;
  for (float replayed = 0.0f; replayed < seconds; replayed += recorded_narration::kFrameSeconds) {
    player.Update(recorded_narration::kFrameSeconds);
  }
  return player.GetState() == NarrationPlayer::Playing;
}

}  // namespace testing_support
