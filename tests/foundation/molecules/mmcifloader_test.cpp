#include "foundation/molecules/mmcifloader.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "foundation/molecules/pdbtextloader.h"
#include "moleculestestutil.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {


class MMCIFLoaderTest : public testing::Test {
 protected:
  // gemmi's mmCIF of a pymol-data structure in one of structurepeer.py's
  // styles, made once per suite.
  static std::string Written(const std::string& name, const std::string& style) {
    const std::string path = (s_folder->Path() / (name + "-" + style + ".cif")).string();
    if (!boost::filesystem::exists(path)) {
      molecules_testing::PeerLines("mmcif " + molecules_testing::PymolFile(name + ".pdb") + " " + path + " " + style);
    }
    return path;
  }
  static void SetUpTestSuite() { s_folder = new testing_support::TempFolder(); }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }

  // The atoms of the PDB text reading, in file order (gemmi numbers the
  // atoms of its mmCIF files anew, without the PDB file's TER serials).
  static void ExpectSameAsPDB(const PDBStructure& cif, const std::string& name) {
    PDBTextLoader text(molecules_testing::ResourceDictionary());
    const PDBStructure* pdb = text.Load(molecules_testing::PymolFile(name + ".pdb"));
    ASSERT_NE(pdb, nullptr);
    const std::vector<PDBAtom> expected = molecules_testing::AtomsBySerial(*pdb);
    const std::vector<PDBAtom> read = molecules_testing::AtomsBySerial(cif);
    ASSERT_EQ(read.size(), expected.size());
    for (size_t i = 0; i < read.size(); ++i) {
      SCOPED_TRACE("serial " + std::to_string(expected[i].serial));
      EXPECT_EQ(molecules_testing::Trimmed(read[i].name.data(), 4),
                molecules_testing::Trimmed(expected[i].name.data(), 4));
      EXPECT_EQ(read[i].residueName, expected[i].residueName);
      EXPECT_EQ(read[i].residueSequence, expected[i].residueSequence);
      EXPECT_EQ(read[i].position, expected[i].position);
      EXPECT_EQ(read[i].element, expected[i].element);
      if (HasFailure()) return;
    }
  }

  static testing_support::TempFolder* s_folder;
};

testing_support::TempFolder* MMCIFLoaderTest::s_folder = nullptr;

// gemmi and Biopython leave out author columns that the dictionary makes
// optional; their label twins stand in. A structure written twice as two
// models keeps each model's residues apart (tiny's chain E is a single
// residue in each).
TEST_F(MMCIFLoaderTest, GemmiAndBiopythonFilesReadAsGemmiReadsThem) {
  std::vector<std::string> paths;
  for (const char* name : {"3al1", "1tii", "il2", "pept", "tiny"}) {
    paths.push_back(Written(name, "gemmi"));
    const std::string biopython = (s_folder->Path() / (std::string(name) + "-biopython.cif")).string();
    molecules_testing::PeerLines("biopython-mmcif " + molecules_testing::PymolFile(std::string(name) + ".pdb") + " " +
                                 biopython);
    paths.push_back(biopython);
  }
  const std::string twoModels = (s_folder->Path() / "tiny-two-models.cif").string();
  molecules_testing::PeerLines("two-models " + molecules_testing::PymolFile("tiny.pdb") + " " + twoModels);
  paths.push_back(twoModels);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    testing_support::MessageBoxRecorder boxes;
    MMCIFLoader loader(molecules_testing::ResourceDictionary());
    const PDBStructure* structure = loader.Load(path);
    ASSERT_NE(structure, nullptr) << (boxes.Boxes().empty() ? "" : boxes.Boxes()[0].text);
    molecules_testing::ExpectGemmisSummary(*structure, path);
  }
}

