/*
 * Parses and clamps the burst count on the caller's thread, then posts one job that fires all the
 * bursts in a row and finishes the command.
 */
#include "ipc/shootconfetticommand.h"

#include <algorithm>

#include "capture/confettimanager.h"
#include "core.h"
#include "ipc/channel/remotearguments.h"
#include "ipc/remotecommandjobs.h"

namespace {

constexpr int kMostBursts = 50;

}  // namespace

std::optional<int> ShootConfettiCommand::BurstCount(const std::string& field) {
  const auto count = RemoteArguments::ParseDecimal(field);
  if (!count) return std::nullopt;
  // Out-of-range counts are adjusted and not refused: "0" fires 1 burst and "500" fires 50.
  return std::clamp(*count, 1, kMostBursts);
}

void ShootConfettiCommand::Execute(const char* data, size_t count) {
  const std::optional<int> bursts = BurstCount(RemoteArguments::SplitFields(ArgumentText(data, count), '\t')[0]);
  if (!bursts) return FinishWith(GetInvalidArgumentText());
  if (GetCore()->GetConfettiManager() == nullptr) return FinishWith("Confetti is not available.");
  // The captured shared pointer keeps the command alive until the job has run.
  RemoteCommandJobs::PostMainThreadJob([self = shared_from_this(), this, shots = *bursts] {
    ConfettiManager* confetti = GetCore()->GetConfettiManager();
    for (int shot = 0; shot < shots; ++shot) confetti->ShootConfetti();
    FinishWith("Shooting confetti.");
  });
}
