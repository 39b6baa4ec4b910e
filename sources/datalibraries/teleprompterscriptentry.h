#pragma once
// TeleprompterScriptEntry: one script of the teleprompter script library,
// in list order.
#include <string>

struct TeleprompterScriptEntry {
  // Where the library recorded the script; never read back for file access.
  std::string path;
  std::string name;
  // Empty in every entry this library makes; kept as read.
  std::string extra;
};
