#pragma once
// The common base of the structure file readers: it owns the structure its
// last Load produced, carries the element table, reports progress in
// percent, can be cancelled from another thread, and completes residues
// with the bonds the residue bond table (HETDictionary) lists.
//
// Load returns the new structure, still owned by the loader (the next Load
// or the loader's end deletes it), or null on failure (after a notification
// naming the file) or cancellation.
//
// Threads: Load on one thread; Cancel and GetProgress from any.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/molecules/hetdictionary.h"
#include "foundation/molecules/pdbelementtable.h"
#include "nqframework/nqrecords/pdbstructure.h"

class PDBLoader {
 public:
  PDBLoader();
  explicit PDBLoader(const HETDictionary& dictionary);
  virtual ~PDBLoader();
  PDBLoader(const PDBLoader&) = delete;
  PDBLoader& operator=(const PDBLoader&) = delete;

  virtual PDBStructure* Load(const std::string& path) = 0;

  void Cancel();
  bool IsCancelled() const { return m_cancelled.load(); }
  // Percent of the file consumed by the running or last Load.
  int GetProgress() const { return m_progress.load(); }

  // Copies the table's entry for the two-character symbol into the atom.
  void LookUpElement(PDBAtom& atom, char first, char second) const;
  // The table entry of a three-character residue name; found entries are
  // remembered per name.
  std::optional<HETDictionary::Entry> FindHETEntry(const char* name);
  // Appends to the residue's bonds, for every atom item of its entry whose
  // atom the residue has, a bond to each listed partner the residue has.
  // `locations` holds the atoms' alternate locations (' ' for none; empty:
  // none at all): each conformer is bonded within itself and to the atoms
  // without a location, the first atom of a name standing for each. A
  // residue the table lacks is logged and left without bonds.
  void CompleteResidueBonds(PDBResidue& residue, std::string_view locations = {});

 protected:
  // Deletes the structure of the last Load and makes a blank one.
  PDBStructure& StartStructure();
  PDBStructure* Structure() { return m_structure.get(); }
  const PDBStructure* Structure() const { return m_structure.get(); }
  void SetProgress(uint64_t consumed, uint64_t total);
  // Notes the alternate location (' ' for none) of the atom just appended
  // to the last residue of the structure's chain `chain`.
  void NoteAtomLocation(size_t chain, char location);
  // Completes the last residue of chain `chain` with the locations noted
  // for its atoms. The readers complete a residue when its chain's next
  // residue starts, and once only, so a chain named again later (A, B,
  // then A) neither repeats nor loses one.
  void CompleteOpenResidue(size_t chain);
  // CompleteOpenResidue for every chain, at the end of a read.
  void CompleteLastResidues();
  // Whether the atom belongs to the residue as far as the atom itself
  // tells: the same sequence number and residue name (a ligand may carry
  // the number of the residue before it).
  static bool ContinuesResidue(const PDBResidue& residue, const PDBAtom& atom);
  // Appends a residue under the loader's lock (the display may read the
  // residue count meanwhile).
  PDBResidue& AppendResidue(PDBChain& chain, const char* name, int64_t sequence);

 private:
  // The first atom of the name at `location`, else the first without one.
  static const PDBAtom* FindResidueAtom(const PDBResidue& residue, const char* dictionaryName,
                                        std::string_view locations, char location);

  const HETDictionary& m_dictionary;
  std::unique_ptr<PDBStructure> m_structure;
  PDBElementTable m_elements;
  std::unordered_map<uint32_t, HETDictionary::Entry> m_hetCache;
  // Per chain, the alternate locations of its last residue's atoms.
  std::vector<std::string> m_openLocations;
  std::atomic<int> m_progress{0};
  std::atomic<bool> m_cancelled{false};
  std::mutex m_residueLock;
};
