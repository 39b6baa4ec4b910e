/*
 * Looks the name up on the calling thread, then posts one completion that stops what plays, starts
 * the named presentation and finishes the command. Replies are pushed step by step, so one command
 * may give two: asking for "Demo" during another show yields the stop message and then "Started
 * playing presentation Demo".
 */
#include "ipc/playpresentationcommand.h"

#include "core.h"
#include "datalibraries/presentationlibrary.h"
#include "ipc/channel/remotearguments.h"
#include "ipc/remotecommandjobs.h"
#include "narration/narrationplayer.h"
#include "presentations/presentationmanager.h"

namespace {

// The name that only stops what plays.
constexpr const char* kStopOnly = " ";
// A Core without the presentation manager (one of libraries only).
constexpr const char* kUnavailable = "Playing presentations is not available.";

}  // namespace

void PlayPresentationCommand::Execute(const char* data, size_t count) {
  if (GetCore() == nullptr) return FinishWith(kUnavailable);
  const std::string name = RemoteArguments::SplitFields(ArgumentText(data, count), '\t')[0];
  // A single blank skips the library lookup, so stopping works even when there is no presentation
  // library.
  const bool stopOnly = name == kStopOnly;
  const PresentationLibrary* library = GetCore()->GetPresentationLibrary();
  if (!stopOnly && (library == nullptr || !library->HasFile(name + ".vqp"))) {
    return FinishWith("No presentation named " + name + " was found.");
  }
  RemoteCommandJobs::PostCompletion([self = shared_from_this(), this, name, stopOnly] {
    PresentationManager* presentations = GetCore()->GetPresentationManager();
    if (presentations == nullptr) return FinishWith(kUnavailable);
    if (presentations->GetState() != PresentationManager::Idle) {
      presentations->StopPlaying(false);
      // Narration has its own player and is stopped separately; a core without one just skips
      // this.
      if (NarrationPlayer* player = GetCore()->GetNarrationPlayer()) player->StopPlaying();
      PushReply("The current presentation is stopped.");
    } else if (stopOnly) {
      PushReply("No presentation is playing.");
    }
    if (!stopOnly) {
      PushReply(presentations->PlayPresentation(name, 0) ? "Started playing presentation " + name
                                                          : "Failed to play " + name);
    }
    Finish();
  });
}
