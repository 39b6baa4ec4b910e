#include "datalibraries/pythonscriptlibrary.h"

#include "datalibraries/scriptlibraryimpl.h"

template class ScriptLibrary<PythonScriptEntry>;

namespace {

using Entry = PythonScriptEntry;
using NQSerialisation::Serialiser;

Entry ReadEntry(Serialiser& s) {
  Entry entry;
  NQSerialisation::ReadString(s, entry.name);
  NQSerialisation::ReadString(s, entry.path);
  return entry;
}

void WriteEntry(Serialiser& s, const Entry& entry) {
  NQSerialisation::WriteString(s, entry.name);
  NQSerialisation::WriteString(s, entry.path);
}

Entry Scanned(const std::string& stem) { return {std::string(PythonScriptLibrary::kFolder) + "/" + stem, stem}; }

// Two empty strings make the smallest record.
constexpr ScriptFormat<Entry> kFormat{PythonScriptLibrary::kFolder, PythonScriptLibrary::kRecordFile, ".py", 8,
                                      ReadEntry, WriteEntry, Scanned};

}  // namespace

PythonScriptLibrary::PythonScriptLibrary() : ScriptLibrary(kFormat) {}

bool PythonScriptLibrary::AddScript(const std::string& name, const std::string& path) {
  m_entries.push_back({path, name});
  m_isDirty = true;
  Save();
  return true;
}
