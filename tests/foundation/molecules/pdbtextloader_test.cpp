#include "foundation/molecules/pdbtextloader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include <boost/filesystem/operations.hpp>

#include "moleculestestutil.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqrecords/structurerecord.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {


std::string StructureChainIds(const PDBStructure& structure) {
  std::string ids;
  for (const PDBChain& chain : structure.chains) ids += chain.id[0];
  return ids;
}

// One ATOM or HETATM record in the standard columns, 78 characters.
std::string PDBAtomLine(const char* record, int serial, const char* name, const char* residue, char chain,
                     int sequence, const char* element) {
  char line[96];
  std::snprintf(line, sizeof line, "%-6s%5d %-4s %3s %c%4d    %8.3f%8.3f%8.3f%6.2f%6.2f          %2s",
                record, serial, name, residue, chain, sequence, 1.5, -2.25, 3.0, 1.0, 0.0, element);
  return line;
}

size_t StructureResidueCount(const PDBStructure& structure) {
  size_t count = 0;
  for (const PDBChain& chain : structure.chains) count += chain.residues.size();
  return count;
}

TEST(PDBElementTable, EveryElementHasItsSymbolAndOthersTheDefault) {
  const PDBElementTable table;
  const PDBElement carbon{{'C', ' '}, 35, 35, 35, 0.85f};
  EXPECT_EQ(table.Find('C', ' '), carbon);
  EXPECT_EQ(table.Find('Z', 'N'), (PDBElement{{'Z', 'N'}, 125, 128, 176, 0.9f}));
  EXPECT_EQ(table.Find('Z', 'n'), table.Find('Z', 'N')) << "any case";
  for (const char* symbol : {"CL", "Se", "BR", "D ", "OG"}) {
    EXPECT_EQ(table.Find(symbol[0], symbol[1]),
              (PDBElement{{static_cast<char>(std::toupper(symbol[0])), static_cast<char>(std::toupper(symbol[1]))},
                          0, 204, 0, 0.9f}))
        << symbol;
    EXPECT_TRUE(PDBElementTable::IsElement(symbol[0], symbol[1])) << symbol;
  }
  const PDBElement fallback{{' ', ' '}, 0, 204, 0, 0.9f};
  for (const char* symbol : {"CV", "CB", "1H", "  ", "\xc3\x9f", "C\xff"}) {
    EXPECT_EQ(table.Find(symbol[0], symbol[1]), fallback) << symbol;
    EXPECT_FALSE(PDBElementTable::IsElement(symbol[0], symbol[1])) << symbol;
  }
}

// PyMOL's sample structures other than those the tests above read, and
// the old layout whose columns 73-80 hold an ID code and line numbers
// (1hpv): what gemmi makes of each (of a copy cut to 72 columns where it
// refuses those columns).
TEST(PDBTextLoaderPeerTest, PymolSamplesGiveGemmisAtomsResiduesChainsAndElements) {
  for (const std::string& path :
       {molecules_testing::PymolFile("il2.pdb"), molecules_testing::PymolFile("pept.pdb"),
        molecules_testing::PymolFile("tiny.pdb"), molecules_testing::PymolFile("small02.pdb"),
        molecules_testing::PymolFile("names.pdb"), molecules_testing::PymolFile("odd02.pdb"),
        molecules_testing::PymolFile("water.pdb"), std::string("/usr/share/pymol/data/tut/1hpv.pdb")}) {
    SCOPED_TRACE(path);
    PDBTextLoader loader(molecules_testing::ResourceDictionary());
    const PDBStructure* structure = loader.Load(path);
    ASSERT_NE(structure, nullptr);
    molecules_testing::ExpectGemmisSummary(*structure, path);
  }
}

