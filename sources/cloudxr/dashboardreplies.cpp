/*
 * Turns the dashboard's JSON replies into plain lists and commands. Both list readers share one
 * parse step and give an empty list when the text doesn't parse or isn't an array, so callers
 * can't tell a bad reply from an empty one. A text from CommandTexts can then go to ParseCommand,
 * which matches its flag against a fixed table.
 */
#include "cloudxr/dashboardreplies.h"

#include <json/value.h>

#include "ipc/remotecommandfactory.h"
#include "misc/filehelpers/commentedjson.h"

namespace DashboardReplies {

namespace {

bool ParseDashboardReply(const std::string& text, Json::Value& document) {
  std::string errors;
  return CommentedJson::Parse(text, document, errors);
}

// Identifiers and names may come as numbers too.
std::string DashboardText(const Json::Value& value) {
  if (value.isString()) return value.asString();
  if (value.isNumeric() || value.isBool()) return value.asString();
  return {};
}

}  // namespace

std::vector<std::string> EnrolledClasses(const std::string& reply) {
  std::vector<std::string> classes;
  Json::Value document;
  if (!ParseDashboardReply(reply, document) || !document.isArray()) return classes;
  // Declared outside the loop so that an identifier carries over to later objects: {"ClassID":7}
  // followed by {"ClassName":"A"} gives "7:A".
  std::string classId;
  for (const Json::Value& item : document) {
    // JsonCpp's isMember may only be asked of an object or null.
    if (!item.isObject()) continue;
    if (item.isMember("ClassID")) classId = DashboardText(item["ClassID"]);
    if (item.isMember("ClassName")) classes.push_back(classId + ":" + DashboardText(item["ClassName"]));
  }
  return classes;
}

std::vector<std::string> CommandTexts(const std::string& reply) {
  std::vector<std::string> texts;
  Json::Value document;
  if (!ParseDashboardReply(reply, document) || !document.isArray()) return texts;
  // A non-string keeps its place as an empty text, so ["-t", 5] gives "-t" and "".
  for (const Json::Value& item : document) texts.push_back(item.isString() ? item.asString() : std::string());
  if (!texts.empty() && texts.front().empty()) texts.clear();
  return texts;
}

std::optional<Command> ParseCommand(const std::string& text) {
  struct Flag {
    const char* text;
    RemoteCommandType type;
  };
  static const Flag kFlags[] = {
      {"-l", RemoteCommandType::OpenProject},    {"-p", RemoteCommandType::PlayPresentation},
      {"-m", RemoteCommandType::ConnectMultiplayer}, {"-t", RemoteCommandType::ShootConfetti},
      {"-w", RemoteCommandType::DisplayMessage}, {"-s", RemoteCommandType::SetTVSlide},
  };
  const size_t space = text.find(' ');
  const std::string flag = space == std::string::npos ? text : text.substr(0, space);
  for (const Flag& known : kFlags) {
    if (flag != known.text) continue;
    // "-w hello all" gives the argument "hello all": only the first space splits.
    return Command{static_cast<int32_t>(known.type), space == std::string::npos ? text : text.substr(space + 1)};
  }
  return std::nullopt;
}

}  // namespace DashboardReplies
