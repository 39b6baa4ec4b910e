/*
 * Drives a Core's narration player by hand, in fixed time steps instead of real time, to record a
 * scene and to play it back. RecordNarration steps the multiplayer client and the player together
 * and answers the player's picture requests with a blank raster. ReplayNarration steps the player
 * alone.
 */
#include "support/recordednarration.h"

#include <memory>

#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "core.h"
#include "datalibraries/narrationlibrary.h"
#include "foundation/voxels/raster/raster.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"

namespace testing_support {

namespace {

constexpr float kRecordedFrameSeconds = 0.25f;

class NarrationRecordingFrames {
 public:
  explicit NarrationRecordingFrames(Core& core) : m_core(core), m_player(*core.GetNarrationPlayer()) {}

  void Frame() {
    m_core.GetMultiplayerClient()->Update(kRecordedFrameSeconds);
    m_player.Update(kRecordedFrameSeconds);
    DeliverCapture();
  }

 private:
  void DeliverCapture() {
    CaptureManager* captures = m_core.GetCaptureManager();
    std::shared_ptr<CaptureReciever> receiver = captures != nullptr ? captures->GetCaptureReceiver() : nullptr;
    // Each receiver gets one picture, though the manager may return it for several frames. Holding
    // it in m_delivered also keeps its address from being reused by a new receiver, which would
    // then look already served.
    if (receiver == nullptr || receiver == m_delivered) return;
    m_delivered = receiver;
    receiver->PushFrame(Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(160, 90, 1)));
  }

  Core& m_core;
  NarrationPlayer& m_player;
  std::shared_ptr<CaptureReciever> m_delivered;
};

}  // namespace

bool RecordNarration(Core& core, const std::string& name, const std::function<void()>& scene, float seconds) {
  MultiplayerClient::Endpoints endpoints;  // no fixed local port on this machine
  endpoints.clientTCPFirstPort = 0;
  endpoints.clientTCPLastPort = 0;
  endpoints.serverTCPBasePort = 1;
  core.GetMultiplayerClient()->SetEndpoints(endpoints);
  NarrationPlayer& player = *core.GetNarrationPlayer();
  NarrationRecordingFrames frames(core);
  player.RecordWithCountdown(name);
  // The countdown gets at most 100 frames, 25 seconds of player time, so a recording that never
  // starts ends in false and not in an endless loop.
  for (int frame = 0; frame < 100 && player.GetState() != NarrationPlayer::Recording; ++frame) frames.Frame();
  if (player.GetState() != NarrationPlayer::Recording) return false;
  // Runs only once the player records; the frames after it give the client and player time to take
  // up what it did.
  scene();
  // Seconds are rounded up to whole frames: 1.0 gives 4, 0.6 gives 3.
  for (float recorded = 0.0f; recorded < seconds; recorded += kRecordedFrameSeconds) frames.Frame();
  if (!player.StopRecording()) return false;
  player.SaveRecording();
  return core.GetNarrationLibrary()->HasFile(name + ".vqn");
}

bool ReplayNarration(Core& core, const std::string& name, float seconds) {
  NarrationPlayer& player = *core.GetNarrationPlayer();
  if (!player.Play(name)) return false;
  for (float replayed = 0.0f; replayed < seconds; replayed += kRecordedFrameSeconds) {
    player.Update(kRecordedFrameSeconds);
  }
  // A narration that ends within the given seconds also counts as false.
  return player.GetState() == NarrationPlayer::Playing;
}

}  // namespace testing_support
