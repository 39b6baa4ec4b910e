#pragma once
// PythonScriptLibrary: the ordered list of the user's Python scripts by
// name. Each script is "pythonScripts/<name>.py" in the ProgramData
// location; the order lives in "pythonScripts/PythonScriptRecords.bin"
// (int32 count, then per script its name and its path as strings). The
// engine never writes or runs the scripts: it names, orders, lists and
// deletes them (ScriptLibrary), and raises the dirty flag at every change
// for the host to poll.
//
// AddScript does not refuse a name that is present.
//
// Ownership: Core owns one. Threads: the caller's, no lock; the host and the
// engine never use it at the same time.
#include <string>

#include "datalibraries/pythonscriptentry.h"
#include "datalibraries/scriptlibrary.h"

class PythonScriptLibrary : public ScriptLibrary<PythonScriptEntry> {
 public:
  static constexpr const char* kFolder = "pythonScripts";
  static constexpr const char* kRecordFile = "pythonScripts/PythonScriptRecords.bin";

  // Empty, not dirty; reads nothing until ReloadLibrary (which scans for
  // ".py" files).
  PythonScriptLibrary();

  // Appends {path, name} and saves; always true.
  bool AddScript(const std::string& name, const std::string& path);
};
