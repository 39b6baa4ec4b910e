#include "foundation/molecules/pdbtextloader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqfilesystem/nqstorage.h"

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool IsPDBFieldCharacter(char c) { return c == ' ' || c == '-' || (c >= '0' && c <= '9'); }

// Only blanks may stand before a '-'.
bool IsPlainPDBNumber(std::string_view field) {
  bool seenNonBlank = false;
  for (char c : field) {
    if (!IsPDBFieldCharacter(c)) return false;
    if (c == '-' && seenNonBlank) return false;
    if (c != ' ') seenNonBlank = true;
  }
  return true;
}

// The hybrid-36 digit of c within one case: 0-9, then the letters of
// `firstLetter`'s case as 10-35; -1 for anything else.
int Hybrid36Digit(char c, char firstLetter) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= firstLetter && c < firstLetter + 26) return c - firstLetter + 10;
  return -1;
}

// A full-width hybrid-36 field: a letter first, then digits and letters
// of the same case. Upper case continues from 10^width, lower case after
// the last upper-case value; 0 for anything else.
int64_t ParseHybrid36(std::string_view field) {
  if (field.empty()) return 0;
  const bool upper = field[0] >= 'A' && field[0] <= 'Z';
  const bool lower = field[0] >= 'a' && field[0] <= 'z';
  if (!upper && !lower) return 0;
  const char firstLetter = upper ? 'A' : 'a';
  int64_t value = 0;
  int64_t decimalLimit = 1;
  int64_t letterStart = 10;  // the value of "A" (or "a") followed by zeros, in base 36
  for (size_t i = 0; i < field.size(); ++i) {
    const int digit = Hybrid36Digit(field[i], firstLetter);
    if (digit < 0) return 0;
    value = value * 36 + digit;
    decimalLimit *= 10;
    if (i > 0) letterStart *= 36;
  }
  const int64_t upperValues = 26 * letterStart / 10;
  return value - letterStart + decimalLimit + (upper ? 0 : upperValues);
}

std::string_view PDBColumns(std::string_view line, size_t first, size_t last) {
  return line.substr(first - 1, last - first + 1);
}

// A coordinate field: leading blanks skipped, a decimal or exponent form,
// only blanks after it; false when there is no number, more than one
// (a neighbour run into the field) or one beyond the float range.
bool ParseCoordinate(std::string_view field, float& value) {
  size_t at = field.find_first_not_of(' ');
  if (at == std::string_view::npos) return false;
  if (field[at] == '+') ++at;
  const char* end = field.data() + field.size();
  const auto [next, error] = std::from_chars(field.data() + at, end, value);
  if (error != std::errc() || next == field.data() + at || !std::isfinite(value)) return false;
  return std::all_of(next, end, [](char c) { return c == ' '; });
}

// " AB" becomes "AB ", "  A" becomes "A  ".
void LeftJustify(std::array<char, 4>& residueName) {
  size_t first = 0;
  while (first < 3 && residueName[first] == ' ') ++first;
  if (first == 0 || first == 3) return;
  std::array<char, 4> justified = kBlankName4;
  std::copy(residueName.begin() + first, residueName.begin() + 3, justified.begin());
  residueName = justified;
}

// The element an atom name (columns 13-16) implies, as the wwPDB aligns
// names: a blank or a digit in column 13 leaves a one-letter symbol in
// column 14 (" CA ", "1HB "), a four-character name beginning with H is a
// hydrogen ("HD21"), and otherwise columns 13-14 hold the symbol ("FE  ").
void NameElementSymbol(std::string_view name, char& first, char& second) {
  const bool shifted = name[0] == ' ' || std::isdigit(static_cast<unsigned char>(name[0]));
  if (shifted) {
    first = name[1];
    second = ' ';
  } else if (name[0] == 'H' && name[3] != ' ') {
    first = 'H';
    second = ' ';
  } else {
    first = name[0];
    second = name[1];
  }
}

