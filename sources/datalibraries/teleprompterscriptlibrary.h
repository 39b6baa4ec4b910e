#pragma once
// TeleprompterScriptLibrary: the texts the presenter reads from the
// teleprompter, as an ordered list of named scripts. Each script's text is
// "scripts/<name>.txt" in the ProgramData location, which despite its
// extension holds one serialised string (int32 byte count, then the bytes as
// the host passed them). The order lives in "scripts/ScriptRecords.bin"
// (int32 count, then per script its name, path and a third text, all
// strings). The teleprompter rebuilds its list when it finds the dirty
// flag raised, and lowers it.
//
// Ownership: Core owns one. Threads: the caller's, no lock; the host and the
// engine never use it at the same time.
#include <string>

#include "datalibraries/scriptlibrary.h"
#include "datalibraries/teleprompterscriptentry.h"

class TeleprompterScriptLibrary : public ScriptLibrary<TeleprompterScriptEntry> {
 public:
  static constexpr const char* kFolder = "scripts";
  static constexpr const char* kRecordFile = "scripts/ScriptRecords.bin";

  // Empty, not dirty; reads nothing until ReloadLibrary (which scans for
  // ".txt" files).
  TeleprompterScriptLibrary();

  // Writes the script file (also for a listed name, which then keeps its
  // entry and answers false); appends an entry for a new name. Throws the
  // serialisation error when the file cannot be written; false for a name
  // that is not a plain file name.
  bool CreateScript(const std::string& name, const char* text);
  // The text of the name's script file, listed or not. Throws
  // std::runtime_error naming the file when it cannot be opened or holds no
  // serialised string (plain text an editor saved there, say).
  std::string GetScript(const std::string& name) const;
  // Rewrites the script file of a listed name.
  void ReplaceScriptText(const std::string& name, const char* text);
  // Renames the first entry with the name and its file; the entry's path
  // stays. Refused (logged, false) when the new name is listed already, its
  // file exists or it is not a plain file name, so no script is
  // overwritten, and when the disk refuses the file's rename: the entry
  // keeps its name and its text.
  bool RenameScript(const std::string& name, const std::string& newName);
};
