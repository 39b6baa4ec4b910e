/*
 * Supplies the structure reader tests with reference data and with comparisons against other
 * libraries. A Python script is run as a command, its output lines are split into fields, and the
 * Expect functions compare them with a loaded structure. Atoms are put in serial order first,
 * because a structure groups them by chain while the peer gives one flat list. The Expect
 * functions report through gtest, and a failed ASSERT ends only the helper, so the calling test
 * goes on.
 */
#include "moleculestestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "foundation/molecules/pdbelementtable.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace molecules_testing {
namespace {

// Reads the bytes unchanged. A file that cannot be opened gives an empty string rather than an
// error.
std::string ReadCommittedResource(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Empty fields between separators are kept, but a separator at the end adds none: `a||b` gives
// three parts, `a|` gives one.
std::vector<std::string> SplitPeerLine(const std::string& line, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(line);
  for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
  return parts;
}

}  // namespace

std::string PymolFile(const std::string& name) { return "/usr/share/pymol/test/dat/" + name; }

std::string BondDictionaryFile() { return "/usr/share/pymol/data/chem_comp_bond-top100.cif"; }

const HETDictionary& ResourceDictionary() {
  // Built on the first call and shared by later ones, so the resource files are read once per
  // process.
  static const HETDictionary dictionary(
      ReadCommittedResource(VELQUOR_TESTS_SOURCE_DIR "/../resources/het_dictionary_header"),
      ReadCommittedResource(VELQUOR_TESTS_SOURCE_DIR "/../resources/het_dictionary"));
  return dictionary;
}

std::vector<std::string> PeerLines(const std::string& arguments) {
  // `arguments` is appended to the command as it stands: a subcommand followed by its paths, such
  // as `summary` and a file.
  return testing_support::CommandOutputLines("/usr/bin/python3 " VELQUOR_TESTS_SOURCE_DIR
                                             "/foundation/molecules/structurepeer.py " +
                                             arguments);
}

std::vector<PeerAtom> PeerAtoms(const std::string& arguments) {
  std::vector<PeerAtom> atoms;
  for (const std::string& line : PeerLines(arguments)) {
    const std::vector<std::string> f = SplitPeerLine(line, '|');
    // Lines with fewer than nine fields are skipped. The order is serial, name, residue, chain,
    // residue number, x, y, z, element, and a numeric field without a number makes the conversion
    // throw.
    if (f.size() < 9) continue;
    atoms.push_back(PeerAtom{std::stol(f[0]), f[1], f[2], f[3], std::stol(f[4]), std::stod(f[5]),
                             std::stod(f[6]), std::stod(f[7]), f[8]});
  }
  return atoms;
}

std::vector<PDBAtom> AtomsBySerial(const PDBStructure& structure) {
  std::vector<PDBAtom> atoms;
  for (const PDBChain& chain : structure.chains) {
    atoms.insert(atoms.end(), chain.atoms.begin(), chain.atoms.end());
  }
  // The sort is stable, so atoms with equal serials stay in the order of their chains, and within
  // a chain in its own order.
  std::stable_sort(atoms.begin(), atoms.end(),
                   [](const PDBAtom& a, const PDBAtom& b) { return a.serial < b.serial; });
  return atoms;
}

// Takes a size because the record fields are fixed arrays without a terminator. Only spaces are
// removed: ` CA ` gives `CA`. For an all-blank field the first erase clears the string, and the
// second then starts at npos + 1, which is 0.
std::string Trimmed(const char* text, size_t size) {
  std::string value(text, size);
  value.erase(0, value.find_first_not_of(' '));
  value.erase(value.find_last_not_of(' ') + 1);
  return value;
}

void ExpectAtomsMatch(const std::vector<PDBAtom>& atoms, const std::vector<PeerAtom>& peer) {
  static const PDBElementTable table;
  ASSERT_EQ(atoms.size(), peer.size());
  // Without this, two empty lists would count as a match when the script printed nothing.
  ASSERT_FALSE(peer.empty());
  for (size_t i = 0; i < atoms.size(); ++i) {
    const PDBAtom& atom = atoms[i];
    const PeerAtom& expected = peer[i];
    SCOPED_TRACE("atom " + std::to_string(expected.serial));
    EXPECT_EQ(atom.serial, expected.serial);
    EXPECT_EQ(Trimmed(atom.name.data(), 4), expected.name);
    EXPECT_EQ(Trimmed(atom.residueName.data(), 4), expected.residue);
    EXPECT_EQ(Trimmed(atom.chainId.data(), 2), expected.chain);
    EXPECT_EQ(atom.residueSequence, expected.sequence);
    // The peer's value is a double, so it is rounded to the float the atom stores before the exact
    // comparison.
    EXPECT_EQ(atom.position[0], static_cast<float>(expected.x));
    EXPECT_EQ(atom.position[1], static_cast<float>(expected.y));
    EXPECT_EQ(atom.position[2], static_cast<float>(expected.z));
    // Pads to the two characters Find takes: `C` becomes `C ` and `FE` stays as it is.
    const std::string symbol = (expected.element + "  ").substr(0, 2);
    EXPECT_EQ(atom.element, table.Find(symbol[0], symbol[1]));
    // Stops at the first bad atom instead of reporting thousands. HasFailure covers the whole
    // test, so an earlier failure also ends the loop after one atom.
    if (::testing::Test::HasFailure()) return;
  }
}

void ExpectGemmisSummary(const PDBStructure& structure, const std::string& path) {
  const std::vector<std::string> lines = PeerLines("summary " + path);
  ASSERT_GE(lines.size(), 4u) << "structurepeer.py summary gave nothing";
  size_t residues = 0;
  for (const PDBChain& chain : structure.chains) residues += chain.residues.size();
  EXPECT_EQ(lines[0], "atoms " + std::to_string(structure.CountChainAtoms()));
  EXPECT_EQ(lines[1], "residues " + std::to_string(residues));
  EXPECT_EQ(lines[2], "chains " + std::to_string(structure.chains.size()));
  std::vector<std::string> elements;
  for (const PDBAtom& atom : AtomsBySerial(structure))
    elements.push_back(std::to_string(atom.serial) + " " + Trimmed(atom.element.symbol.data(), 2));
  // Three counts come first and the fourth line is not compared; from the fifth on, each line is a
  // serial and an element.
  std::vector<std::string> expected(lines.begin() + 4, lines.end());
  // stol stops at the space, so `12 C` sorts as 12 and not as text, where `12` would come before
  // `2`.
  std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    return std::stol(a) < std::stol(b);
  });
  size_t wrong = 0;
  // Counts every difference but prints only the first five. The shorter length bounds the loop, as
  // a difference in atom count is reported above.
  for (size_t i = 0; i < std::min(elements.size(), expected.size()); ++i)
    if (elements[i] != expected[i] && wrong++ < 5) ADD_FAILURE() << elements[i] << " where gemmi reads " << expected[i];
  EXPECT_EQ(wrong, 0u) << "elements that differ from gemmi's";
}

