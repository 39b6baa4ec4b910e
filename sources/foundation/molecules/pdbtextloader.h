#pragma once
// Reads the fixed-column PDB text format (".pdb", ".ent", ".brk"): ATOM and
// HETATM records become atoms grouped into chains (by the chain column,
// with column 21 where a writer put a two-character id) and residues (by
// sequence number, insertion code and name: 52, 52A and 52B are three),
// CONECT records become the structure's bonds, and every residue is
// completed once from the residue bond table, when its chain's next residue
// starts or at the end. Other records are ignored; all models go into the
// same chains, each model's residues apart from the last's.
// Lines end at LF, or at CR in a file without any LF. The element is
// columns 77-78 when they hold an element symbol, else what the atom name
// implies.
//
// Failures: a file that cannot be read ("Error parsing \"P\".\nThe file
// cannot be read: <reason>."), an empty file ("Error parsing \"P\". File
// size is 0."), an ATOM or HETATM line too short for its coordinates or with
// coordinates that are not numbers ("Error parsing \"P\".\nATOM record is
// malformed on line N."), a NUL byte anywhere ("...NUL byte (binary data)
// on line N.") and a file without atoms ("...No atoms in P.") are
// notifications and a null result.
//
// Threads: as PDBLoader.
#include <array>
#include <string_view>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/molecules/pdbloader.h"

// The value of a PDB number field: digits read from the right until a
// blank, negated at a '-'; or a hybrid-36 field, as writers number atoms
// beyond 99,999 and residues beyond 9,999 ("A0000" is 100000, "A000" in a
// residue's four columns 10000). Anything else gives 0, so that it never
// names another atom.
int64_t ParsePDBInteger(std::string_view field);

class PDBTextLoader : public PDBLoader {
 public:
  using PDBLoader::PDBLoader;

  PDBStructure* Load(const std::string& path) override;

 private:
  // False for a malformed record.
  bool ReadAtomRecord(std::string_view line);
  void ReadConnectRecord(std::string_view line);
  PDBChain& ChainFor(const std::array<char, 2>& id);
  // Keeps the index of serials up to date with the atom just appended to
  // the current chain.
  void IndexAtom(int64_t serial);
  // The atom PDBStructure::FindAtomBySerial finds, or null: the first of
  // that serial in chain order.
  const PDBAtom* FindIndexedAtom(int64_t serial) const;
  // Whether a bond joining the two serials (in either order) is known,
  // recording it when it is not.
  bool RecordBond(int64_t first, int64_t second);

  size_t m_chain = 0;
  bool m_hasChain = false;
  // MODEL records read so far, and per chain the model and insertion code
  // (column 27) of its last residue: a change of either starts a residue.
  struct ResidueMark {
    int model = 0;
    char insertionCode = ' ';
  };
  int m_model = 0;
  std::vector<ResidueMark> m_chainResidues;
  // CONECT records name atoms by serial, tens of thousands of them in a
  // large structure: a search of every atom (and of every bond) for each
  // took minutes. Per serial, the chain and the index in its atoms of the
  // atom FindAtomBySerial would return.
  std::unordered_map<int64_t, std::pair<size_t, size_t>> m_atomsBySerial;
  // The bonds' serial pairs, the smaller first.
  std::set<std::pair<int64_t, int64_t>> m_bondSerials;
};
