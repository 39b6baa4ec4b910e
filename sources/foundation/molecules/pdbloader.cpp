/*
 * Holds what the structure readers share while they build a structure: starting it, appending
 * residues, and adding bonds from the dictionary. A reader calls StartStructure, then for each new
 * residue CompleteOpenResidue before AppendResidue, and NoteAtomLocation after each atom it
 * appends. CompleteLastResidues finishes the residue still open in each chain. The noted locations
 * run parallel to the open residue's atoms, so both must grow in step.
 */
#include "foundation/molecules/pdbloader.h"

#include <algorithm>
#include <cmath>

#include "nqframework/nqbase/nqlog.h"

namespace {

// Packs three characters, the first in the lowest byte: "ALA" gives 0x414C41. The unsigned casts
// stop a high byte from spreading its sign over the others.
uint32_t ResidueKey(const char* name) {
  return static_cast<uint32_t>(static_cast<unsigned char>(name[0])) |
         static_cast<uint32_t>(static_cast<unsigned char>(name[1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[2])) << 16;
}

// Compares up to `count` bytes, stopping early where both hold a zero.
bool SameName(const char* a, const char* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == '\0') return true;
  }
  return true;
}

// A dictionary name matches an atom name written with a leading blank
// (" CA " for "CA  ") or written exactly as the dictionary has it.
bool MatchesDictionaryName(const std::array<char, 4>& atomName, const char* dictionaryName) {
  if (atomName[0] == ' ' && SameName(dictionaryName, atomName.data() + 1, 3)) return true;
  return SameName(dictionaryName, atomName.data(), 4);
}

// The alternate location of one of the residue's atoms.
char LocationOf(const PDBResidue& residue, const PDBAtom* atom, std::string_view locations) {
  // The atom must point into residue.atoms, as its index comes from pointer subtraction.
  const auto index = static_cast<size_t>(atom - residue.atoms.data());
  return index < locations.size() ? locations[index] : ' ';
}

}  // namespace

PDBLoader::PDBLoader() : PDBLoader(HETDictionary::Shared()) {}

PDBLoader::PDBLoader(const HETDictionary& dictionary) : m_dictionary(dictionary) {}

PDBLoader::~PDBLoader() = default;

// Nothing resets the flag, so a cancelled loader stays cancelled and a further load needs a new
// one.
void PDBLoader::Cancel() { m_cancelled.exchange(true); }

void PDBLoader::LookUpElement(PDBAtom& atom, char first, char second) const {
  atom.element = m_elements.Find(first, second);
}

std::optional<HETDictionary::Entry> PDBLoader::FindHETEntry(const char* name) {
  const uint32_t key = ResidueKey(name);
  if (auto cached = m_hetCache.find(key); cached != m_hetCache.end()) return cached->second;
  std::optional<HETDictionary::Entry> entry = m_dictionary.Find(name, m_cancelled);
  // Only hits are remembered; a missing name is looked up again each time.
  if (entry) m_hetCache.emplace(key, *entry);
  return entry;
}

const PDBAtom* PDBLoader::FindResidueAtom(const PDBResidue& residue, const char* dictionaryName,
                                          std::string_view locations, char location) {
  const PDBAtom* unlocated = nullptr;
  for (size_t i = 0; i < residue.atoms.size(); ++i) {
    if (!MatchesDictionaryName(residue.atoms[i].name, dictionaryName)) continue;
    const char atomLocation = i < locations.size() ? locations[i] : ' ';
    if (atomLocation == location) return &residue.atoms[i];
    if (atomLocation == ' ' && unlocated == nullptr) unlocated = &residue.atoms[i];
  }
  return unlocated;
}