void ExpectOneChainOfResidues(PDBLoader& loader, const std::string& path,
                              const std::vector<std::pair<int64_t, size_t>>& expected) {
  const PDBStructure* structure = loader.Load(path);
  ASSERT_NE(structure, nullptr);
  ExpectGemmisSummary(*structure, path);
  ASSERT_EQ(structure->chains.size(), 1u);
  std::vector<std::pair<int64_t, size_t>> residues;
  for (const PDBResidue& residue : structure->chains[0].residues) {
    residues.emplace_back(residue.sequence, residue.bonds.size());
  }
  // Comparing whole lists checks the order and number of residues as well as their bonds.
  EXPECT_EQ(residues, expected);
}

std::vector<std::string> ResidueBondLabels(const PDBStructure& structure) {
  std::vector<std::string> labels;
  for (const PDBChain& chain : structure.chains) {
    for (const PDBResidue& residue : chain.residues) {
      labels.push_back(std::string(1, chain.id[0]) + std::to_string(residue.sequence) + " " +
                       std::to_string(residue.bonds.size()));
    }
  }
  return labels;
}

const PDBStructure* LoadTextWithin(PDBLoader& loader, const std::string& name, const std::string& text,
                                   std::chrono::seconds limit) {
  testing_support::TempFolder folder;
  const std::string path = folder.WriteFile(name, text).string();
  // The clock starts after the file is written, so only the load is timed. The limit does not
  // interrupt a slow load; it is checked once Load returns.
  const auto start = std::chrono::steady_clock::now();
  const PDBStructure* structure = loader.Load(path);
  EXPECT_LT(std::chrono::steady_clock::now() - start, limit);
  return structure;
}

}  // namespace molecules_testing