// Columns 77-78 when they hold an element symbol (right-justified, or
// left-justified as some writers put it); older files keep an ID code and
// line numbers in columns 73-80, so anything else there is no element and
// the atom name decides.
void ElementSymbol(std::string_view line, char& first, char& second) {
  if (line.size() >= 77) {
    first = line[76];
    second = line.size() >= 78 ? line[77] : ' ';
    if (first == ' ') std::swap(first, second);
    if (first != ' ' && PDBElementTable::IsElement(first, second)) return;
  }
  NameElementSymbol(line.substr(12, 4), first, second);
}

// Column 22, or columns 21-22 where a writer put a two-character id
// (column 21 is blank in the format's own layout).
std::array<char, 2> ChainId(std::string_view line) {
  if (line[20] == ' ') return {line[21], ' '};
  return {line[20], line[21]};
}

bool StartsWithRecord(std::string_view line, std::string_view prefix) {
  return line.substr(0, prefix.size()) == prefix;
}

}  // namespace

int64_t ParsePDBInteger(std::string_view field) {
  if (!IsPlainPDBNumber(field)) return ParseHybrid36(field);
  int64_t value = 0;
  int64_t place = 1;
  for (size_t i = field.size(); i-- > 0;) {
    const char c = field[i];
    if (c == ' ') break;
    if (c == '-') return -value;
    value += (c - '0') * place;
    place *= 10;
  }
  return value;
}

PDBStructure* PDBTextLoader::Load(const std::string& path) {
  if (IsCancelled()) return nullptr;
  std::string text;
  if (!NQ::Storage::Current().ReadWholeFile(path, text)) {
    NotificationMessage("Error parsing \"%s\".\nThe file cannot be read: %s.", path.c_str(),
                        NQ::Storage::LastFailureText().c_str());
    return nullptr;
  }
  if (text.empty()) {
    NotificationMessage("Error parsing \"%s\". File size is 0.", path.c_str());
    return nullptr;
  }
  // A byte-order mark some editors begin a text with belongs to no record.
  if (std::string_view(text).substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
    text.erase(0, kUtf8ByteOrderMark.size());
  }
  const char delimiter = text.find('\n') == std::string::npos ? '\r' : '\n';
  // No PDB text holds a NUL: a file with one is damaged (a block never
  // written, binary data), and the records it covers would go unnoticed.
  if (const size_t nul = text.find('\0'); nul != std::string::npos) {
    const auto line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), delimiter) + 1;
    NotificationMessage("Error parsing \"%s\".\nNUL byte (binary data) on line %d.", path.c_str(),
                        static_cast<int>(line));
    return nullptr;
  }
  StartStructure();
  m_hasChain = false;
  m_model = 0;
  m_chainResidues.clear();
  m_atomsBySerial.clear();
  m_bondSerials.clear();
  const std::string_view all(text);
  int lineNumber = 0;
  size_t at = 0;
  while (at < all.size() && !IsCancelled()) {
    size_t end = all.find(delimiter, at);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view line = all.substr(at, end - at);
    at = std::min(end + 1, all.size());
    SetProgress(at, all.size());
    ++lineNumber;
    if (line.size() >= 6 && (StartsWithRecord(line, "ATOM") || StartsWithRecord(line, "HETATM"))) {
      if (!ReadAtomRecord(line)) {
        NotificationMessage("Error parsing \"%s\".\n%s record is malformed on line %d.",
                            path.c_str(), StartsWithRecord(line, "ATOM") ? "ATOM" : "HETATM",
                            lineNumber);
        return nullptr;
      }
    } else if (line.size() >= 11 && StartsWithRecord(line, "CONECT")) {
      ReadConnectRecord(line);
    } else if (StartsWithRecord(line, "MODEL ")) {
      ++m_model;
    }
  }
  if (IsCancelled()) return nullptr;
  if (Structure()->CountChainAtoms() == 0) {
    NotificationMessage("Error parsing \"%s\".\nNo atoms in %s.", path.c_str(), path.c_str());
    return nullptr;
  }
  CompleteLastResidues();
  return Structure();
}

