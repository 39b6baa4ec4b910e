#pragma once
// Reads the fixed-column PDB text format (".pdb", ".ent", ".brk"): ATOM and
// HETATM records become atoms grouped into chains (by the chain column's
// character) and residues (by sequence number), CONECT records become the
// structure's bonds, and every residue is completed from the residue bond
// table when the reader leaves it. Other records are ignored; all models
// go into the same chains. Lines end at LF, or at CR in a file without any
// LF.
//
// Failures: an empty or unreadable file ("Error parsing \"P\". File size is
// 0.") and coordinates that are not numbers ("Error parsing \"P\".\nATOM
// record is malformed on line N.") are notifications and a null result.
//
// Threads: as PDBLoader.
#include <string_view>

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
};