// Decimal fields, and the hybrid-36 fields writers use beyond them: upper
// case from 10^width on, lower case after the last upper-case value.
TEST(ParsePDBInteger, ReadsRightJustifiedAndHybrid36Fields) {
  const struct {
    const char* field;
    int64_t value;
  } cases[] = {{"   42", 42},       {"  -12", -12},     {"1 2", 2},          {"    ", 0},
               {"42  ", 0},         {"1-2", 0},         {"", 0},             {"99999", 99999},
               {"A0000", 100000},   {"A0001", 100001},  {"A000A", 100010},   {"ZZZZZ", 43770015},
               {"a0000", 43770016}, {"zzzzz", 87440031}, {"A000", 10000},    {"A00Z", 10035},
               {"ZZZZ", 1223055},   {"a000", 1223056},   {"Aa000", 0},       {"aA000", 0},
               {"A00 0", 0},        {" A000", 0},        {"*****", 0},       {"-A000", 0}};
  for (const auto& c : cases) EXPECT_EQ(ParsePDBInteger(c.field), c.value) << '"' << c.field << '"';
}

// A residue starts where the number, the insertion code (52, 52A, 52B, as
// numbering that follows a reference protein inserts them) or the name
// changes (a ligand given the number of the residue before it): as gemmi
// reads them, each residue with the bond of its own N and CA when the
// residue bond table knows it.
TEST(PDBTextLoader, ResiduesStartWhereNumberInsertionCodeOrNameChange) {
  struct Residue {
    const char* name;
    const char* sequence;  // columns 23-27
  };
  const struct {
    const char* label;
    std::vector<Residue> residues;
    std::vector<std::pair<int64_t, size_t>> read;  // sequence, bonds
  } cases[] = {
      {"insertion codes", {{"GLY", "  52 "}, {"GLY", "  52A"}, {"GLY", "  52B"}, {"GLY", "  53 "}},
       {{52, 1}, {52, 1}, {52, 1}, {53, 1}}},
      {"a ligand numbered as a residue", {{"GLY", "   9 "}, {"UNL", "   9 "}}, {{9, 1}, {9, 0}}},
  };
  testing_support::TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string text;
    int serial = 0;
    for (const Residue& residue : c.residues) {
      for (const char* name : {" N", " CA"}) {
        std::string line = PDBAtomLine("ATOM", ++serial, name, residue.name, 'A', 1, name[1] == 'N' ? "N" : "C");
        line.replace(22, 5, residue.sequence);
        line.replace(30, 8, name[1] == 'N' ? "   0.000" : "   1.450");
        text += line + "\n";
      }
    }
    PDBTextLoader loader(molecules_testing::ResourceDictionary());
    molecules_testing::ExpectOneChainOfResidues(loader, folder.WriteFile("residues.pdb", text).string(), c.read);
  }
}

// Ligands and waters often follow all chains and name their chain again
// (A, B, then A): every residue gets the bonds of its residue table entry
// once, the one left when the chain changed too.
TEST(PDBTextLoader, EachResidueGetsItsBondsOnceWhereChainsInterleave) {
  std::string text;
  int serial = 0;
  for (const auto& [chain, sequence] : {std::pair{'A', 1}, {'B', 1}, {'A', 2}, {'B', 2}, {'A', 3}}) {
    for (const char* name : {" N", " CA"}) {
      ++serial;
      text += PDBAtomLine("ATOM", serial, name, "GLY", chain, sequence, name[1] == 'N' ? "N" : "C") + "\n";
    }
  }
  testing_support::TempFolder folder;
  PDBTextLoader loader(molecules_testing::ResourceDictionary());
  const PDBStructure* structure = loader.Load(folder.WriteFile("interleaved.pdb", text).string());
  ASSERT_NE(structure, nullptr);
  EXPECT_EQ(molecules_testing::ResidueBondLabels(*structure),
            (std::vector<std::string>{"A1 1", "A2 1", "A3 1", "B1 1", "B2 1"}));
}

