#pragma once
// DisplayMessageCommand (type 8): shows the whole argument text on the
// head-up display for 15 s, wrapped to 500 pixels in the "Large" font, each
// carriage return and line feed pair taken as one line feed. Without a HUD
// (a Core built without a GL context) it says so. A text longer than the
// setting "remoteMaxMessageBytes" (4096 when unset or not positive) is
// refused: wrapping and drawing cost grows with the text.
#include <string>

#include "ipc/channel/remotecommand.h"

class DisplayMessageCommand : public RemoteCommand {
 public:
  using RemoteCommand::RemoteCommand;
  void Execute(const char* data, size_t count) override;
  size_t GetArgumentLimit() const override;
  std::string GetInvalidArgumentText() const override { return "Invalid argument for displaying a message."; }
  // The text with every "\r\n" made "\n"; lone ones stay.
  static std::string JoinLineBreaks(const std::string& text);
};
