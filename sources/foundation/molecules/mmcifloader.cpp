/*
 * Turns the rows of two mmCIF tables into a PDBStructure. Load clears the per-file state, then
 * ParseFile runs the reader registered for a category, which binds columns to scratch variables
 * once and pulls rows with ParseRow. Atom rows pass through ChainIdFor and PlaceAtom into chains
 * and residues, while connection rows are only queued with their chain names. The queue is
 * resolved at the end of the atom table, because a bond holds copies of whole atoms and these must
 * have been read first.
 */
#include "foundation/molecules/mmcifloader.h"

#include <algorithm>
#include <cmath>
#include <string_view>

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

namespace {

// The characters of the chain ids made for label_asym_ids longer than two
// characters (or whose first two another chain took already).
constexpr std::string_view kMMCIFChainCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// A value of CIF's "." (inapplicable) or "?" (unknown) is no name: an asym
// id the blank chain of the PDB format, as gemmi reads it (Biopython writes
// "." for it, gemmi ''), an insertion code none.
void ClearNullName(std::string& name) {
  if (name == "." || name == "?") name.clear();
}

}  // namespace

PDBStructure* MMCIFLoader::Load(const std::string& path) {
  StartStructure();
  // A loader can read several files in turn, so what the last Load left must go: a stale
  // m_atomSiteRead would refuse the new file's first atom table, and old entries in m_usedChainIds
  // would keep ids from its chains. m_chain needs no reset, as PlaceAtom reads it only once
  // m_hasChain is true.
  m_atomSiteRead = false;
  m_hasChain = false;
  m_chainResidues.clear();
  m_chainIds.clear();
  m_labelChains.clear();
  m_usedChainIds.clear();
  m_pendingConnections.clear();
  m_pendingChains.clear();
  m_fileSize = NQ::Storage::Current().Stat(NQ::Storage::path(path)).size;
  try {
    ParseFile(path);
  } catch (const std::exception& error) {
    NotificationMessage("Error parsing \"%s\".\n%s.", path.c_str(), error.what());
    return nullptr;
  }
  // Cancelling ends the row loops without an exception, so a partly filled structure can arrive
  // here and has to be turned down.
  if (IsCancelled()) return nullptr;
  if (Structure()->CountChainAtoms() == 0) {
    NotificationMessage("Error parsing \"%s\".\nNo atoms in %s.", path.c_str(), path.c_str());
    return nullptr;
  }
  return Structure();
}

int MMCIFLoader::ColumnOr(const char* column, const char* fallback) {
  const int found = GetColumn(column, false);
  return found >= 0 ? found : GetColumn(fallback, true);
}

// A name keeps the id it first got. One or two characters are used as they are, padded from
// kBlankName2, unless another chain has that id; otherwise the first unused pair is taken. For
// example, "AAA" as the first long name gets "00" and "AAB" then gets "01"; a later chain really
// named "00" finds that taken and ends with "02".
std::array<char, 2> MMCIFLoader::ChainIdFor(const std::string& asymId) {
  const auto known = m_chainIds.find(asymId);
  if (known != m_chainIds.end()) return known->second;
  std::array<char, 2> id = kBlankName2;
  std::copy_n(asymId.begin(), std::min<size_t>(asymId.size(), 2), id.begin());
  for (size_t next = 0; asymId.size() > 2 || m_usedChainIds.count(id) != 0; ++next) {
    // The 62 characters give 62 * 62 = 3844 pairs; next = 62 gives "10". Without this stop, next /
    // 62 would index past the table.
    if (next == kMMCIFChainCharacters.size() * kMMCIFChainCharacters.size())
      throw MakeError("more chains than two-character ids");
    id = {kMMCIFChainCharacters[next / kMMCIFChainCharacters.size()],
          kMMCIFChainCharacters[next % kMMCIFChainCharacters.size()]};
    // The loop condition stays true for a long name, so this is its only way out with an id.
    if (m_usedChainIds.count(id) == 0) break;
  }
  m_usedChainIds.insert(id);
  m_chainIds.emplace(asymId, id);
  return id;
}

CifParser::ColumnHandler MMCIFLoader::WordHandler(int column, std::string& field) {
  ColumnHandler handler;
  handler.column = column;
  handler.range = true;
  handler.rangeHandler = [&field](const char* start, const char* end) { field.assign(start, end); };
  return handler;
}

// Writes at most `size` characters and leaves the rest of the field alone, so the field must be
// blank before each row: "CA" written over "CG1" would read "CA1". The row loops reset their
// scratch atoms for this reason.
CifParser::ColumnHandler MMCIFLoader::TextHandler(int column, char* field, size_t size) {
  ColumnHandler handler;
  handler.column = column;
  handler.range = true;
  handler.rangeHandler = [field, size](const char* start, const char* end) {
    const size_t length = std::min(size, static_cast<size_t>(end - start));
    std::copy_n(start, length, field);
  };
  return handler;
}