void PDBLoader::CompleteResidueBonds(PDBResidue& residue, std::string_view locations) {
  const std::optional<HETDictionary::Entry> entry = FindHETEntry(residue.name.data());
  if (!entry) {
    const std::string name(residue.name.data(), residue.name.size());
    Log(0, "Residue information for \"%s\" not found in HET Dictionary\n", name.c_str());
    return;
  }
  // The atoms without a location first, then each conformer, bonded where
  // one of the two atoms is its own.
  std::string conformers(1, ' ');
  // Locations "  AABB" give the conformers " AB", the blank always first.
  for (char location : locations) {
    if (conformers.find(location) == std::string::npos) conformers += location;
  }
  for (const HETDictionary::AtomItem& item : m_dictionary.Items(*entry)) {
    if (IsCancelled()) return;
    for (char conformer : conformers) {
      const PDBAtom* atom = FindResidueAtom(residue, item.name, locations, conformer);
      if (atom == nullptr) continue;
      for (uint8_t i = 0; i < item.partnerCount; ++i) {
        const PDBAtom* partner = FindResidueAtom(residue, item.partners + 4 * i, locations, conformer);
        if (partner == nullptr) continue;
        // Without this test a bond between two unlocated atoms would be added again for every
        // conformer, because FindResidueAtom falls back to them. With " AB", such a pair is bonded
        // once, in the blank pass, while an unlocated atom and a partner at 'A' are bonded in the
        // 'A' pass.
        const bool ownConformer = conformer == ' ' || LocationOf(residue, atom, locations) == conformer ||
                                  LocationOf(residue, partner, locations) == conformer;
        if (ownConformer) residue.bonds.push_back(PDBBond{*atom, *partner});
      }
    }
  }
}

void PDBLoader::NoteAtomLocation(size_t chain, char location) {
  if (m_openLocations.size() <= chain) m_openLocations.resize(chain + 1);
  m_openLocations[chain].push_back(location);
}

void PDBLoader::CompleteOpenResidue(size_t chain) {
  PDBChain& open = m_structure->chains[chain];
  // A chain's first residue gets here before any location is noted, so the entry may not exist
  // yet.
  if (m_openLocations.size() <= chain) m_openLocations.resize(chain + 1);
  if (!open.residues.empty()) CompleteResidueBonds(open.residues.back(), m_openLocations[chain]);
  // The next residue's atoms count from index 0 again.
  m_openLocations[chain].clear();
}

void PDBLoader::CompleteLastResidues() {
  // Call this once per read: a second call would append the same residues' bonds again, with their
  // locations already cleared.
  for (size_t chain = 0; chain < m_structure->chains.size(); ++chain) CompleteOpenResidue(chain);
}

PDBStructure& PDBLoader::StartStructure() {
  // Pointers and references into the previous structure dangle from here on.
  m_structure = std::make_unique<PDBStructure>();
  m_openLocations.clear();
  return *m_structure;
}

void PDBLoader::SetProgress(uint64_t consumed, uint64_t total) {
  // An unknown total leaves the percentage as it was. Otherwise the value is rounded: 1 of 3 gives
  // 33, and 199 of 200 already gives 100.
  if (total == 0 || consumed >= total) {
    if (total != 0) m_progress.store(100);
    return;
  }
  m_progress.store(static_cast<int>(std::lround(static_cast<double>(consumed) * 100.0 /
                                                static_cast<double>(total))));
}

// Models and insertion codes are not seen here; PDBTextLoader compares those itself.
bool PDBLoader::ContinuesResidue(const PDBResidue& residue, const PDBAtom& atom) {
  return residue.sequence == atom.residueSequence &&
         std::equal(residue.name.begin(), residue.name.end(), atom.residueName.begin());
}

// The returned reference holds only until the chain's next append, which may move the residues.
PDBResidue& PDBLoader::AppendResidue(PDBChain& chain, const char* name, int64_t sequence) {
  std::lock_guard<std::mutex> lock(m_residueLock);
  PDBResidue& residue = chain.residues.emplace_back();
  std::copy(name, name + 3, residue.name.begin());
  residue.sequence = sequence;
  return residue;
}
