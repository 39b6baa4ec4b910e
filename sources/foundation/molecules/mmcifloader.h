#pragma once
// Reads a PDBx/mmCIF file (".cif") into a PDBStructure: atom_site rows
// become atoms grouped into chains (auth_asym_id, the chains of the PDB
// format) and residues (auth_seq_id), struct_conn rows name atom pairs
// (by auth_asym_id, or label_asym_id through the atoms' chains) that become the
// structure's bonds once atom_site has been read (connections listed after
// atom_site give none). Every model and alternate location is an atom of
// its own (each conformer bonded within itself, label_alt_id optional);
// each model's residues stand apart from the last model's
// (pdbx_PDB_model_num, optional), and residues of one number with
// different insertion codes (pdbx_PDB_ins_code, optional; "?" and "." for
// none) or names from each other. The author columns auth_comp_id,
// auth_seq_id and auth_asym_id (and the partners') fall back to their
// label_* twins when absent, as the dictionary makes them optional; the other
// columns are required. An asym id of "." or "?" is the blank chain. A chain id longer than the structure's two
// characters, or whose first two another chain has, gets an unused
// two-character id of its own, so distinct chains never merge.
//
// Failures (syntax, a missing column, a number beyond 18 digits, a
// coordinate that is no number, a second atom_site table, as a second
// data block holds, file access, no atoms): the notification "Error parsing \"P\".\n<reason>."
// and a null result. Cancelling stops the rows at the next row; the result
// is null.
//
// Threads: as PDBLoader.
#include <array>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/molecules/cifparser.h"
#include "foundation/molecules/pdbloader.h"

class MMCIFLoader : public PDBLoader, public CifParser {
 public:
  MMCIFLoader();
  explicit MMCIFLoader(const HETDictionary& dictionary);

  PDBStructure* Load(const std::string& path) override;

 private:
  // Per chain, the model and insertion code of its last residue: a change
  // of either starts a residue.
  struct ResidueMark {
    int64_t model = 0;
    std::string insertionCode;
    bool operator==(const ResidueMark&) const = default;
  };

  void RegisterCategories();
  void ReadAtomSite();
  void ReadStructConn();
  // `location`: the atom's alternate location, ' ' for none.
  void PlaceAtom(const PDBAtom& atom, const ResidueMark& mark, char location);
  // An atom by its chain, residue sequence and name: the first of the
  // structure's atoms with them, chains and atoms in order.
  using AtomKey = std::tuple<std::array<char, 2>, int64_t, std::array<char, 4>>;
  using AtomsByKey = std::map<AtomKey, const PDBAtom*>;
  void ResolveConnections();
  // Built once for all connections: a search of every atom for each took
  // seconds for a large structure's thousands of connections.
  AtomsByKey IndexAtomsByKey() const;
  static PDBAtom FindKeyAtom(const AtomsByKey& atoms, const PDBAtom& key);
  void UpdateProgress();
  // The column, or when the file lacks it the required fallback.
  int ColumnOr(const char* column, const char* fallback);
  std::array<char, 2> ChainIdFor(const std::string& asymId);
  std::string ChainKeyOf(const std::string& asymId, bool labelled) const;
  // Handlers filling text fields and integers of a scratch atom.
  ColumnHandler TextHandler(int column, char* field, size_t size);
  ColumnHandler WordHandler(int column, std::string& field);
  ColumnHandler IntegerHandler(int column, int64_t& field);
  // A required coordinate column: a value that is no finite CIF number
  // ("?", ".", a word, a row out of step) refuses the file.
  ColumnHandler CoordinateHandler(const char* name, float& field);

  uint64_t m_fileSize = 0;
  // One atom_site table per file: a second (a second data block's) is
  // another structure, whose chains would mix with the first's.
  bool m_atomSiteRead = false;
  std::vector<PDBBond> m_pendingConnections;
  // The partners' whole chain ids, beside m_pendingConnections.
  struct PendingChains {
    std::string first;
    std::string second;
    // Label ids, to be looked up in m_labelChains.
    bool labelled = false;
  };
  std::vector<PendingChains> m_pendingChains;
  // label_asym_id to the chain id its first atom was put in.
  std::map<std::string, std::string> m_labelChains;
  size_t m_chain = 0;
  bool m_hasChain = false;
  std::vector<ResidueMark> m_chainResidues;
  std::map<std::string, std::array<char, 2>> m_chainIds;
  std::set<std::array<char, 2>> m_usedChainIds;
};
