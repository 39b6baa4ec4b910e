#include "foundation/molecules/mmcifloader.h"

#include <algorithm>

#include "foundation/molecules/cifnumbers.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqfilesystem/nqstorage.h"

MMCIFLoader::MMCIFLoader() { RegisterCategories(); }

MMCIFLoader::MMCIFLoader(const HETDictionary& dictionary) : PDBLoader(dictionary) {
  RegisterCategories();
}

void MMCIFLoader::RegisterCategories() {
  RegisterPdbxCategories();
  RegisterCategory("atom_site", [this] { ReadAtomSite(); });
  RegisterCategory("struct_conn", [this] { ReadStructConn(); });
}

PDBStructure* MMCIFLoader::Load(const std::string& path) {
  StartStructure();
  m_hasChain = false;
  m_fileSize = NQ::Storage::Current().Stat(NQ::Storage::path(path)).size;
  try {
    ParseFile(path);
  } catch (const std::exception& error) {
    NotificationMessage("Error parsing \"%s\".\n%s.", path.c_str(), error.what());
    return nullptr;
  }
  return IsCancelled() ? nullptr : Structure();
}

CifParser::ColumnHandler MMCIFLoader::TextHandler(const char* column, char* field, size_t size) {
  ColumnHandler handler;
  handler.column = GetColumn(column, true);
  handler.range = true;
  handler.rangeHandler = [field, size](const char* start, const char* end) {
    const size_t length = std::min(size, static_cast<size_t>(end - start));
    std::copy_n(start, length, field);
  };
  return handler;
}

CifParser::ColumnHandler MMCIFLoader::IntegerHandler(const char* column, int64_t& field) {
  ColumnHandler handler;
  handler.column = GetColumn(column, true);
  handler.start = [this, &field](const char* start) {
    if (!ParseCifInteger(start, field)) throw MakeError("number out of range");
  };
  return handler;
}

CifParser::ColumnHandler MMCIFLoader::FloatHandler(const char* column, float& field) {
  ColumnHandler handler;
  handler.column = GetColumn(column, true);
  handler.start = [&field](const char* start) { field = static_cast<float>(ParseCifFloat(start)); };
  return handler;
}

void MMCIFLoader::ReadAtomSite() {
  PDBAtom atom;
  ColumnHandler element;
  element.column = GetColumn("type_symbol", true);
  element.range = true;
  element.rangeHandler = [this, &atom](const char* start, const char* end) {
    const char second = end - start >= 2 ? start[1] : ' ';
    LookUpElement(atom, end > start ? start[0] : ' ', second);
  };
  std::vector<ColumnHandler> handlers{
      IntegerHandler("id", atom.serial),
      element,
      TextHandler("label_atom_id", atom.name.data(), 4),
      TextHandler("auth_comp_id", atom.residueName.data(), 4),
      IntegerHandler("auth_seq_id", atom.residueSequence),
      TextHandler("label_asym_id", atom.chainId.data(), 2),
      FloatHandler("Cartn_x", atom.position[0]),
      FloatHandler("Cartn_y", atom.position[1]),
      FloatHandler("Cartn_z", atom.position[2])};
  while (!IsCancelled() && ParseRow(handlers)) {
    PlaceAtom(atom);
    const PDBElement kept = atom.element;
    atom = PDBAtom{};
    atom.element = kept;
    UpdateProgress();
  }
  ResolveConnections();
  if (IsCancelled() || !m_hasChain) return;
  PDBChain& chain = Structure()->chains[m_chain];
  if (!chain.residues.empty()) CompleteResidueBonds(chain.residues.back());
}

void MMCIFLoader::PlaceAtom(const PDBAtom& atom) {
  std::vector<PDBChain>& chains = Structure()->chains;
  if (!m_hasChain || chains[m_chain].id != atom.chainId) {
    const auto found = std::find_if(chains.begin(), chains.end(),
                                    [&atom](const PDBChain& chain) { return chain.id == atom.chainId; });
    if (found != chains.end()) {
      m_chain = static_cast<size_t>(found - chains.begin());
    } else {
      if (m_hasChain && !chains[m_chain].residues.empty()) {
        CompleteResidueBonds(chains[m_chain].residues.back());
      }
      chains.emplace_back().id = atom.chainId;
      m_chain = chains.size() - 1;
    }
    m_hasChain = true;
  }
  PDBChain& chain = chains[m_chain];
  if (chain.residues.empty() || chain.residues.back().sequence != atom.residueSequence) {
    if (!chain.residues.empty()) CompleteResidueBonds(chain.residues.back());
    AppendResidue(chain, atom.residueName.data(), atom.residueSequence);
  }
  chain.residues.back().atoms.push_back(atom);
  chain.atoms.push_back(atom);
}

void MMCIFLoader::ReadStructConn() {
  PDBAtom first;
  PDBAtom second;
  std::vector<ColumnHandler> handlers{
      TextHandler("ptnr1_label_atom_id", first.name.data(), 4),
      IntegerHandler("ptnr1_auth_seq_id", first.residueSequence),
      TextHandler("ptnr1_label_asym_id", first.chainId.data(), 2),
      TextHandler("ptnr2_label_atom_id", second.name.data(), 4),
      IntegerHandler("ptnr2_auth_seq_id", second.residueSequence),
      TextHandler("ptnr2_label_asym_id", second.chainId.data(), 2)};
  while (!IsCancelled() && ParseRow(handlers)) {
    m_pendingConnections.push_back(PDBBond{first, second});
    UpdateProgress();
    first = PDBAtom{};
    second = PDBAtom{};
  }
}

PDBAtom MMCIFLoader::FindKeyAtom(const PDBAtom& key) const {
  for (const PDBChain& chain : Structure()->chains) {
    if (chain.id != key.chainId) continue;
    for (const PDBAtom& atom : chain.atoms) {
      if (atom.residueSequence == key.residueSequence && atom.name == key.name) return atom;
    }
  }
  return PDBAtom{};
}

void MMCIFLoader::ResolveConnections() {
  for (const PDBBond& pending : m_pendingConnections) {
    PDBBond bond{FindKeyAtom(pending.first), FindKeyAtom(pending.second)};
    if (bond.first.serial != 0 && bond.second.serial != 0) Structure()->bonds.push_back(bond);
  }
}

void MMCIFLoader::UpdateProgress() {
  const auto consumed = static_cast<uint64_t>(GetBytesConsumed());
  if (consumed < m_fileSize) SetProgress(consumed, m_fileSize);
}
