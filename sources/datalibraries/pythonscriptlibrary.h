#pragma once
// PythonScriptLibrary: the ordered list of the user's Python scripts by
// name. Each script is "pythonScripts/<name>.py" in the ProgramData
// location; the order lives in "pythonScripts/PythonScriptRecords.bin"
// (int32 count, then per script its name and its path as strings). The
// engine never writes or runs the scripts: it names, orders, lists and
// deletes them, and raises a dirty flag at every change for the host to
// poll.
//
// Names are compared exactly; the first match wins. AddScript does not
// refuse a name that is present.
//
// Ownership: Core owns one. Threads: the caller's, no lock; the host and the
// engine never use it at the same time.
#include <boost/filesystem/path.hpp>
#include <string>
#include <vector>

class PythonScriptLibrary {
 public:
  struct ScriptEntry {
    // As AddScript received it; the folder scan stores "pythonScripts/<name>".
    std::string path;
    std::string name;
  };

  static constexpr const char* kFolder = "pythonScripts";
  static constexpr const char* kRecordFile = "pythonScripts/PythonScriptRecords.bin";

  // Empty, not dirty; reads nothing until ReloadLibrary.
  PythonScriptLibrary() = default;

  // Makes a missing folder (the list stays empty); else reads the record
  // file, or, when there is none, lists the folder's ".py" files and writes
  // the record file from them. Raises the dirty flag when the folder
  // existed. A damaged record file is logged and set aside.
  void ReloadLibrary();
  // Appends {path, name} and saves; always true.
  bool AddScript(const std::string& name, const std::string& path);
  // Deletes the script's file and the first entry with the name.
  void RemoveScript(const std::string& name);
  bool HasScript(const std::string& name) const;
  std::vector<boost::filesystem::path> GetScriptNames() const;
  // Move the first entry with the name one place towards the end or the
  // start, save and reload; nothing at the list's edge.
  void IncreasePosition(const std::string& name);
  void DecreasePosition(const std::string& name);
  bool GetIsDirty() const { return m_isDirty; }
  void SetIsDirty(bool dirty) { m_isDirty = dirty; }

  const std::vector<ScriptEntry>& GetEntries() const { return m_entries; }

 private:
  // Throws the serialisation error when the record file cannot be written.
  void Save();
  void Move(const std::string& name, int step);

  std::vector<ScriptEntry> m_entries;
  bool m_isDirty = false;
};