CifParser::ColumnHandler MMCIFLoader::IntegerHandler(int column, int64_t& field) {
  ColumnHandler handler;
  handler.column = column;
  // An error thrown here ends in Load's catch, so one bad number refuses the whole file.
  handler.start = [this, &field](const char* start) {
    if (!ParseCifInteger(start, field)) throw MakeError("number out of range");
  };
  return handler;
}

// `name` is kept as a pointer for the error text and must outlive the handler; the callers pass
// literals.
CifParser::ColumnHandler MMCIFLoader::CoordinateHandler(const char* name, float& field) {
  ColumnHandler handler;
  handler.column = GetColumn(name, true);
  handler.range = true;
  handler.rangeHandler = [this, name, &field](const char* start, const char* end) {
    field = static_cast<float>(ParseCifFloat(start));
    // The text and the converted value are both tested, since a well-formed number can still lie
    // beyond the range of a float.
    if (!IsCifNumber(start, end) || !std::isfinite(field)) {
      throw MakeError(std::string(name) + " \"" + std::string(start, end) + "\" is not a number");
    }
  };
  return handler;
}

// The handlers hold references to the locals declared here. Each ParseRow overwrites them, so a
// row has to be placed before the next one is read.
void MMCIFLoader::ReadAtomSite() {
  if (m_atomSiteRead) throw MakeError("a second atom_site table (one structure per file)");
  m_atomSiteRead = true;
  PDBAtom atom;
  ColumnHandler element;
  element.column = GetColumn("type_symbol", true);
  element.range = true;
  element.rangeHandler = [this, &atom](const char* start, const char* end) {
    const char second = end - start >= 2 ? start[1] : ' ';
    LookUpElement(atom, end > start ? start[0] : ' ', second);
  };
  std::string asymId;
  std::string labelAsymId;
  ResidueMark mark;
  std::string alternateLocation;
  // The author columns are optional (gemmi and Biopython leave some out);
  // their label twins stand in.
  std::vector<ColumnHandler> handlers{
      IntegerHandler(GetColumn("id", true), atom.serial),
      element,
      TextHandler(GetColumn("label_atom_id", true), atom.name.data(), 4),
      TextHandler(ColumnOr("auth_comp_id", "label_comp_id"), atom.residueName.data(), 4),
      IntegerHandler(ColumnOr("auth_seq_id", "label_seq_id"), atom.residueSequence),
      WordHandler(ColumnOr("auth_asym_id", "label_asym_id"), asymId),
      WordHandler(GetColumn("label_asym_id", false), labelAsymId),
      IntegerHandler(GetColumn("pdbx_PDB_model_num", false), mark.model),
      WordHandler(GetColumn("pdbx_PDB_ins_code", false), mark.insertionCode),
      WordHandler(GetColumn("label_alt_id", false), alternateLocation),
      CoordinateHandler("Cartn_x", atom.position[0]),
      CoordinateHandler("Cartn_y", atom.position[1]),
      CoordinateHandler("Cartn_z", atom.position[2])};
  while (!IsCancelled() && ParseRow(handlers)) {
    // This must come before ChainIdFor and the map entry: "." and "?" then both become the empty
    // name and share one chain, and the names ReadStructConn cleans in the same way find it.
    ClearNullName(asymId);
    ClearNullName(mark.insertionCode);
    ClearNullName(alternateLocation);
    atom.chainId = ChainIdFor(asymId);
    m_labelChains.emplace(labelAsymId, asymId);
    PlaceAtom(atom, mark, alternateLocation.empty() ? ' ' : alternateLocation[0]);
    // The reset blanks the text fields for TextHandler. Only the element is carried over, so
    // LookUpElement meets the last row's element in the atom.
    const PDBElement kept = atom.element;
    atom = PDBAtom{};
    atom.element = kept;
    UpdateProgress();
  }
  ResolveConnections();
  // PlaceAtom completes a residue only when the next one starts in the same chain, so each chain's
  // last residue is still open here.
  if (!IsCancelled()) CompleteLastResidues();
}

// Rows of one chain usually follow each other, so the chain is searched for only when the id
// changes. A chain that comes back after others gets its further atoms added to the same entry.
void MMCIFLoader::PlaceAtom(const PDBAtom& atom, const ResidueMark& mark, char location) {
  std::vector<PDBChain>& chains = Structure()->chains;
  if (!m_hasChain || chains[m_chain].id != atom.chainId) {
    const auto found = std::find_if(chains.begin(), chains.end(),
                                    [&atom](const PDBChain& chain) { return chain.id == atom.chainId; });
    if (found != chains.end()) {
      m_chain = static_cast<size_t>(found - chains.begin());
    } else {
      chains.emplace_back().id = atom.chainId;
      // Pushed together with the new chain, so that m_chainResidues[i] belongs to chains[i].
      m_chainResidues.push_back(mark);
      m_chain = chains.size() - 1;
    }
    m_hasChain = true;
  }
  // Taken only now, because the emplace_back above can move the chains in memory.
  PDBChain& chain = chains[m_chain];
  // A new model starts the chain's residues afresh.
  const bool sameMark = m_chainResidues[m_chain] == mark;
  m_chainResidues[m_chain] = mark;
  // A new chain has just stored this very mark, so only the empty residue list starts its first
  // residue. Later, residue 52 followed by 52 with insertion code "A" differs in its mark and
  // starts another, even if ContinuesResidue would accept the atom.
  if (chain.residues.empty() || !sameMark || !ContinuesResidue(chain.residues.back(), atom)) {
    // The order matters: after AppendResidue the chain's last residue would be the new one.
    CompleteOpenResidue(m_chain);
    AppendResidue(chain, atom.residueName.data(), atom.residueSequence);
  }
  chain.residues.back().atoms.push_back(atom);
  NoteAtomLocation(m_chain, location);
  // The atom is stored twice, in its residue and in the chain's flat list, which IndexAtomsByKey
  // points into.
  chain.atoms.push_back(atom);
}

