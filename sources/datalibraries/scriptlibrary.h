#pragma once
// ScriptLibrary: what the Python script and teleprompter script libraries
// share: an ordered list of named scripts, each in a file
// "<folder>/<name><extension>" of the ProgramData location, the order kept
// with the record-file scheme (recordfile.h) in the folder's record file.
// Every change raises the dirty flag, which the host or the teleprompter
// polls and lowers.
//
// Names are compared exactly; the first match wins. A name becomes a file
// name only when it is a plain one (no folder separators, not "." or "..").
//
// Each library gives its entry type and a ScriptFormat; the members are
// instantiated in the library's own .cpp (scriptlibraryimpl.h).
// Threads: the caller's, no lock; the host and the engine never use a
// library at the same time.
#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace NQSerialisation {
struct Serialiser;
}

// Where and how a script library keeps its entries.
template <typename Entry>
struct ScriptFormat {
  const char* folder;
  const char* recordFile;
  const char* extension;
  // The bytes the smallest record takes, to check the stored count.
  uint64_t minRecordBytes;
  Entry (*readRecord)(NQSerialisation::Serialiser&);
  void (*writeRecord)(NQSerialisation::Serialiser&, const Entry&);
  // The entry of a script the folder scan finds.
  Entry (*scanned)(const std::string& stem);
};

template <typename Entry>
class ScriptLibrary {
 public:
  using ScriptEntry = Entry;

  // Makes a missing folder (the list stays empty); else reads the record
  // file, or, when there is none, lists the folder's scripts and writes the
  // record file from them. Raises the dirty flag when the folder existed.
  // A damaged record file is logged and set aside.
  void ReloadLibrary();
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

  const std::vector<Entry>& GetEntries() const { return m_entries; }

 protected:
  // Empty, not dirty; reads nothing until ReloadLibrary. The format is
  // static data that outlives the library.
  explicit ScriptLibrary(const ScriptFormat<Entry>& format) : m_format(format) {}
  ~ScriptLibrary() = default;
  ScriptLibrary(const ScriptLibrary&) = delete;
  ScriptLibrary& operator=(const ScriptLibrary&) = delete;

  // "<folder>/<name><extension>", or "" (logged) for a name that is not a
  // plain file name.
  std::string ScriptFile(const std::string& name) const;
  // Throws the serialisation error when the record file cannot be written.
  void Save();

  std::vector<Entry> m_entries;
  bool m_isDirty = false;

 private:
  void Move(const std::string& name, int step);

  const ScriptFormat<Entry>& m_format;
};
