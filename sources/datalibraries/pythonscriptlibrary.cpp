#include "datalibraries/pythonscriptlibrary.h"

#include "datalibraries/recordfile.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace {

using Entry = PythonScriptLibrary::ScriptEntry;
using NQSerialisation::Serialiser;

// Two empty strings.
constexpr uint64_t kMinRecordBytes = 8;

void WriteEntry(Serialiser& s, const Entry& entry) {
  NQSerialisation::WriteString(s, entry.name);
  NQSerialisation::WriteString(s, entry.path);
}

}  // namespace

void PythonScriptLibrary::ReloadLibrary() {
  m_entries.clear();
  if (!RecordFile::EnsureFolder(kFolder)) return;
  if (RecordFile::Exists(kRecordFile)) {
    RecordFile::ReadAll(kRecordFile, kMinRecordBytes, [this](Serialiser& s) {
      Entry entry;
      NQSerialisation::ReadString(s, entry.name);
      NQSerialisation::ReadString(s, entry.path);
      m_entries.push_back(std::move(entry));
    });
  } else {
    for (const std::string& stem : RecordFile::ScanStems(kFolder, ".py")) {
      m_entries.push_back({std::string(kFolder) + "/" + stem, stem});
    }
    Save();
  }
  m_isDirty = true;
}

void PythonScriptLibrary::Save() { RecordFile::WriteAll(kRecordFile, m_entries, WriteEntry); }

bool PythonScriptLibrary::AddScript(const std::string& name, const std::string& path) {
  m_entries.push_back({path, name});
  m_isDirty = true;
  Save();
  return true;
}

void PythonScriptLibrary::RemoveScript(const std::string& name) {
  const auto found = RecordFile::Find(m_entries, name);
  if (found == m_entries.end()) return;
  const std::string file = RecordFile::ScriptFile(kFolder, name, ".py");
  if (!file.empty()) NQ::FileSystem::Delete(file, NQ::Location::ProgramData);
  m_entries.erase(found);
  m_isDirty = true;
  Save();
}

bool PythonScriptLibrary::HasScript(const std::string& name) const { return RecordFile::Has(m_entries, name); }

std::vector<boost::filesystem::path> PythonScriptLibrary::GetScriptNames() const {
  return RecordFile::NamesAsPaths(m_entries);
}

void PythonScriptLibrary::Move(const std::string& name, int step) {
  if (!RecordFile::Move(m_entries, name, step)) return;
  Save();
  m_isDirty = true;
  ReloadLibrary();
}

void PythonScriptLibrary::IncreasePosition(const std::string& name) { Move(name, +1); }
void PythonScriptLibrary::DecreasePosition(const std::string& name) { Move(name, -1); }