// Alternate locations (column 17): each conformer's atoms are bonded among
// themselves and to the atoms without a location, never to the other
// conformer's.
TEST(PDBTextLoader, AlternateLocationsAreBondedWithinTheirConformer) {
  const struct {
    const char* label;
    std::vector<std::pair<const char*, char>> atoms;  // name, location; serials from 1
    std::set<std::pair<int64_t, int64_t>> bonds;
  } cases[] = {
      {"a split CA", {{" N", ' '}, {" CA", 'A'}, {" CA", 'B'}, {" C", ' '}, {" O", ' '}},
       {{1, 2}, {1, 3}, {2, 4}, {3, 4}, {4, 5}}},
      {"two whole conformers", {{" N", 'A'}, {" CA", 'A'}, {" C", 'A'}, {" N", 'B'}, {" CA", 'B'}, {" C", 'B'}},
       {{1, 2}, {2, 3}, {4, 5}, {5, 6}}},
      {"one conformer only", {{" N", 'A'}, {" CA", 'A'}}, {{1, 2}}},
  };
  testing_support::TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string text;
    int serial = 0;
    for (const auto& [name, location] : c.atoms) {
      ++serial;
      const char* element = name[1] == 'N' ? "N" : name[1] == 'O' ? "O" : "C";
      std::string line = PDBAtomLine("ATOM", serial, name, "GLY", 'A', 1, element);
      line[16] = location;
      text += line + "\n";
    }
    PDBTextLoader loader(molecules_testing::ResourceDictionary());
    const PDBStructure* structure = loader.Load(folder.WriteFile("conformers.pdb", text).string());
    ASSERT_NE(structure, nullptr);
    ASSERT_EQ(structure->chains.size(), 1u);
    ASSERT_EQ(structure->chains[0].residues.size(), 1u);
    std::set<std::pair<int64_t, int64_t>> bonds;
    for (const PDBBond& bond : structure->chains[0].residues[0].bonds) {
      bonds.emplace(std::min(bond.first.serial, bond.second.serial), std::max(bond.first.serial, bond.second.serial));
    }
    EXPECT_EQ(bonds, c.bonds);
  }
}

// Editors on some systems begin a text file with a UTF-8 byte-order mark:
// the first record after it is read as any other.
TEST(PDBTextLoader, AByteOrderMarkIsNoPartOfTheFirstRecord) {
  const std::string text = "\xEF\xBB\xBF" + PDBAtomLine("ATOM", 1, " N", "GLY", 'A', 1, "N") + "\n" +
                           PDBAtomLine("ATOM", 2, " CA", "GLY", 'A', 1, "C") + "\n";
  testing_support::TempFolder folder;
  PDBTextLoader loader(molecules_testing::ResourceDictionary());
  const PDBStructure* structure = loader.Load(folder.WriteFile("marked.pdb", text).string());
  ASSERT_NE(structure, nullptr);
  EXPECT_EQ(structure->CountChainAtoms(), 2u);
}

// Writers of structures with more chains than letters put two-character
// chain ids in columns 21-22: chains AB, CB and B stay three, as gemmi
// reads them.
TEST(PDBTextLoader, TwoCharacterChainIdsStayApart) {
  std::string text;
  int serial = 0;
  for (const char* chain : {"AB", "CB", " B", "AB"}) {
    ++serial;
    std::string line = PDBAtomLine("ATOM", serial, " N", "GLY", chain[1], serial, "N");
    line[20] = chain[0];
    text += line + "\n";
  }
  testing_support::TempFolder folder;
  const std::string path = folder.WriteFile("chains.pdb", text).string();
  PDBTextLoader loader(molecules_testing::ResourceDictionary());
  const PDBStructure* structure = loader.Load(path);
  ASSERT_NE(structure, nullptr);
  molecules_testing::ExpectGemmisSummary(*structure, path);
  std::vector<std::pair<std::string, size_t>> chains;
  for (const PDBChain& chain : structure->chains) {
    chains.emplace_back(std::string(chain.id.data(), 2), chain.atoms.size());
    for (const PDBAtom& atom : chain.atoms) EXPECT_EQ(atom.chainId, chain.id);
  }
  EXPECT_EQ(chains, (std::vector<std::pair<std::string, size_t>>{{"AB", 2}, {"CB", 1}, {"B ", 1}}));
}

