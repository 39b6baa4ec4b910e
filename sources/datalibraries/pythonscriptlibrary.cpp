/*
 * Supplies the script library template with what is particular to Python scripts: the record
 * layout, the folder, the file ending and how a scanned file becomes an entry.
 */
#include "datalibraries/pythonscriptlibrary.h"

#include "datalibraries/scriptlibraryimpl.h"

template class ScriptLibrary<PythonScriptEntry>;

namespace {

using PythonEntry = PythonScriptEntry;
using NQSerialisation::Serialiser;

// Name comes before path, as WriteEntry stores them, although the struct declares path first.
PythonEntry ReadEntry(Serialiser& s) {
  PythonEntry entry;
  NQSerialisation::ReadString(s, entry.name);
  NQSerialisation::ReadString(s, entry.path);
  return entry;
}

void WriteEntry(Serialiser& s, const PythonEntry& entry) {
  NQSerialisation::WriteString(s, entry.name);
  NQSerialisation::WriteString(s, entry.path);
}

// The stem "blur" gives the path "pythonScripts/blur", without ".py".
PythonEntry Scanned(const std::string& stem) { return {std::string(PythonScriptLibrary::kFolder) + "/" + stem, stem}; }

// Two empty strings make the smallest record.
constexpr ScriptFormat<PythonEntry> kFormat{PythonScriptLibrary::kFolder, PythonScriptLibrary::kRecordFile, ".py", 8,
                                      ReadEntry, WriteEntry, Scanned};

}  // namespace

PythonScriptLibrary::PythonScriptLibrary() : ScriptLibrary(kFormat) {}

bool PythonScriptLibrary::AddScript(const std::string& name, const std::string& path) {
  m_entries.push_back({path, name});
  m_isDirty = true;
  Save();
  return true;
}
