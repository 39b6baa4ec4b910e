#include "datalibraries/teleprompterscriptlibrary.h"

#include <stdexcept>

#include "datalibraries/libraryfile.h"
#include "datalibraries/scriptlibraryimpl.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqstorage.h"

template class ScriptLibrary<TeleprompterScriptEntry>;

namespace {

using TeleprompterEntry = TeleprompterScriptEntry;
using NQSerialisation::Serialiser;
using NQ::FileSystem;
constexpr NQ::Location::Type kTeleprompterWhere = NQ::Location::ProgramData;

TeleprompterEntry ReadTeleprompterEntry(Serialiser& s) {
  TeleprompterEntry entry;
  NQSerialisation::ReadString(s, entry.name);
  NQSerialisation::ReadString(s, entry.path);
  NQSerialisation::ReadString(s, entry.extra);
  return entry;
}

void WriteEntry(Serialiser& s, const TeleprompterEntry& entry) {
  NQSerialisation::WriteString(s, entry.name);
  NQSerialisation::WriteString(s, entry.path);
  NQSerialisation::WriteString(s, entry.extra);
}

void WriteText(const std::string& file, const char* text) {
  const std::string bytes = text != nullptr ? text : "";
  LibraryFile::WriteRecords(file, [&](Serialiser& s) { NQSerialisation::WriteString(s, bytes); });
}

TeleprompterEntry ScannedTeleprompterEntry(const std::string& stem) {
  return {std::string(TeleprompterScriptLibrary::kFolder) + "/" + stem, stem, std::string()};
}

// Three empty strings make the smallest record.
constexpr ScriptFormat<TeleprompterEntry> kTeleprompterFormat{TeleprompterScriptLibrary::kFolder,
                                      TeleprompterScriptLibrary::kRecordFile,
                                      ".txt",
                                      12,
                                      ReadTeleprompterEntry,
                                      WriteEntry,
                                      ScannedTeleprompterEntry};

}  // namespace

TeleprompterScriptLibrary::TeleprompterScriptLibrary() : ScriptLibrary(kTeleprompterFormat) {}

bool TeleprompterScriptLibrary::CreateScript(const std::string& name, const char* text) {
  const std::string file = ScriptFile(name);
  if (file.empty()) return false;
  WriteText(file, text);
  if (HasScript(name)) return false;
  m_entries.push_back({(boost::filesystem::path(kFolder) / (name + ".txt")).string(), name, std::string()});
  Save();
  m_isDirty = true;
  return true;
}

std::string TeleprompterScriptLibrary::GetScript(const std::string& name) const {
  const std::string file = ScriptFile(name);
  if (file.empty()) throw std::runtime_error("\"" + name + "\" is not a script name");
  const NQ::FileHandle handle = FileSystem::OpenFile(file, NQ::IFile::FILE_READ, kTeleprompterWhere);
  if (!handle.Valid()) throw std::runtime_error("The script " + file + " cannot be opened");
  Serialiser s = Serialiser::ForReading(handle);
  std::string text;
  try {
    NQSerialisation::ReadString(s, text);
  } catch (const std::exception& error) {
    throw std::runtime_error("The script " + file + " holds no script text as this program saves it (" +
                             error.what() + ")");
  }
  return text;
}

void TeleprompterScriptLibrary::ReplaceScriptText(const std::string& name, const char* text) {
  if (!HasScript(name)) return;
  const std::string file = ScriptFile(name);
  if (file.empty()) return;
  WriteText(file, text);
  m_isDirty = true;
  Save();
}

bool TeleprompterScriptLibrary::RenameScript(const std::string& name, const std::string& newName) {
  const auto found = RecordFile::Find(m_entries, name);
  if (found == m_entries.end()) return false;
  const std::string from = ScriptFile(name);
  const std::string to = ScriptFile(newName);
  if (from.empty() || to.empty()) return false;
  if (HasScript(newName) || FileSystem::IsFile(to, kTeleprompterWhere)) {
    LOG_WARNING("The script %s cannot be renamed to %s: that script exists", name.c_str(), newName.c_str());
    return false;
  }
  // The entry follows only a rename that happened: renamed alone, it would
  // name a file that is not there while the text stays under the old name.
  // An entry without a file is renamed in the records alone.
  if (FileSystem::IsFile(from, kTeleprompterWhere) && !FileSystem::Rename(from, to, kTeleprompterWhere)) {
    LOG_WARNING("The script file %s could not be renamed to %s: %s", from.c_str(), to.c_str(),
                NQ::Storage::LastFailureText().c_str());
    return false;
  }
  found->name = newName;
  m_isDirty = true;
  Save();
  return true;
}
