#pragma once
// Reading the classroom dashboard's replies: the hardware classes this
// machine is enrolled in and the commands the dashboard queued for it.
// Both are JSON documents, read as such, so a class name or a command
// argument holding ",", ":", braces or quotes arrives whole. Stateless;
// any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DashboardReplies {

// From an array of objects with "ClassID" and "ClassName": one item
// "<ClassID>:<ClassName>" per object with a name, in order; a name without
// an identifier (in its object or an earlier one) gets an empty one.
// Anything but such an array gives none.
std::vector<std::string> EnrolledClasses(const std::string& reply);

// From an array of strings: the command texts in order; none when the reply
// is not such an array or its first text is empty.
std::vector<std::string> CommandTexts(const std::string& reply);

// One queued command: the text before its first space is the flag, the
// rest the argument (without a space, both are the whole text).
struct Command {
  int32_t type = 0;  // RemoteCommandType
  std::string argument;
};
// The remote command of a text by its flag: "-l" open project, "-p" play
// presentation, "-m" connect multiplayer, "-t" shoot confetti, "-w" display
// message, "-s" set TV slide; none for any other flag.
std::optional<Command> ParseCommand(const std::string& text);

}  // namespace DashboardReplies