// Beyond 99,999 atoms and 9,999 residues writers go on in hybrid-36: each
// residue stays one of its own and CONECT records join the atoms they name.
TEST(PDBTextLoader, Hybrid36SerialsAndResidueNumbersNameTheirAtoms) {
  const struct {
    const char* serial;
    const char* sequence;
  } atoms[] = {{"99999", "9999"}, {"A0000", "A000"}, {"A0001", "A000"}, {"A0002", "A001"}};
  std::string text;
  for (const auto& atom : atoms) {
    std::string line = PDBAtomLine("HETATM", 1, " C1", "LIG", 'A', 1, "C");
    line.replace(6, 5, atom.serial);
    line.replace(22, 4, atom.sequence);
    text += line + "\n";
  }
  text += "CONECT99999A0000\nCONECTA0001A0002A0000\n";
  PDBTextLoader loader(molecules_testing::ResourceDictionary());
  testing_support::TempFolder folder;
  const PDBStructure* structure = loader.Load(folder.WriteFile("large.pdb", text).string());
  ASSERT_NE(structure, nullptr);
  ASSERT_EQ(structure->chains.size(), 1u);
  const PDBChain& chain = structure->chains[0];
  std::vector<int64_t> serials;
  for (const PDBAtom& atom : chain.atoms) serials.push_back(atom.serial);
  EXPECT_EQ(serials, (std::vector<int64_t>{99999, 100000, 100001, 100002}));
  std::vector<std::pair<int64_t, size_t>> residues;
  for (const PDBResidue& residue : chain.residues) residues.emplace_back(residue.sequence, residue.atoms.size());
  EXPECT_EQ(residues, (std::vector<std::pair<int64_t, size_t>>{{9999, 1}, {10000, 2}, {10001, 1}}));
  std::vector<std::pair<int64_t, int64_t>> bonds;
  for (const PDBBond& bond : structure->bonds) bonds.emplace_back(bond.first.serial, bond.second.serial);
  EXPECT_EQ(bonds, (std::vector<std::pair<int64_t, int64_t>>{{99999, 100000}, {100001, 100002}, {100001, 100000}}));
}

TEST(PDBTextLoader, ReadsPymolStructuresAsGemmiDoes) {
  const struct {
    const char* file;
    size_t atoms;
    const char* chains;
    size_t residues;
  } cases[] = {{"1tii.pdb", 5684, "DEFGHAC ", 927},
               {"3al1.pdb", 679, "AB ", 50},
               {"il2.pdb", 2084, " ", 126}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    PDBTextLoader loader(molecules_testing::ResourceDictionary());
    const PDBStructure* structure = loader.Load(molecules_testing::PymolFile(c.file));
    ASSERT_NE(structure, nullptr);
    EXPECT_EQ(structure->CountChainAtoms(), c.atoms);
    EXPECT_EQ(StructureChainIds(*structure), c.chains);
    EXPECT_EQ(StructureResidueCount(*structure), c.residues);
    EXPECT_EQ(loader.GetProgress(), 100);
    molecules_testing::ExpectAtomsMatch(molecules_testing::AtomsBySerial(*structure),
                                        molecules_testing::PeerAtoms("atoms " + molecules_testing::PymolFile(c.file)));
  }
}