bool PDBTextLoader::ReadAtomRecord(std::string_view line) {
  // The coordinates end in column 54.
  if (line.size() < 54) return false;
  PDBAtom atom;
  char first = ' ';
  char second = ' ';
  ElementSymbol(line, first, second);
  LookUpElement(atom, first, second);
  atom.serial = ParsePDBInteger(PDBColumns(line, 7, 11));
  std::copy_n(line.data() + 12, 4, atom.name.begin());
  std::copy_n(line.data() + 17, 3, atom.residueName.begin());
  atom.chainId = ChainId(line);
  atom.residueSequence = ParsePDBInteger(PDBColumns(line, 23, 26));
  for (size_t axis = 0; axis < 3; ++axis) {
    const size_t column = 31 + 8 * axis;
    if (!ParseCoordinate(PDBColumns(line, column, column + 7), atom.position[axis])) return false;
  }
  LeftJustify(atom.residueName);

  PDBChain& chain = ChainFor(atom.chainId);
  // A new model starts every chain's residues afresh, even where its
  // first residue has the number of the last model's last.
  const ResidueMark mark{m_model, line[26]};
  ResidueMark& last = m_chainResidues[m_chain];
  const bool sameMark = last.model == mark.model && last.insertionCode == mark.insertionCode;
  last = mark;
  if (chain.residues.empty() || !sameMark || !ContinuesResidue(chain.residues.back(), atom)) {
    CompleteOpenResidue(m_chain);
    AppendResidue(chain, atom.residueName.data(), atom.residueSequence);
  }
  chain.residues.back().atoms.push_back(atom);
  NoteAtomLocation(m_chain, line[16]);
  chain.atoms.push_back(std::move(atom));
  IndexAtom(chain.atoms.back().serial);
  return true;
}

void PDBTextLoader::IndexAtom(int64_t serial) {
  if (serial == 0) return;
  const std::pair<size_t, size_t> place{m_chain, Structure()->chains[m_chain].atoms.size() - 1};
  const auto [known, added] = m_atomsBySerial.emplace(serial, place);
  // An atom of an earlier chain comes first, even when read later (chains
  // A, B, A); within one chain the first read stays first.
  if (!added && place.first < known->second.first) known->second = place;
}

const PDBAtom* PDBTextLoader::FindIndexedAtom(int64_t serial) const {
  const auto found = m_atomsBySerial.find(serial);
  if (found == m_atomsBySerial.end()) return nullptr;
  return &Structure()->chains[found->second.first].atoms[found->second.second];
}

bool PDBTextLoader::RecordBond(int64_t first, int64_t second) {
  return !m_bondSerials.emplace(std::min(first, second), std::max(first, second)).second;
}

PDBChain& PDBTextLoader::ChainFor(const std::array<char, 2>& id) {
  std::vector<PDBChain>& chains = Structure()->chains;
  if (m_hasChain && chains[m_chain].id == id) return chains[m_chain];
  for (size_t i = 0; i < chains.size(); ++i) {
    if (chains[i].id == id) {
      m_chain = i;
      m_hasChain = true;
      return chains[i];
    }
  }
  PDBChain& chain = chains.emplace_back();
  chain.id = id;
  m_chainResidues.push_back(ResidueMark{m_model, ' '});
  m_chain = chains.size() - 1;
  m_hasChain = true;
  return chain;
}

void PDBTextLoader::ReadConnectRecord(std::string_view line) {
  const PDBAtom* first = FindIndexedAtom(ParsePDBInteger(PDBColumns(line, 7, 11)));
  if (first == nullptr) return;
  for (size_t column = 12; column <= 27 && line.size() >= column + 4; column += 5) {
    const PDBAtom* second = FindIndexedAtom(ParsePDBInteger(PDBColumns(line, column, column + 4)));
    if (second == nullptr || RecordBond(first->serial, second->serial)) continue;
    Structure()->bonds.push_back(PDBBond{*first, *second});
  }
}
