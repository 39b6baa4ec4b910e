#pragma once
// The words of a parsed voice command as its handlers read them, for
// comparing what two sentences do: the bound word as "upper" or "lower"
// (as the word rules read it), "max projection" as "maximum projection";
// the sentence itself (argument 0) left out.
#include "sphinxvoicecontroller/voicecommandmanager.h"
#include "sphinxvoicecontroller/voicewordrules.h"

namespace testing_support {

inline VoiceCmd::VoiceCommandManager::Arguments HandledVoiceWords(VoiceCmd::VoiceCommandManager::Arguments arguments) {
  constexpr int kBoundToken = 7;
  constexpr int kRenderModeToken = 9;
  arguments.erase(0);
  if (arguments.count(kBoundToken))
    arguments[kBoundToken] = VoiceCmd::IsUpperBoundWord(arguments[kBoundToken]) ? "upper" : "lower";
  if (arguments.count(kRenderModeToken) && arguments[kRenderModeToken] == "max projection")
    arguments[kRenderModeToken] = "maximum projection";
  return arguments;
}

}  // namespace testing_support