// Biopython writes the PDB file's blank chain as the asym id "." (gemmi
// as ''): it is that blank chain, not a chain named ".".
TEST_F(MMCIFLoaderTest, ANullAsymIdIsTheBlankChain) {
  for (const char* name : {"il2", "3al1"}) {
    SCOPED_TRACE(name);
    const std::string path = (s_folder->Path() / (std::string(name) + "-blank-chain.cif")).string();
    molecules_testing::PeerLines("biopython-mmcif " + molecules_testing::PymolFile(std::string(name) + ".pdb") + " " +
                                 path);
    MMCIFLoader cif(molecules_testing::ResourceDictionary());
    PDBTextLoader text(molecules_testing::ResourceDictionary());
    const PDBStructure* read = cif.Load(path);
    const PDBStructure* expected = text.Load(molecules_testing::PymolFile(std::string(name) + ".pdb"));
    ASSERT_NE(read, nullptr);
    ASSERT_NE(expected, nullptr);
    std::vector<std::array<char, 2>> readIds;
    std::vector<std::array<char, 2>> expectedIds;
    for (const PDBChain& chain : read->chains) readIds.push_back(chain.id);
    for (const PDBChain& chain : expected->chains) expectedIds.push_back(chain.id);
    EXPECT_EQ(readIds, expectedIds);
  }
}

TEST_F(MMCIFLoaderTest, EveryLayoutReadsLikeThePDBText) {
  const struct {
    const char* name;
    const char* style;
    size_t bonds;
  } cases[] = {{"1tii", "plain", 6},   {"3al1", "plain", 2},    {"3al1", "aligned", 2},
               {"1tii", "aligned", 6}, {"3al1", "aligned4", 2}, {"3al1", "pdbx", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.style);
    MMCIFLoader loader(molecules_testing::ResourceDictionary());
    const PDBStructure* structure = loader.Load(Written(c.name, c.style));
    ASSERT_NE(structure, nullptr);
    EXPECT_EQ(structure->bonds.size(), c.bonds);
    EXPECT_GT(loader.GetProgress(), 50);
    ExpectSameAsPDB(*structure, c.name);
  }
}

// A structure of 200,000 atoms in one chain with 40,000 connections, as
// large complexes list their hydrogen bonds: each connection names the
// first atom of its chain, residue and name, and they come in seconds, not
// the minute a search of every atom for each took.
TEST_F(MMCIFLoaderTest, ManyConnectionsOfALargeStructureResolveInLinearTime) {
  constexpr int kAtoms = 200000;
  constexpr int kConnections = 40000;
  constexpr int kResidues = kAtoms / 4;
  std::string text =
      "data_t\nloop_\n_struct_conn.ptnr1_label_atom_id\n_struct_conn.ptnr1_auth_seq_id\n"
      "_struct_conn.ptnr1_auth_asym_id\n_struct_conn.ptnr2_label_atom_id\n_struct_conn.ptnr2_auth_seq_id\n"
      "_struct_conn.ptnr2_auth_asym_id\n";
  char row[96];
  for (int k = 0; k < kConnections; ++k) {
    const int a = (k * 37) % kResidues;
    const int b = (a + 7) % kResidues;
    std::snprintf(row, sizeof row, "N%d %d A N%d %d A\n", a % 4, a, b % 4, b);
    text += row;
  }
  text += "loop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n_atom_site.label_comp_id\n"
          "_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
          "_atom_site.Cartn_z\n";
  // Every residue holds N0 to N3; those of the first thousand residues come
  // again after the others, under serials the connections must not name.
  for (int i = 0; i < kAtoms + 4000; ++i) {
    std::snprintf(row, sizeof row, "%d N N%d LIG %d A %d 0 0\n", i + 1, i % 4, (i % kAtoms) / 4, i);
    text += row;
  }
  MMCIFLoader loader(molecules_testing::ResourceDictionary());
  const PDBStructure* structure = molecules_testing::LoadTextWithin(loader, "conn.cif", text, std::chrono::seconds(30));
  ASSERT_NE(structure, nullptr);
  ASSERT_EQ(structure->bonds.size(), static_cast<size_t>(kConnections));
  for (const int k : {0, 1, kConnections - 1}) {
    const int a = (k * 37) % kResidues;
    EXPECT_EQ(structure->bonds[k].first.serial, 4 * a + a % 4 + 1);
    EXPECT_EQ(structure->bonds[k].second.serial, 4 * ((a + 7) % kResidues) + (a + 7) % kResidues % 4 + 1);
  }
}

