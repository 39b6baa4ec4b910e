/*
 * Keeps a list of scripts in step with its record file. ReloadLibrary rebuilds the list from that
 * file or, without one, from a folder scan; the other changing members edit the list in memory and
 * write it through Save. Folder, extension and record functions come from the format, so the entry
 * type matters here only through those and its name.
 */
#pragma once
// The members of ScriptLibrary, for the .cpp of each library to instantiate
// with its entry type; nothing else includes this.
#include "datalibraries/recordfile.h"
#include "datalibraries/scriptlibrary.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"

template <typename Entry>
void ScriptLibrary<Entry>::ReloadLibrary() {
  m_entries.clear();
  if (!RecordFile::EnsureFolder(m_format.folder)) return;
  if (RecordFile::Exists(m_format.recordFile)) {
    RecordFile::ReadAll(m_format.recordFile, m_format.minRecordBytes,
                        [this](NQSerialisation::Serialiser& s) { m_entries.push_back(m_format.readRecord(s)); });
  } else {
    for (const std::string& stem : RecordFile::ScanStems(m_format.folder, m_format.extension)) {
      m_entries.push_back(m_format.scanned(stem));
    }
    // Saving settles the scanned order. From then on the record file is read instead, and a script
    // file put into the folder later is not listed while that file exists.
    Save();
  }
  m_isDirty = true;
}

template <typename Entry>
void ScriptLibrary<Entry>::Save() {
  RecordFile::WriteAll(m_format.recordFile, m_entries, m_format.writeRecord);
}

template <typename Entry>
std::string ScriptLibrary<Entry>::ScriptFile(const std::string& name) const {
  return RecordFile::ScriptFile(m_format.folder, name, m_format.extension);
}

template <typename Entry>
void ScriptLibrary<Entry>::RemoveScript(const std::string& name) {
  const auto found = RecordFile::Find(m_entries, name);
  if (found == m_entries.end()) return;
  // Formed before the erase, since `name` may refer to the string inside the entry that goes.
  const std::string file = ScriptFile(name);
  // An entry whose name is not a plain file name leaves the list without any file being deleted.
  if (!file.empty()) NQ::FileSystem::Delete(file, NQ::Location::ProgramData);
  m_entries.erase(found);
  m_isDirty = true;
  Save();
}

template <typename Entry>
bool ScriptLibrary<Entry>::HasScript(const std::string& name) const {
  return RecordFile::Has(m_entries, name);
}

template <typename Entry>
std::vector<boost::filesystem::path> ScriptLibrary<Entry>::GetScriptNames() const {
  return RecordFile::NamesAsPaths(m_entries);
}

template <typename Entry>
void ScriptLibrary<Entry>::Move(const std::string& name, int step) {
  if (!RecordFile::Move(m_entries, name, step)) return;
  Save();
  m_isDirty = true;
  // The reload clears and refills the list, so references taken from GetEntries do not survive a
  // move.
  ReloadLibrary();
}

template <typename Entry>
void ScriptLibrary<Entry>::IncreasePosition(const std::string& name) {
  Move(name, +1);
}

template <typename Entry>
void ScriptLibrary<Entry>::DecreasePosition(const std::string& name) {
  Move(name, -1);
}