void MMCIFLoader::ReadStructConn() {
  PDBAtom first;
  PDBAtom second;
  std::string firstAsym;
  std::string secondAsym;
  std::vector<ColumnHandler> handlers{
      TextHandler(GetColumn("ptnr1_label_atom_id", true), first.name.data(), 4),
      IntegerHandler(ColumnOr("ptnr1_auth_seq_id", "ptnr1_label_seq_id"), first.residueSequence),
      WordHandler(ColumnOr("ptnr1_auth_asym_id", "ptnr1_label_asym_id"), firstAsym),
      TextHandler(GetColumn("ptnr2_label_atom_id", true), second.name.data(), 4),
      IntegerHandler(ColumnOr("ptnr2_auth_seq_id", "ptnr2_label_seq_id"), second.residueSequence),
      WordHandler(ColumnOr("ptnr2_auth_asym_id", "ptnr2_label_asym_id"), secondAsym)};
  const bool labelled = GetColumn("ptnr1_auth_asym_id", false) < 0;
  while (!IsCancelled() && ParseRow(handlers)) {
    ClearNullName(firstAsym);
    ClearNullName(secondAsym);
    // Both lists grow together, so one index finds a connection and its chain names. The atoms'
    // chainId stays unset until ResolveConnections, since the chains may not have ids yet.
    m_pendingConnections.push_back(PDBBond{first, second});
    m_pendingChains.push_back({firstAsym, secondAsym, labelled});
    UpdateProgress();
    first = PDBAtom{};
    second = PDBAtom{};
  }
}

// The pointers lead into the chains' atom lists and hold only while those do not change;
// ResolveConnections appends to the bonds alone. emplace keeps the first atom of a key, so of two
// conformers' "CA" the earlier row is the one bonded.
MMCIFLoader::AtomsByKey MMCIFLoader::IndexAtomsByKey() const {
  AtomsByKey atoms;
  for (const PDBChain& chain : Structure()->chains) {
    for (const PDBAtom& atom : chain.atoms) atoms.emplace(AtomKey{chain.id, atom.residueSequence, atom.name}, &atom);
  }
  return atoms;
}

// A miss gives a default atom, whose serial of 0 tells the caller that there is none.
PDBAtom MMCIFLoader::FindKeyAtom(const AtomsByKey& atoms, const PDBAtom& key) {
  const auto found = atoms.find(AtomKey{key.chainId, key.residueSequence, key.name});
  return found == atoms.end() ? PDBAtom{} : *found->second;
}

// For example, label id "C" whose first atom was put in chain "A" gives "A"; a label no atom row
// had is returned unchanged.
std::string MMCIFLoader::ChainKeyOf(const std::string& asymId, bool labelled) const {
  if (!labelled) return asymId;
  const auto found = m_labelChains.find(asymId);
  return found != m_labelChains.end() ? found->second : asymId;
}

// Chains are matched by their whole ids (a label_asym_id through the chain
// its atoms were put in); one that no atom has joins nothing.
void MMCIFLoader::ResolveConnections() {
  if (m_pendingConnections.empty()) return;
  const AtomsByKey atoms = IndexAtomsByKey();
  for (size_t i = 0; i < m_pendingConnections.size(); ++i) {
    PDBAtom first = m_pendingConnections[i].first;
    PDBAtom second = m_pendingConnections[i].second;
    const PendingChains& chains = m_pendingChains[i];
    const auto firstChain = m_chainIds.find(ChainKeyOf(chains.first, chains.labelled));
    const auto secondChain = m_chainIds.find(ChainKeyOf(chains.second, chains.labelled));
    // The ids are looked up with find and not through ChainIdFor, which would make up an id for a
    // chain without atoms.
    if (firstChain == m_chainIds.end() || secondChain == m_chainIds.end()) continue;
    first.chainId = firstChain->second;
    second.chainId = secondChain->second;
    PDBBond bond{FindKeyAtom(atoms, first), FindKeyAtom(atoms, second)};
    if (bond.first.serial != 0 && bond.second.serial != 0) Structure()->bonds.push_back(bond);
  }
}

void MMCIFLoader::UpdateProgress() {
  const auto consumed = static_cast<uint64_t>(GetBytesConsumed());
  // Nothing is reported once the count reaches the file size, which also keeps a size of 0 from
  // being passed on as the total.
  if (consumed < m_fileSize) SetProgress(consumed, m_fileSize);
}
