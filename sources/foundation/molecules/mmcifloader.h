#pragma once
// Reads a PDBx/mmCIF file (".cif") into a PDBStructure: atom_site rows
// become atoms grouped into chains (label_asym_id) and residues
// (auth_seq_id), struct_conn rows name atom pairs that become the
// structure's bonds once atom_site has been read (connections listed after
// atom_site give none). Every model and alternate location is an atom of
// its own. All nine atom_site columns and all six struct_conn columns are
// required.
//
// Failures (syntax, a missing column, a number beyond 18 digits, file
// access): the notification "Error parsing \"P\".\n<reason>." and a null
// result. Cancelling stops the rows at the next row; the result is null.
//
// Threads: as PDBLoader.
#include <string>
#include <vector>

#include "foundation/molecules/cifparser.h"
#include "foundation/molecules/pdbloader.h"

class MMCIFLoader : public PDBLoader, public CifParser {
 public:
  MMCIFLoader();
  explicit MMCIFLoader(const HETDictionary& dictionary);

  PDBStructure* Load(const std::string& path) override;

 private:
  void RegisterCategories();
  void ReadAtomSite();
  void ReadStructConn();
  void PlaceAtom(const PDBAtom& atom);
  void ResolveConnections();
  PDBAtom FindKeyAtom(const PDBAtom& key) const;
  void UpdateProgress();
  // Handlers filling text fields and integers of a scratch atom.
  ColumnHandler TextHandler(const char* column, char* field, size_t size);
  ColumnHandler IntegerHandler(const char* column, int64_t& field);
  ColumnHandler FloatHandler(const char* column, float& field);

  uint64_t m_fileSize = 0;
  std::vector<PDBBond> m_pendingConnections;
  size_t m_chain = 0;
  bool m_hasChain = false;
};