TEST(PDBTextLoader, ConnectionsAndResidueBondsMatchTheirSources) {
  PDBTextLoader loader(molecules_testing::ResourceDictionary());
  const PDBStructure* structure = loader.Load(molecules_testing::PymolFile("3al1.pdb"));
  ASSERT_NE(structure, nullptr);
  std::set<std::pair<int64_t, int64_t>> pairs;
  for (const PDBBond& bond : structure->bonds) {
    pairs.emplace(std::min(bond.first.serial, bond.second.serial),
                  std::max(bond.first.serial, bond.second.serial));
  }
  EXPECT_EQ(pairs.size(), structure->bonds.size());
  std::set<std::pair<int64_t, int64_t>> peerPairs;
  for (const std::string& line :
       molecules_testing::PeerLines("conect " + molecules_testing::PymolFile("3al1.pdb"))) {
    const size_t cut = line.find(' ');
    peerPairs.emplace(std::stoll(line.substr(0, cut)), std::stoll(line.substr(cut + 1)));
  }
  EXPECT_FALSE(peerPairs.empty());
  EXPECT_EQ(pairs, peerPairs);

  std::map<std::string, size_t> bonds;
  for (const PDBChain& chain : structure->chains) {
    for (const PDBResidue& residue : chain.residues) {
      bonds[molecules_testing::Trimmed(chain.id.data(), 2) + " " + std::to_string(residue.sequence)] =
          residue.bonds.size();
    }
  }
  size_t withBonds = 0;
  for (const std::string& line : molecules_testing::PeerLines("hetbonds " + molecules_testing::PymolFile("3al1.pdb") + " " +
                                           molecules_testing::BondDictionaryFile())) {
    const size_t cut = line.rfind(' ');
    const std::string key = line.substr(0, cut);
    const size_t expected = std::stoul(line.substr(cut + 1));
    EXPECT_EQ(bonds[key], expected) << line;
    withBonds += expected != 0;
  }
  EXPECT_GT(withBonds, 20u);
}

