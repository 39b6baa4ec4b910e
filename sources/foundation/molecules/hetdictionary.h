#pragma once
// The residue bond table: for each known residue, its atoms and, under each
// atom, the names of the atoms bonded to it. Two resources of the data
// archive hold it: "het_dictionary_header", an index of 12-byte entries
// (residue name, 3 bytes; an unused byte; offset and atom count of the
// residue's atom list, uint32 each) sorted by name bytes, and
// "het_dictionary", the atom lists (per atom: 4-byte name, a partner count
// byte, that many 4-byte partner names).
//
// The process's table is read once, by the first loader that asks; a
// missing resource is logged once and leaves the table empty (residues then
// get no bonds). Entries whose lists run past the atom lists' end, and
// items cut short, are treated as absent.
//
// Threads: built once under std::call_once, read-only afterwards.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class HETDictionary {
 public:
  static constexpr size_t kEntryBytes = 12;

  struct Entry {
    uint32_t offset = 0;
    uint32_t atomCount = 0;
  };
  // One atom item: its name and its partners' names, 4 bytes each, as views
  // into the table.
  struct AtomItem {
    const char* name = nullptr;
    const char* partners = nullptr;
    uint8_t partnerCount = 0;
  };

  HETDictionary() = default;
  HETDictionary(std::string header, std::string atoms);

  // The process's table, from the resources.
  static const HETDictionary& Shared();

  size_t EntryCount() const { return m_header.size() / kEntryBytes; }
  // Binary search by the three name bytes; stops (none) once `cancelled`
  // is set.
  std::optional<Entry> Find(const char* name, const std::atomic<bool>& cancelled) const;
  // The items of `entry`, at most its atom count, stopping at the first
  // one that does not fit in the table.
  std::vector<AtomItem> Items(const Entry& entry) const;

 private:
  static HETDictionary LoadResources();
  const char* EntryAt(size_t index) const { return m_header.data() + index * kEntryBytes; }

  std::string m_header;
  std::string m_atoms;
};
