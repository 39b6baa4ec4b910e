/*
 * Loads the residue bond table on first use and looks residues up in it. A caller goes from Shared
 * to Find, which turns a residue name into an Entry, and on to Items, which turns that Entry into
 * its atoms. The items point into m_atoms, so they are valid only as long as the table they came
 * from.
 */
#include "foundation/molecules/hetdictionary.h"

#include <cstring>
#include <mutex>

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace {

uint32_t ReadLittleUInt32(const char* bytes) {
  uint32_t value = 0;
  // Copying avoids a misaligned read, as the entry's bytes sit anywhere in a string.
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}

bool ReadResource(const char* name, std::string& bytes) {
  NQ::FileHandle file = NQ::FileSystem::OpenFile(name, NQ::IFile::FILE_READ, NQ::Location::Resources);
  if (!file.Valid()) return false;
  bytes.resize(file.GetSize());
  return bytes.empty() || file.Read(bytes.data(), bytes.size());
}

}  // namespace

HETDictionary::HETDictionary(std::string header, std::string atoms)
    : m_header(std::move(header)), m_atoms(std::move(atoms)) {}

const HETDictionary& HETDictionary::Shared() {
  static std::once_flag once;
  static HETDictionary table;
  // If loading throws, std::call_once leaves the flag unset and the next caller tries again.
  std::call_once(once, [] { table = LoadResources(); });
  return table;
}

HETDictionary HETDictionary::LoadResources() {
  std::string header;
  std::string atoms;
  if (!ReadResource("het_dictionary_header", header) || !ReadResource("het_dictionary", atoms)) {
    Log(0, "The residue bond resources \"het_dictionary_header\" and \"het_dictionary\" cannot "
           "be read: residues get no bonds\n");
    return HETDictionary();
  }
  return HETDictionary(std::move(header), std::move(atoms));
}

std::optional<HETDictionary::Entry> HETDictionary::Find(const char* name,
                                                        const std::atomic<bool>& cancelled) const {
  size_t low = 0;
  size_t high = EntryCount();
  while (low < high && !cancelled.load()) {
    const size_t mid = low + (high - low) / 2;
    const char* entry = EntryAt(mid);
    // memcmp reads three bytes of name whatever its length, and compares them as unsigned, the
    // order the index must be sorted in.
    const int order = std::memcmp(name, entry, 3);
    if (order == 0) return Entry{ReadLittleUInt32(entry + 4), ReadLittleUInt32(entry + 8)};
    if (order < 0) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return std::nullopt;
}

std::vector<HETDictionary::AtomItem> HETDictionary::Items(const Entry& entry) const {
  std::vector<AtomItem> items;
  size_t at = entry.offset;
  for (uint32_t i = 0; i < entry.atomCount; ++i) {
    if (at + 5 > m_atoms.size()) break;
    AtomItem item{m_atoms.data() + at, m_atoms.data() + at + 5,
                  static_cast<uint8_t>(m_atoms[at + 4])};
    // An item with two partners takes 5 + 4 * 2 = 13 bytes, so one at offset 0 puts the next at
    // 13.
    const size_t next = at + 5 + 4 * static_cast<size_t>(item.partnerCount);
    if (next > m_atoms.size()) break;
    items.push_back(item);
    at = next;
  }
  return items;
}
