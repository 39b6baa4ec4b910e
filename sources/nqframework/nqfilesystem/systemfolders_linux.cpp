#include <pwd.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <fstream>
#include <string>

#include "nqframework/nqfilesystem/systemfolders.h"

namespace NQ {

namespace {

namespace fs = boost::filesystem;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

fs::path HomeFolder() {
  const std::string home = Environment("HOME");
  if (!home.empty()) return home;
  const passwd* entry = getpwuid(getuid());
  return entry && entry->pw_dir ? fs::path(entry->pw_dir) : fs::path();
}

// An XDG base folder: the variable when it holds an absolute path, else the
// default under the home folder.
fs::path BaseFolder(const char* variable, const char* underHome) {
  const fs::path value = Environment(variable);
  if (value.is_absolute()) return value;
  const fs::path home = HomeFolder();
  return home.empty() ? home : home / underHome;
}

// Skips spaces and tabs.
size_t SkipBlanks(const std::string& line, size_t at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  return at;
}

// The folder one line of the user-dirs file gives XDG_<key>_DIR, in the
// form xdg-user-dirs writes: XDG_<key>_DIR="$HOME/<path>" or "/<path>",
// the path shell-escaped (a backslash takes the next character as it is),
// blanks allowed around the name and the "=", anything after the closing
// quote ignored. Empty for a line of another name or form.
fs::path UserDirsLine(const std::string& line, const std::string& key) {
  const std::string name = "XDG_" + key + "_DIR";
  size_t at = SkipBlanks(line, 0);
  if (line.compare(at, name.size(), name) != 0) return {};
  at = SkipBlanks(line, at + name.size());
  if (at >= line.size() || line[at] != '=') return {};
  at = SkipBlanks(line, at + 1);
  if (at >= line.size() || line[at] != '"') return {};
  ++at;
  std::string value;
  for (; at < line.size() && line[at] != '"'; ++at) {
    if (line[at] == '\\' && at + 1 < line.size()) ++at;
    value += line[at];
  }
  if (at >= line.size()) return {};
  if (value.rfind("$HOME/", 0) == 0) {
    const fs::path home = HomeFolder();
    return value.size() == 6 || home.empty() ? home : home / value.substr(6);
  }
  return !value.empty() && value[0] == '/' ? fs::path(value) : fs::path();
}

// The value of XDG_<key>_DIR in the user-dirs file, the last line naming
// it winning as when the file is sourced; empty when the file or the line
// is missing.
fs::path UserDirsEntry(const std::string& key) {
  std::ifstream file((BaseFolder("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs").string());
  fs::path entry;
  for (std::string line; std::getline(file, line);) {
    const fs::path folder = UserDirsLine(line, key);
    if (!folder.empty()) entry = folder;
  }
  return entry;
}

// An XDG user folder: the variable XDG_<key>_DIR, then the user-dirs file,
// then ~/<fallback>.
fs::path UserFolder(const std::string& key, const char* fallback) {
  const fs::path variable = Environment(("XDG_" + key + "_DIR").c_str());
  if (variable.is_absolute()) return variable;
  const fs::path entry = UserDirsEntry(key);
  if (!entry.empty()) return entry;
  const fs::path home = HomeFolder();
  return home.empty() ? home : home / fallback;
}

fs::path VariableOr(const char* variable, const char* fallback) {
  const std::string value = Environment(variable);
  return value.empty() ? fs::path(fallback) : fs::path(value);
}

fs::path TempFolder() {
  for (const char* variable : {"TEMP", "TMPDIR"}) {
    const std::string value = Environment(variable);
    if (!value.empty()) return value;
  }
  return "/tmp";
}

}  // namespace

fs::path QuerySystemFolder(Location::Type location) {
  switch (location) {
    case Location::RoamingAppData: return BaseFolder("XDG_CONFIG_HOME", ".config");
    case Location::LocalAppData: return BaseFolder("XDG_DATA_HOME", ".local/share");
    case Location::UserPictures: return UserFolder("PICTURES", "Pictures");
    case Location::UserVideos: return UserFolder("VIDEOS", "Videos");
    case Location::ProgramData: return VariableOr("VELQUOR_PROGRAM_DATA", "/var/lib");
    case Location::ProgramFiles: return VariableOr("VELQUOR_PROGRAM_FILES", "/opt");
    case Location::Documents: return UserFolder("DOCUMENTS", "Documents");
    case Location::Temp: return TempFolder();
    case Location::UserMusic: return UserFolder("MUSIC", "Music");
    case Location::User: return HomeFolder();
    case Location::InstallationDir: {
      boost::system::error_code error;
      const fs::path current = fs::current_path(error);
      return error ? fs::path() : (current / "../..").lexically_normal();
    }
    case Location::Resources:
    case Location::WorkingDir: break;
  }
  return {};
}

}  // namespace NQ
