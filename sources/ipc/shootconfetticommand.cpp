#include "ipc/shootconfetticommand.h"

#include <algorithm>

#include "ipc/channel/remotearguments.h"

namespace {

constexpr int kMostBursts = 50;

}  // namespace

std::optional<int> ShootConfettiCommand::BurstCount(const std::string& field) {
  const auto count = RemoteArguments::ParseDecimal(field);
  if (!count) return std::nullopt;
  return std::clamp(*count, 1, kMostBursts);
}

void ShootConfettiCommand::Execute(const char* data, size_t count) {
  if (!BurstCount(RemoteArguments::SplitFields(ArgumentText(data, count), '\t')[0]))
    return FinishWith(GetInvalidArgumentText());
  FinishWith("Confetti is not available.");
}