TEST_F(MMCIFLoaderTest, HandWrittenRowsAndOverflow) {
  const std::string header =
      "data_t\nloop_\n_struct_conn.ptnr1_label_atom_id\n_struct_conn.ptnr1_auth_seq_id\n"
      "_struct_conn.ptnr1_label_asym_id\n_struct_conn.ptnr2_label_atom_id\n"
      "_struct_conn.ptnr2_auth_seq_id\n_struct_conn.ptnr2_label_asym_id\n"
      "SG 1 ABC SG 2 ABD\nSG 1 ABC NZ 9 ABD\n"
      "loop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
      "_atom_site.auth_comp_id\n_atom_site.auth_seq_id\n_atom_site.label_asym_id\n"
      "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n";
  testing_support::TempFolder folder;
  MMCIFLoader loader(molecules_testing::ResourceDictionary());
  const PDBStructure* structure = loader.Load(
      folder
          .WriteFile("t.cif", header +
                                  "1 S SG CYS 1 ABC 1.5(2) -0.5 +1\n"
                                  "2 Zn SG CYS 2 ABD -2.25e-1 0 3\n"
                                  "3 C CDELTA1 LONGNAME 3 ABC 0 0 0\n")
          .string());
  ASSERT_NE(structure, nullptr);
  // ABC and ABD stay two chains, each with a two-character id of its own.
  ASSERT_EQ(structure->chains.size(), 2u);
  EXPECT_NE(structure->chains[0].id, structure->chains[1].id);
  std::vector<PDBAtom> atoms = molecules_testing::AtomsBySerial(*structure);
  ASSERT_EQ(atoms.size(), 3u);
  // A standard uncertainty in brackets and a sign of either kind are parts
  // of a CIF number.
  EXPECT_EQ(atoms[0].position, (std::array<float, 3>{1.5f, -0.5f, 1.0f}));
  EXPECT_EQ(atoms[1].element.symbol, (std::array<char, 2>{'Z', 'N'}));
  EXPECT_EQ(atoms[0].element.symbol, (std::array<char, 2>{'S', ' '}));
  EXPECT_EQ(atoms[2].name, (std::array<char, 4>{'C', 'D', 'E', 'L'}));
  EXPECT_EQ(atoms[2].residueName, (std::array<char, 4>{'L', 'O', 'N', 'G'}));
  ASSERT_EQ(structure->bonds.size(), 1u);
  EXPECT_EQ(structure->bonds[0].second.serial, 2);

  {
    testing_support::MessageBoxRecorder boxes;
    MMCIFLoader empty(molecules_testing::ResourceDictionary());
    const std::string path = folder.WriteFile("none.cif", "data_none\n_entry.id none\n").string();
    EXPECT_EQ(empty.Load(path), nullptr);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("No atoms in " + path), std::string::npos) << boxes.Boxes()[0].text;
  }
  testing_support::MessageBoxRecorder boxes;
  MMCIFLoader overflow(molecules_testing::ResourceDictionary());
  EXPECT_EQ(overflow.Load(folder.WriteFile("o.cif", header + "1234567890123456789 C C ALA 1 A 0 0 0\n")
                              .string()),
            nullptr);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("number out of range near line 21.\n"), std::string::npos)
      << boxes.Boxes()[0].text;
}

