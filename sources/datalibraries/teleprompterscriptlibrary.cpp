#include "datalibraries/teleprompterscriptlibrary.h"

#include <stdexcept>

#include "datalibraries/recordfile.h"
#include "datalibraries/userlibraryfile.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqlog.h"

namespace {

using Entry = TeleprompterScriptLibrary::ScriptEntry;
using NQSerialisation::Serialiser;
using NQ::FileSystem;
constexpr NQ::Location::Type kWhere = NQ::Location::ProgramData;

// Three empty strings.
constexpr uint64_t kMinRecordBytes = 12;

std::string ScriptFile(const std::string& name) {
  return RecordFile::ScriptFile(TeleprompterScriptLibrary::kFolder, name, ".txt");
}

void WriteEntry(Serialiser& s, const Entry& entry) {
  NQSerialisation::WriteString(s, entry.name);
  NQSerialisation::WriteString(s, entry.path);
  NQSerialisation::WriteString(s, entry.extra);
}

void WriteText(const std::string& file, const char* text) {
  const std::string bytes = text != nullptr ? text : "";
  UserLibraryFile::WriteRecords(file, [&](Serialiser& s) { NQSerialisation::WriteString(s, bytes); });
}

}  // namespace

void TeleprompterScriptLibrary::ReloadLibrary() {
  m_entries.clear();
  if (!RecordFile::EnsureFolder(kFolder)) return;
  if (RecordFile::Exists(kRecordFile)) {
    RecordFile::ReadAll(kRecordFile, kMinRecordBytes, [this](Serialiser& s) {
      Entry entry;
      NQSerialisation::ReadString(s, entry.name);
      NQSerialisation::ReadString(s, entry.path);
      NQSerialisation::ReadString(s, entry.extra);
      m_entries.push_back(std::move(entry));
    });
  } else {
    for (const std::string& stem : RecordFile::ScanStems(kFolder, ".txt")) {
      m_entries.push_back({std::string(kFolder) + "/" + stem, stem, std::string()});
    }
    Save();
  }
  m_isDirty = true;
}

void TeleprompterScriptLibrary::Save() { RecordFile::WriteAll(kRecordFile, m_entries, WriteEntry); }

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
  const NQ::FileHandle handle = FileSystem::OpenFile(file, NQ::IFile::FILE_READ, kWhere);
  Serialiser s = Serialiser::ForReading(handle);
  std::string text;
  NQSerialisation::ReadString(s, text);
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

void TeleprompterScriptLibrary::RenameScript(const std::string& name, const std::string& newName) {
  const auto found = RecordFile::Find(m_entries, name);
  if (found == m_entries.end()) return;
  const std::string from = ScriptFile(name);
  const std::string to = ScriptFile(newName);
  if (from.empty() || to.empty()) return;
  if (HasScript(newName) || FileSystem::IsFile(to, kWhere)) {
    LOG_WARNING("The script %s cannot be renamed to %s: that script exists", name.c_str(), newName.c_str());
    return;
  }
  found->name = newName;
  if (!FileSystem::Rename(from, to, kWhere)) {
    Log(1, "The script file %s could not be renamed to %s", from.c_str(), to.c_str());
  }
  m_isDirty = true;
  Save();
}

void TeleprompterScriptLibrary::RemoveScript(const std::string& name) {
  const auto found = RecordFile::Find(m_entries, name);
  if (found == m_entries.end()) return;
  const std::string file = ScriptFile(name);
  if (!file.empty()) FileSystem::Delete(file, kWhere);
  m_entries.erase(found);
  m_isDirty = true;
  Save();
}

bool TeleprompterScriptLibrary::HasScript(const std::string& name) const { return RecordFile::Has(m_entries, name); }

std::vector<boost::filesystem::path> TeleprompterScriptLibrary::GetScriptNames() const {
  return RecordFile::NamesAsPaths(m_entries);
}

void TeleprompterScriptLibrary::Move(const std::string& name, int step) {
  if (!RecordFile::Move(m_entries, name, step)) return;
  Save();
  m_isDirty = true;
  ReloadLibrary();
}

void TeleprompterScriptLibrary::IncreasePosition(const std::string& name) { Move(name, +1); }
void TeleprompterScriptLibrary::DecreasePosition(const std::string& name) { Move(name, -1); }
