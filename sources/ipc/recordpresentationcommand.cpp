/*
 * Records a presentation as one blocking sequence on the caller's thread: start the show and its
 * video, wait until the capture has begun, wait until its receiver is gone, then ask whether the
 * video was written. Each of these steps runs as a probe through AskRenderThread, which posts a
 * job and polls for its answer. The order matters, because StartRecording stores the file path
 * that IsVideoWritten later compares.
 */
#include "ipc/recordpresentationcommand.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/presentationlibrary.h"
#include "keyframes/keyframemanager.h"
#include "ipc/remotecommandjobs.h"
#include "ipc/remotecommandtimeout.h"
#include "menustates/demomodemenustate.h"
#include "narration/narrationplayer.h"
#include "presentations/presentationmanager.h"

namespace {

constexpr auto kStartPoll = std::chrono::milliseconds(10);
constexpr auto kEndPoll = std::chrono::milliseconds(100);
// A Core without the presentation manager (one of libraries only).
constexpr const char* kRecordingUnavailable = "Recording presentations is not available.";

// Computed when the wait begins, after the show has started, so the time spent starting it does
// not count. A setting of zero or less gives one second.
std::chrono::steady_clock::time_point StartDeadline() {
  const int seconds = ConfigManager::GetIntVariable("remoteRecordTimeoutSeconds");
  return std::chrono::steady_clock::now() + std::chrono::seconds(seconds >= 1 ? seconds : 1);
}

}  // namespace

void RecordPresentationCommand::Execute(const char* data, size_t count) {
  if (GetCore() == nullptr || GetCore()->GetPresentationManager() == nullptr) return FinishWith(kRecordingUnavailable);
  const std::string name = ArgumentText(data, count);
  const PresentationLibrary* library = GetCore()->GetPresentationLibrary();
  if (library == nullptr || !library->HasFile(name + ".vqp")) {
    return FinishWith("No presentation named " + name + " was found.");
  }
  // No answer in time and a plain "no" are treated alike: value_or(false) turns both into the
  // failure reply.
  const std::optional<bool> started = AskRenderThread([this, name] { return StartRecording(name); });
  if (!started.value_or(false)) return FinishWith(Failed(name));
  // A capture that never starts is given up; one that runs is waited for
  // as long as the render thread answers.
  if (!WaitUntil(&RecordPresentationCommand::HasCaptureBegun, kStartPoll, StartDeadline()) ||
      !WaitUntil(&RecordPresentationCommand::HasNoReceiver, kEndPoll, std::chrono::steady_clock::time_point::max())) {
    return FinishWith(Failed(name));
  }
  // Asked only once the receiver is gone, when the capture manager's last video can be this one.
  const std::optional<bool> written = AskRenderThread([this] { return IsVideoWritten(); });
  if (!written.value_or(false)) return FinishWith(Failed(name));
  FinishWith("Finished recording presentation: " + name + ".");
}

std::string RecordPresentationCommand::Failed(const std::string& name) const {
  return "Failed to record " + name + (m_videoProblem.empty() ? "" : ": " + m_videoProblem) + ".";
}

// What is running is ended before the new show begins, and RecordVideo is called only after
// PlayPresentation has succeeded. A false return leads to the reply built by Failed, with a reason
// only if m_videoProblem was filled.
bool RecordPresentationCommand::StartRecording(const std::string& name) {
  Core& core = *GetCore();
  CaptureManager* capture = core.GetCaptureManager();
  if (capture != nullptr) {
    if (std::shared_ptr<CaptureReciever> receiver = capture->GetCaptureReceiver()) receiver->SetEndTime(0);
  }
  PresentationManager& presentations = *core.GetPresentationManager();
  presentations.StopPlaying(false);
  if (NarrationPlayer* player = core.GetNarrationPlayer()) player->StopPlaying();
  core.CloseProjects();
  DemoModeMenuState::ResetStack(core.GetMenuStateMachine());
  if (!presentations.PlayPresentation(name, 0)) return false;
  if (capture == nullptr || !presentations.RecordVideo(name)) {
    // The show is already playing here, so it is stopped again; otherwise it would run on without
    // being recorded.
    presentations.StopPlaying(false);
    if (capture != nullptr) m_videoProblem = capture->GetLastVideoProblem();
    return false;
  }
  // Kept to recognise this recording at the end, since another capture may have become the last
  // one by then.
  m_videoFile = capture->GetCaptureReceiver()->GetFilePath();
  return true;
}

// A video that another capture replaced has no outcome of its own: not
// written, without a reason to give.
bool RecordPresentationCommand::IsVideoWritten() {
  const CaptureManager* capture = GetCore()->GetCaptureManager();
  if (capture == nullptr || capture->GetLastVideoFile() != m_videoFile) return false;
  m_videoProblem = capture->GetLastVideoProblem();
  return m_videoProblem.empty();
}

// A missing capture manager counts as no receiver, so the wait for the end cannot hang on it.
bool RecordPresentationCommand::HasReceiver() const {
  const CaptureManager* capture = GetCore()->GetCaptureManager();
  return capture != nullptr && capture->GetCaptureReceiver() != nullptr;
}

// Frames go to the receiver (an installed receiver alone waits for the
// frame loop to take it up), or a short video has already come and gone.
bool RecordPresentationCommand::HasCaptureBegun() const {
  const KeyFrameManager* keyFrames = GetCore()->GetKeyFrameManager();
  return !HasReceiver() || (keyFrames != nullptr && keyFrames->GetIsCapturing());
}

std::optional<bool> RecordPresentationCommand::AskRenderThread(std::function<bool()> probe) {
  // Holds -1 while pending, then 0 for no or 1 for yes. It is shared because the job may still run
  // after this function has timed out and returned, and must then have somewhere to write.
  auto answer = std::make_shared<std::atomic<int>>(-1);
  RemoteCommandJobs::PostMainThreadJob([self = shared_from_this(), probe = std::move(probe), answer] {
    // Nobody waits any more: the Core may be going.
    if (self->IsAbandoned()) return answer->store(0);
    answer->store(probe() ? 1 : 0);
  });
  const auto deadline = std::chrono::steady_clock::now() + RemoteCommandTimeout();
  while (answer->load() < 0) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kStartPoll);
  }
  // The probe's writes to members such as m_videoFile happen before the atomic store, so the
  // caller may read them once this value has arrived.
  return answer->load() == 1;
}

// The condition is probed before the deadline is looked at, so it is tested at least once. The
// deadline is not checked during a probe, so a slow answer can overrun it by up to about one
// command time-out. With time_point::max() only the condition or an unanswered probe ends the
// loop.
bool RecordPresentationCommand::WaitUntil(bool (RecordPresentationCommand::*condition)() const,
                                          std::chrono::milliseconds period,
                                          std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const std::optional<bool> holds = AskRenderThread([this, condition] { return (this->*condition)(); });
    if (!holds) return false;
    if (*holds) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(period);
  }
}
