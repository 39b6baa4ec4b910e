#pragma once
// Reads the fixed-column PDB text format (".pdb", ".ent", ".brk"): ATOM and
// HETATM records become atoms grouped into chains (by the chain column's
// character) and residues (by sequence number), CONECT records become the
// structure's bonds, and every residue is completed from the residue bond
// table when the reader leaves it. Other records are ignored; all models
// go into the same chains, each model's residues apart from the last's.
// Lines end at LF, or at CR in a file without any LF. The element is
// columns 77-78 when they hold an element symbol, else what the atom name
// implies.
//
// Failures: an empty or unreadable file ("Error parsing \"P\". File size is
// 0."), an ATOM or HETATM line too short for its coordinates or with
// coordinates that are not numbers ("Error parsing \"P\".\nATOM record is
// malformed on line N.") and a file without atoms ("...No atoms in P.")
// are notifications and a null result.
//
// Threads: as PDBLoader.
#include <string_view>
#include <vector>

#include "foundation/molecules/pdbloader.h"

// The value of a PDB number field: digits read from the right until a
// blank, negated at a '-'. A field holding anything but digits, blanks and
// one leading '-' (hybrid-36 serials such as "A0000") gives 0, so that it
// never names another atom.
int64_t ParsePDBInteger(std::string_view field);

class PDBTextLoader : public PDBLoader {
 public:
  using PDBLoader::PDBLoader;

  PDBStructure* Load(const std::string& path) override;

 private:
  // False for a malformed record.
  bool ReadAtomRecord(std::string_view line);
  void ReadConnectRecord(std::string_view line);
  PDBChain& ChainFor(char id);

  size_t m_chain = 0;
  bool m_hasChain = false;
  // MODEL records read so far, and per chain the model of its last
  // residue.
  int m_model = 0;
  std::vector<int> m_chainModels;
};