// A residue starts where the number, the insertion code (gemmi's
// pdbx_PDB_ins_code, "?" for none) or the name changes: as gemmi reads
// them, each residue with the bond of its own N and CA when the residue
// bond table knows it.
TEST_F(MMCIFLoaderTest, ResiduesStartWhereNumberInsertionCodeOrNameChange) {
  const struct {
    const char* label;
    std::vector<const char*> residues;  // name, number, insertion code
    std::vector<std::pair<int64_t, size_t>> read;  // sequence, bonds
  } cases[] = {
      {"insertion codes", {"GLY 52 ?", "GLY 52 A", "GLY 52 B", "GLY 53 ?"}, {{52, 1}, {52, 1}, {52, 1}, {53, 1}}},
      {"a ligand numbered as a residue", {"GLY 9 ?", "UNL 9 ?"}, {{9, 1}, {9, 0}}},
  };
  testing_support::TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string text =
        "data_t\nloop_\n_atom_site.id\n_atom_site.label_comp_id\n_atom_site.auth_seq_id\n"
        "_atom_site.pdbx_PDB_ins_code\n_atom_site.type_symbol\n_atom_site.label_atom_id\n_atom_site.Cartn_x\n"
        "_atom_site.label_asym_id\n_atom_site.label_alt_id\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
        "_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n";
    int serial = 0;
    for (const char* residue : c.residues) {
      for (const char* atom : {"N N 0", "C CA 1.45"}) {
        char row[96];
        std::snprintf(row, sizeof row, "%d %s %s A . 0 0 1 20\n", ++serial, residue, atom);
        text += row;
      }
    }
    MMCIFLoader loader(molecules_testing::ResourceDictionary());
    molecules_testing::ExpectOneChainOfResidues(loader, folder.WriteFile("residues.cif", text).string(), c.read);
  }
}

// Ligands and waters often follow all chains and name their chain again
// (A, B, then A): every residue gets the bonds of its residue table entry
// once, the one left when the chain changed too.
TEST_F(MMCIFLoaderTest, EachResidueGetsItsBondsOnceWhereChainsInterleave) {
  std::string text =
      "data_t\nloop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
      "_atom_site.label_comp_id\n_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n"
      "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n";
  int serial = 0;
  for (const char* residue : {"1 A", "1 B", "2 A", "2 B", "3 A"}) {
    for (const char* atom : {"N N", "C CA"}) {
      char row[64];
      std::snprintf(row, sizeof row, "%d %s GLY %s 0 0 0\n", ++serial, atom, residue);
      text += row;
    }
  }
  testing_support::TempFolder folder;
  MMCIFLoader loader(molecules_testing::ResourceDictionary());
  const PDBStructure* structure = loader.Load(folder.WriteFile("interleaved.cif", text).string());
  ASSERT_NE(structure, nullptr);
  EXPECT_EQ(molecules_testing::ResidueBondLabels(*structure),
            (std::vector<std::string>{"A1 1", "A2 1", "A3 1", "B1 1", "B2 1"}));
}

// Alternate locations (label_alt_id, "." for none): each conformer's atoms
// are bonded among themselves and to the atoms without a location, never
// to the other conformer's.
TEST_F(MMCIFLoaderTest, AlternateLocationsAreBondedWithinTheirConformer) {
  const std::string text =
      "data_t\nloop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
      "_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n"
      "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
      "1 N N . GLY 1 A 0 0 0\n2 C CA A GLY 1 A 1 0 0\n3 C CA B GLY 1 A 1 1 0\n4 C C . GLY 1 A 2 0 0\n";
  testing_support::TempFolder folder;
  MMCIFLoader loader(molecules_testing::ResourceDictionary());
  const PDBStructure* structure = loader.Load(folder.WriteFile("conformers.cif", text).string());
  ASSERT_NE(structure, nullptr);
  ASSERT_EQ(structure->chains.size(), 1u);
  ASSERT_EQ(structure->chains[0].residues.size(), 1u);
  std::set<std::pair<int64_t, int64_t>> bonds;
  for (const PDBBond& bond : structure->chains[0].residues[0].bonds) {
    bonds.emplace(std::min(bond.first.serial, bond.second.serial), std::max(bond.first.serial, bond.second.serial));
  }
  EXPECT_EQ(bonds, (std::set<std::pair<int64_t, int64_t>>{{1, 2}, {1, 3}, {2, 4}, {3, 4}}));
}