TEST(PDBTextLoader, OddFilesAndCarriageReturnsReadTheSame) {
  PDBTextLoader odd(molecules_testing::ResourceDictionary());
  const PDBStructure* oddStructure = odd.Load(molecules_testing::PymolFile("odd01.pdb"));
  ASSERT_NE(oddStructure, nullptr);
  EXPECT_EQ(oddStructure->CountChainAtoms(), 18u);

  testing_support::TempFolder folder;
  std::ifstream source(molecules_testing::PymolFile("3al1.pdb"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
  std::replace(text.begin(), text.end(), '\n', '\r');
  const std::string crPath = folder.WriteFile("cr.pdb", text).string();
  PDBTextLoader lineFeeds(molecules_testing::ResourceDictionary());
  PDBTextLoader returns(molecules_testing::ResourceDictionary());
  const PDBStructure* expected = lineFeeds.Load(molecules_testing::PymolFile("3al1.pdb"));
  const PDBStructure* read = returns.Load(crPath);
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->CountChainAtoms(), expected->CountChainAtoms());
  const std::vector<PDBAtom> a = molecules_testing::AtomsBySerial(*read);
  const std::vector<PDBAtom> b = molecules_testing::AtomsBySerial(*expected);
  for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(a[i].SameStoredFields(b[i])) << i;
  EXPECT_EQ(read->bonds.size(), expected->bonds.size());
}

TEST(PDBTextLoader, ChainsElementsAndFailures) {
  testing_support::TempFolder folder;
  // Chain A, a name-derived element in a line cut after its coordinates,
  // a model's start, chain A again with an element in column 78.
  const std::string text = PDBAtomLine("ATOM", 1, " N", "GLY", 'A', 1, "N") + "\n" +
                           PDBAtomLine("HETATM", 3, "FE", "HEM", 'A', 2, "").substr(0, 60) + "\n" + "MODEL        2\n" +
                           PDBAtomLine("ATOM", 4, " CA", "ALA", 'A', 2, "K") + "\n" +
                           "CONECT    1    4    4   99\nCONECT    4    1\n";
  PDBTextLoader loader(molecules_testing::ResourceDictionary());
  const PDBStructure* structure = loader.Load(folder.WriteFile("mixed.pdb", text).string());
  ASSERT_NE(structure, nullptr);
  EXPECT_EQ(StructureChainIds(*structure), "A");
  const PDBChain& a = structure->chains[0];
  ASSERT_EQ(a.atoms.size(), 3u);
  // The second model's residue 2 is a residue of its own.
  EXPECT_EQ(a.residues.size(), 3u);
  EXPECT_EQ(a.atoms[1].element.symbol, (std::array<char, 2>{'F', 'E'}));
  EXPECT_EQ(a.atoms[2].element.symbol, (std::array<char, 2>{'K', ' '}));
  EXPECT_EQ(a.atoms[0].position, (std::array<float, 3>{1.5f, -2.25f, 3.0f}));
  ASSERT_EQ(structure->bonds.size(), 1u);

  std::string badLine = PDBAtomLine("HETATM", 1, " C", "LIG", 'A', 1, "C");
  badLine.replace(30, 8, "     x.0");
  // A field holding a number and more: columns shifted by a coordinate too
  // wide for its eight (as "18996.635"), or a typing slip.
  const auto withX = [](const char* field) {
    std::string line = PDBAtomLine("ATOM", 1, " CA", "GLY", 'B', 1, "C");
    return line.replace(30, 8, field) + "\n";
  };
  const std::string whole = PDBAtomLine("ATOM", 1, " CA", "GLY", 'B', 1, "C");
  std::string noise;
  for (uint32_t seed = 3, i = 0; i < 900; ++i) noise += static_cast<char>((seed = seed * 1103515245u + 12345u) >> 23);
  const struct {
    const char* name;
    std::string text;
    const char* shown;
  } cases[] = {
      {"a record of six characters", "HEADER\nATOM  \n", "ATOM record is malformed on line 2."},
      {"a record cut before its coordinates", whole.substr(0, 26) + "\n", "ATOM record is malformed on line 1."},
      {"a record cut inside z", whole.substr(0, 53) + "\n", "ATOM record is malformed on line 1."},
      {"a coordinate that is no number", "HEADER\n" + badLine + "\n", "HETATM record is malformed on line 2."},
      {"a coordinate run into the next", withX("5  30.00"), "ATOM record is malformed on line 1."},
      {"a coordinate with two points", withX("   1.2.3"), "ATOM record is malformed on line 1."},
      {"a coordinate with letters after it", withX("  12.5ab"), "ATOM record is malformed on line 1."},
      {"an empty file", "", "File size is 0."},
      {"records without atoms", "HEADER    TEST\nREMARK   1\nEND\n", "No atoms in "},
      {"random bytes", noise, "NUL byte (binary data) on line "},
      {"a block of zeros over records", whole + "\n" + std::string(80, '\0') + "\n" + whole + "\n",
       "NUL byte (binary data) on line 2."},
      {"a NUL byte inside a record", whole.substr(0, 60) + std::string(1, '\0') + whole.substr(61) + "\n",
       "NUL byte (binary data) on line 1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::MessageBoxRecorder boxes;
    PDBTextLoader failing(molecules_testing::ResourceDictionary());
    const std::string path = folder.WriteFile("bad.pdb", c.text).string();
    EXPECT_EQ(failing.Load(path), nullptr);
    const std::vector<testing_support::RecordedBox> shown = boxes.Boxes();
    EXPECT_EQ(shown.size(), 1u);
    if (shown.empty()) continue;
    EXPECT_NE(shown[0].text.find(c.shown), std::string::npos) << shown[0].text;
  }

  // A file that cannot be read says so, not that it is empty.
  boost::filesystem::create_directory(folder / "folder.pdb");
  for (const std::string name : {"folder.pdb", "missing.pdb"}) {
    SCOPED_TRACE(name);
    testing_support::MessageBoxRecorder boxes;
    PDBTextLoader failing(molecules_testing::ResourceDictionary());
    const std::string path = (folder / name).string();
    EXPECT_EQ(failing.Load(path), nullptr);
    const std::vector<testing_support::RecordedBox> shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text.rfind("Error parsing \"" + path + "\".\nThe file cannot be read: ", 0), 0u)
        << shown[0].text;
  }

  PDBTextLoader cancelled(molecules_testing::ResourceDictionary());
  cancelled.Cancel();
  EXPECT_EQ(cancelled.Load(molecules_testing::PymolFile("3al1.pdb")), nullptr);
}

// A CONECT serial names the first atom of that serial in chain order,
// whichever was read first, and only atoms read before the record; a pair
// given again, either way round, is one bond.
TEST(PDBTextLoader, ConnectionsNameTheFirstAtomOfASerialInChainOrder) {
  testing_support::TempFolder folder;
  // Chains A, B, then A again in a second model that repeats the serials.
  const std::string text = "CONECT    1    2\n" + PDBAtomLine("ATOM", 1, " N", "GLY", 'A', 1, "N") + "\n" +
                           PDBAtomLine("ATOM", 2, " CA", "GLY", 'B', 1, "C") + "\n" + "MODEL        2\n" +
                           PDBAtomLine("ATOM", 2, " C", "GLY", 'A', 1, "C") + "\n" +
                           PDBAtomLine("ATOM", 1, " O", "GLY", 'B', 1, "O") + "\n" +
                           "CONECT    1    2    2\nCONECT    2    1    1    7\nCONECT    2    2\n";
  PDBTextLoader loader(molecules_testing::ResourceDictionary());
  const PDBStructure* structure = loader.Load(folder.WriteFile("models.pdb", text).string());
  ASSERT_NE(structure, nullptr);
  ASSERT_EQ(structure->bonds.size(), 2u);
  // Serial 2 is chain A's second atom, not chain B's atom read before it.
  EXPECT_EQ(structure->bonds[0].first.name, (std::array<char, 4>{' ', 'N', ' ', ' '}));
  EXPECT_EQ(structure->bonds[0].second.name, (std::array<char, 4>{' ', 'C', ' ', ' '}));
  EXPECT_EQ(structure->bonds[0].second.chainId[0], 'A');
  EXPECT_EQ(structure->bonds[1].first.serial, 2);
  EXPECT_EQ(structure->bonds[1].second.serial, 2);
}

// A structure of as many atoms as its serial columns hold, each CONECT
// record naming both neighbours as writers do: its bonds come in seconds,
// not the minutes a search of every atom and bond per record took.
TEST(PDBTextLoader, ConnectionsOfTheLargestStructureReadInLinearTime) {
  constexpr int kAtoms = 99999;
  std::string text;
  text.reserve(kAtoms * 100);
  for (int serial = 1; serial <= kAtoms; ++serial) {
    text += PDBAtomLine("HETATM", serial, " C1", "LIG", 'A', serial / 20, "C") + "\n";
  }
  char record[32];
  for (int serial = 1; serial <= kAtoms; ++serial) {
    std::snprintf(record, sizeof record, "CONECT%5d%5d%5d\n", serial, serial > 1 ? serial - 1 : kAtoms,
                  serial < kAtoms ? serial + 1 : 1);
    text += record;
  }
  PDBTextLoader loader(molecules_testing::ResourceDictionary());
  const PDBStructure* structure =
      molecules_testing::LoadTextWithin(loader, "chain.pdb", text, std::chrono::seconds(30));
  ASSERT_NE(structure, nullptr);
  // A ring: one bond per atom.
  ASSERT_EQ(structure->bonds.size(), static_cast<size_t>(kAtoms));
  EXPECT_EQ(structure->bonds.back().first.serial, kAtoms - 1);
  EXPECT_EQ(structure->bonds.back().second.serial, kAtoms);
}

TEST(PDBTextLoader, RecordsOfBiopythonFilesDecodeToBiopythonsAtoms) {
  testing_support::TempFolder folder;
  const std::string path = (folder / "built.pdb").string();
  const std::vector<molecules_testing::PeerAtom> peer = molecules_testing::PeerAtoms("biopython " + path);
  PDBTextLoader loader(molecules_testing::ResourceDictionary());
  const PDBStructure* parsed = loader.Load(path);
  ASSERT_NE(parsed, nullptr);
  NQ::FileHandle record(new NQ::MemoryFileAppenable());
  WriteStructureRecord(record, *parsed);
  record.Seek(0);
  PDBStructure decoded;
  ReadStructureRecord(record, decoded);
  EXPECT_EQ(decoded.chains.size(), 2u);
  molecules_testing::ExpectAtomsMatch(molecules_testing::AtomsBySerial(decoded), peer);
}

}  // namespace
