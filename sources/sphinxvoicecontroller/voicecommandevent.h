#pragma once
// One recognised spoken command as the voice command handlers receive it:
// the command number and the text each of its tokens captured in the
// sentence (empty when the token did not occur). Entry 0 holds the whole
// sentence.
#include <map>
#include <string>

namespace VoiceCmd {

struct VoiceCommandEvent {
  int command = 0;
  std::map<int, std::string> arguments;
};

}  // namespace VoiceCmd