// Editors on some systems begin a text file with a UTF-8 byte-order mark:
// the data block after it reads as any other.
TEST_F(MMCIFLoaderTest, AByteOrderMarkIsNoPartOfTheFirstDataBlock) {
  const std::string text =
      "\xEF\xBB\xBF" "data_t\nloop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
      "_atom_site.label_comp_id\n_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n_atom_site.Cartn_x\n"
      "_atom_site.Cartn_y\n_atom_site.Cartn_z\n1 N N GLY 1 A 0 0 0\n2 C CA GLY 1 A 1.45 0 0\n";
  testing_support::TempFolder folder;
  testing_support::MessageBoxRecorder boxes;
  MMCIFLoader loader(molecules_testing::ResourceDictionary());
  const PDBStructure* structure = loader.Load(folder.WriteFile("marked.cif", text).string());
  ASSERT_NE(structure, nullptr) << (boxes.Boxes().empty() ? "" : boxes.Boxes()[0].text);
  EXPECT_EQ(structure->CountChainAtoms(), 2u);
}

// Damaged files are refused, each with one notification naming the file
// and what is wrong where, never read in part.
TEST_F(MMCIFLoaderTest, DamagedFilesAreRefusedWithTheirCause) {
  const std::string loop =
      "data_t\nloop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
      "_atom_site.label_comp_id\n_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n"
      "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n";
  const std::string first = "1 N N GLY 1 A 1.0 2.0 3.0\n";
  const std::string last = "2 C CA GLY 1 A 1.5 2.0 3.0\n";
  const struct {
    const char* name;
    std::string text;
    const char* shown;
  } cases[] = {
      {"a NUL byte between rows", loop + first + std::string(1, '\0') + last, "NUL byte (binary data) near line 13"},
      {"a block of zeros over rows", loop + first + std::string(64, '\0'), "NUL byte (binary data) near line 13"},
      {"a NUL byte inside a value", loop + "1 N N GLY 1 A 1.0 2.0 3" + std::string(1, '\0') + "\n" + last,
       "NUL byte (binary data) near line 12"},
      {"a word for x", loop + "1 N N GLY 1 A abc 2.0 3.0\n" + last, "Cartn_x \"abc\" is not a number near line 12"},
      {"an unknown y", loop + first + "2 C CA GLY 1 A 1.5 ? 3.0\n", "Cartn_y \"?\" is not a number near line 13"},
      {"an inapplicable z", loop + "1 N N GLY 1 A 1 2 .\n" + last, "Cartn_z \".\" is not a number near line 12"},
      {"a number with text after it", loop + "1 N N GLY 1 A 1.5x 2 3\n", "Cartn_x \"1.5x\" is not a number"},
      {"a quoted word", loop + "1 N N GLY 1 A 1 2 'a b'\n", "Cartn_z \"a b\" is not a number"},
      {"a file cut in a table after the atoms",
       loop + first + last + "loop_\n_atom_site_anisotrop.id\n_atom_site_anisotrop.U11\n1 0.1\n2",
       "not enough data values, found End of input near line 18"},
      // Two structures in one file would mix their chains.
      {"two data blocks with atoms", loop + first + "data_u\n" + loop.substr(7) + last,
       "a second atom_site table (one structure per file) near line 24"},
      {"a coordinate beyond the float range", loop + "1 N N GLY 1 A 1 2e39 3\n",
       "Cartn_y \"2e39\" is not a number"},
      // A row short of two values and the next one two too long: the count
      // comes out right, the columns do not.
      {"rows out of step", loop + "1 N N GLY 1 A 1.0\n2 C CA GLY 1 A 1.5 2.0 3.0 4.0 5.0\n",
       "Cartn_z \"C\" is not a number near line 13"},
  };
  testing_support::TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::MessageBoxRecorder boxes;
    MMCIFLoader loader(molecules_testing::ResourceDictionary());
    const std::string path = folder.WriteFile("damaged.cif", c.text).string();
    EXPECT_EQ(loader.Load(path), nullptr);
    const std::vector<testing_support::RecordedBox> shown = boxes.Boxes();
    EXPECT_EQ(shown.size(), 1u);
    if (shown.empty()) continue;
    EXPECT_EQ(shown[0].text.rfind("Error parsing \"" + path + "\".\n", 0), 0u) << shown[0].text;
    EXPECT_NE(shown[0].text.find(c.shown), std::string::npos) << shown[0].text;
  }
}


}  // namespace
