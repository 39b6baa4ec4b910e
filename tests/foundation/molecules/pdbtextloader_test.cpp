#include "foundation/molecules/pdbtextloader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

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

TEST(PDBElementTable, SlotsDecideTheEntry) {
  const PDBElementTable table;
  const PDBElement carbon{{'C', ' '}, 35, 35, 35, 0.85f};
  EXPECT_EQ(table.Find('C', ' '), carbon);
  EXPECT_EQ(table.Find('C', 'V'), carbon);  // shares carbon's slot
  EXPECT_EQ(table.Find('Z', 'N'), (PDBElement{{'Z', 'N'}, 125, 128, 176, 0.9f}));
  const PDBElement fallback{{' ', ' '}, 0, 204, 0, 0.9f};
  for (const char* symbol : {"CL", "SE", "Zn", "\xc3\x9f", "C\xff"}) {
    EXPECT_EQ(table.Find(symbol[0], symbol[1]), fallback) << symbol;
  }
}

TEST(ParsePDBInteger, ReadsRightJustifiedFieldsOnly) {
  const struct {
    const char* field;
    int64_t value;
  } cases[] = {{"   42", 42}, {"  -12", -12}, {"1 2", 2}, {"    ", 0}, {"42  ", 0},
               {"A0000", 0}, {"1-2", 0},     {"", 0},    {"99999", 99999}};
  for (const auto& c : cases) EXPECT_EQ(ParsePDBInteger(c.field), c.value) << '"' << c.field << '"';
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

TEST(PDBTextLoader, ShortLinesChainsAndFailures) {
  testing_support::TempFolder folder;
  // A 6-character record, chain A, a 26-character record of chain B, a
  // name-derived element, chain A again with an element in column 78.
  const std::string text = "ATOM  \n" + PDBAtomLine("ATOM", 1, " N", "GLY", 'A', 1, "N") + "\n" +
                           PDBAtomLine("ATOM", 2, " CA", "GLY", 'B', 1, "C").substr(0, 26) + "\n" +
                           PDBAtomLine("HETATM", 3, "FE", "HEM", 'A', 2, "").substr(0, 60) + "\n" +
                           PDBAtomLine("ATOM", 4, " CA", "ALA", 'A', 1, "K") + "\n" +
                           "CONECT    1    4    4   99\nCONECT    4    1\n";
  PDBTextLoader loader(molecules_testing::ResourceDictionary());
  const PDBStructure* structure = loader.Load(folder.WriteFile("mixed.pdb", text).string());
  ASSERT_NE(structure, nullptr);
  EXPECT_EQ(StructureChainIds(*structure), " AB");
  const PDBChain& a = structure->chains[1];
  ASSERT_EQ(a.atoms.size(), 3u);
  // Returning to chain A continues it; residue 1 is a new residue after 2.
  EXPECT_EQ(a.residues.size(), 3u);
  EXPECT_EQ(a.atoms[1].element.symbol, (std::array<char, 2>{'F', 'E'}));
  EXPECT_EQ(a.atoms[2].element.symbol, (std::array<char, 2>{'K', ' '}));
  EXPECT_EQ(structure->chains[2].atoms[0].position, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(a.atoms[0].position, (std::array<float, 3>{1.5f, -2.25f, 3.0f}));
  EXPECT_EQ(structure->chains[0].atoms[0].serial, 0);
  ASSERT_EQ(structure->bonds.size(), 1u);

  testing_support::MessageBoxRecorder boxes;
  PDBTextLoader failing(molecules_testing::ResourceDictionary());
  std::string badLine = PDBAtomLine("HETATM", 1, " C", "LIG", 'A', 1, "C");
  badLine.replace(30, 8, "     x.0");
  const std::string bad = folder.WriteFile("bad.pdb", "HEADER\n" + badLine + "\n").string();
  EXPECT_EQ(failing.Load(bad), nullptr);
  EXPECT_EQ(failing.Load(folder.WriteFile("empty.pdb", "").string()), nullptr);
  const std::vector<testing_support::RecordedBox> shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Error parsing \"" + bad + "\".\nHETATM record is malformed on line 2.\n");
  EXPECT_NE(shown[1].text.find("File size is 0."), std::string::npos);

  PDBTextLoader cancelled(molecules_testing::ResourceDictionary());
  cancelled.Cancel();
  EXPECT_EQ(cancelled.Load(molecules_testing::PymolFile("3al1.pdb")), nullptr);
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
