// A project's structures without a display: loading from the project
// database or the download's cache, the settings that large structures
// switch off, the colours and label text, and the geometry and pick points
// of one background pass through hovering, picking and interaction
// switched off and on. Pymol-data's 3al1 (679 atoms, 50 residues) stands
// in for a downloaded structure.
#include "foundation/molecules/manager/pdbmanager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/molecules/pdbelementtable.h"
#include "foundation/molecules/pdbtextloader.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactivepoint.h"
#include "interactiveobject/objectscene.h"
#include "foundation/molecules/moleculestestutil.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqrecords/structurerecord.h"
#include "projectfileio/dbaccessor.h"
#include "support/dataarchive.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/scopedmount.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace {

constexpr size_t kProteinAtoms = 679;
constexpr size_t kSmallLimit = 1000;

const PDBStructure& Protein() {
  static const PDBStructure protein = [] {
    PDBTextLoader loader(molecules_testing::ResourceDictionary());
    return *loader.Load(molecules_testing::PymolFile("3al1.pdb"));
  }();
  return protein;
}

size_t ResidueBondCount(const PDBStructure& structure) {
  size_t count = 0;
  for (const PDBChain& chain : structure.chains) {
    for (const PDBResidue& residue : chain.residues) count += residue.bonds.size();
  }
  return count;
}

PDBAtom AtomOf(char chain, char first, char second) {
  static const PDBElementTable table;
  PDBAtom atom;
  atom.chainId = {chain, ' '};
  atom.element = table.Find(first, second);
  return atom;
}

class PDBManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    ConfigManager::SetBoolVariable("enablePDBInteraction", true);
    ConfigManager::SetBoolVariable("pdbChainColoring", false);
    db_ = ProjectIO::DBAccessor::Create(folder_ / "p.vqg");
  }

  void List(const std::string& name) { db_.PutExperimentValue("pdb::" + name, glm::mat4(1.0f)); }
  void Embed(const std::string& name, const PDBStructure& structure) {
    List(name);
    db_.PutExperimentRecord("embeddedPDBs::" + name, structure);
  }
  static void Cache(const std::string& name, const PDBStructure& structure) {
    WriteStructureRecord(NQ::FileSystem::OpenFile(name + ".bin", NQ::IFile::FILE_WRITE, NQ::Location::ProgramData),
                         structure);
  }
  std::unique_ptr<PDBManager> Manager() { return std::make_unique<PDBManager>(&core_, mutex_); }
  size_t PickPoints() const { return core_.GetObjectScene()->GetObjectCount(PDBManager::kSceneName); }
  std::string SavedSettings() const {
    std::ifstream file((folders_.LocalAppData() / "config.xml").string());
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  std::unique_ptr<testing_support::ScopedMount> archive_ = testing_support::MountTestDataArchive();
  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  Core core_{glm::ivec2(96, 96), true, false};
  std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
  testing_support::TempFolder folder_;
  ProjectIO::DBAccessor db_;
};

// A project whose structure stands placed: the mesh set's transform scales
// by three, the project by two (e = 6), and the project sits off the origin.
class PDBManagerPassTest : public PDBManagerTest {
 protected:
  void SetUp() override {
    PDBManagerTest::SetUp();
    Embed("3AL1", Protein());
    manager_ = Manager();
    manager_->InjectDB(db_);
    placement_.mesh = glm::scale(glm::mat4(1.0f), glm::vec3(3.0f));
    placement_.model = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)) * glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    placement_.scale = 2.0f;
  }
  void Pass() {
    renderer_.Clear(false);
    manager_->Update(renderer_, placement_);
  }
  const PDBStructure& Held() const { return *manager_->GetStructure(0); }
  const PDBResidue& Residue(size_t index) const { return Held().chains[0].residues[index]; }
  size_t Spheres() const { return renderer_.GetIndices(GeometryRenderer::LitSpheres).size(); }
  size_t Tubes() const { return renderer_.GetIndices(GeometryRenderer::LitCylinders).size() / 2; }

  std::unique_ptr<PDBManager> manager_;
  PDBManager::Placement placement_;
  GeometryRenderer renderer_{0};
};

TEST_F(PDBManagerTest, StructuresComeFromTheDatabaseOrTheCacheAndUnreadableOnesAreLeftOut) {
  Embed("3AL1", Protein());
  // Named with a colon: the cache file of the last part is read.
  List("x:CACHED");
  Cache("CACHED", Protein());
  // Neither embedded nor cached: held, empty.
  List("NONE");
  // A damaged record is left out; the others still load.
  List("BROKEN");
  db_.Put("default::embeddedPDBs::BROKEN", std::string("\x01\x00", 2));
  // A name that would leave the program-data folder reads no file.
  List("..");
  testing_support::LogCapture log;
  auto manager = Manager();
  manager->InjectDB(db_);

  ASSERT_EQ(manager->GetStructureCount(), 4u);
  EXPECT_TRUE(manager->HasPDBs());
  std::vector<std::string> names;
  for (size_t i = 0; i < 4; ++i) names.push_back(manager->GetStructure(i)->name);
  // In key order, each named by its key's last part.
  EXPECT_EQ(names, (std::vector<std::string>{"..", "3AL1", "NONE", "CACHED"}));
  EXPECT_TRUE(manager->GetStructure(0)->chains.empty());
  EXPECT_EQ(manager->GetStructure(1)->CountChainAtoms(), kProteinAtoms);
  EXPECT_TRUE(manager->GetStructure(2)->chains.empty());
  EXPECT_EQ(manager->GetStructure(3)->CountChainAtoms(), kProteinAtoms);
  EXPECT_TRUE(log.Contains("Deserializing CACHED. File size is "));
  EXPECT_FALSE(log.Contains("Deserializing 3AL1"));
  EXPECT_TRUE(log.Contains("The structure BROKEN is left out"));
  // Every residue atom of both proteins is pickable.
  EXPECT_EQ(PickPoints(), 2 * kProteinAtoms);

  // Opening again keeps one copy of each.
  manager->InjectDB(db_);
  EXPECT_EQ(manager->GetStructureCount(), 4u);
  EXPECT_EQ(PickPoints(), 2 * kProteinAtoms);
  // A manager that goes takes its own points along and leaves the others'.
  auto other = Manager();
  other->InjectDB(db_);
  ASSERT_EQ(PickPoints(), 4 * kProteinAtoms);
  manager.reset();
  EXPECT_EQ(PickPoints(), 2 * kProteinAtoms);
}

// Above the limit interaction goes off, saved, and bonds far from the
// viewer are left out. A limit of a thousand stands for the million: the
// same rule at a thousandth of the test's time.
TEST_F(PDBManagerTest, MoreThanAMillionAtomsAtOnceSwitchInteractionOffAndSkipFarBonds) {
  int changes = 0;
  ConfigManager::SetVariableChangedCallback([&] { ++changes; });
  {
    PDBStructure big;
    big.chains.resize(1);
    big.chains[0].atoms.resize(kSmallLimit);
    Cache("BIG", big);
  }
  List("BIG");
  auto manager = std::make_unique<PDBManager>(&core_, mutex_, kSmallLimit);
  manager->InjectDB(db_);
  PDBBond bond;
  bond.first.position = {10.0f, 0.0f, 0.0f};
  const float limit = 5.0f;
  GeometryRenderer renderer(0);
  manager->DrawBond(bond, renderer, glm::mat4(1.0f), 0.1f, limit, glm::vec3(5.0f, 0.0f, 0.0f));
  EXPECT_EQ(renderer.GetIndices(GeometryRenderer::LitCylinders).size(), 2u);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(manager->GetLargeStructures());
  EXPECT_TRUE(ConfigManager::GetBoolVariable("enablePDBInteraction"));

  PDBStructure one;
  one.chains.resize(1);
  one.chains[0].atoms.resize(1);
  Embed("ONE", one);
  manager->InjectDB(db_);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(manager->GetLargeStructures());
  EXPECT_FALSE(ConfigManager::GetBoolVariable("enablePDBInteraction"));
  EXPECT_NE(SavedSettings().find("name=\"enablePDBInteraction\" value=\"False\""), std::string::npos);

  // The first atom exactly at the limit is left out; just inside, drawn,
  // from the second atom to the first.
  renderer.Clear(false);
  manager->DrawBond(bond, renderer, glm::mat4(1.0f), 0.1f, limit, glm::vec3(5.0f, 0.0f, 0.0f));
  EXPECT_TRUE(renderer.GetVertices().empty());
  manager->DrawBond(bond, renderer, glm::mat4(1.0f), 0.1f, limit, glm::vec3(5.001f, 0.0f, 0.0f));
  ASSERT_EQ(renderer.GetVertices().size(), 2u);
  EXPECT_EQ(renderer.GetVertices()[0].position, glm::vec3(0.0f));
  EXPECT_EQ(renderer.GetVertices()[1].position, glm::vec3(10.0f, 0.0f, 0.0f));
}

TEST_F(PDBManagerTest, AtomsTakeTheirElementsOrTheirChainsColourAndReadTheirLabel) {
  auto manager = Manager();
  EXPECT_EQ(manager->GetAtomColor(AtomOf('A', 'O', ' ')), glm::ivec3(255, 13, 13));
  EXPECT_EQ(manager->GetAtomColor(AtomOf('A', 'X', 'X')), glm::ivec3(0, 204, 0));
  ConfigManager::SetBoolVariable("pdbChainColoring", true);
  auto chains = Manager();
  for (char element : {'O', 'C', 'N'}) {
    EXPECT_EQ(chains->GetAtomColor(AtomOf('A', element, ' ')), glm::ivec3(220, 2, 213));
    EXPECT_EQ(chains->GetAtomColor(AtomOf('B', element, ' ')), glm::ivec3(9, 183, 132));
    EXPECT_EQ(chains->GetAtomColor(AtomOf('C', element, ' ')), glm::ivec3(151, 108, 51));
  }
  // The setting is followed at every pass.
  ConfigManager::SetBoolVariable("pdbChainColoring", false);
  GeometryRenderer renderer(0);
  chains->Update(renderer, PDBManager::Placement());
  EXPECT_EQ(chains->GetAtomColor(AtomOf('A', 'O', ' ')), glm::ivec3(255, 13, 13));

  PDBAtom alpha = AtomOf('D', 'C', ' ');
  alpha.name = {' ', 'C', 'A', ' '};
  alpha.residueName = {'G', 'L', 'Y', ' '};
  alpha.serial = 2;
  alpha.residueSequence = 1;
  EXPECT_EQ(PDBManager::GetAtomInfoText(alpha), "Atom:  CA \nSerial: 2\nResidue: GLY \nSequence: 1\nChain: D ");
}

TEST_F(PDBManagerPassTest, ANormalPassDrawsEveryAtomAndBondAndPlacesThePickPoints) {
  Pass();
  const size_t tubes = ResidueBondCount(Protein()) + Protein().bonds.size();
  ASSERT_GT(Protein().bonds.size(), 0u);
  EXPECT_EQ(Tubes(), tubes);
  EXPECT_EQ(Spheres(), kProteinAtoms + 2 * tubes);
  EXPECT_EQ(PickPoints(), kProteinAtoms);
  const PDBAtom& atom = Residue(3).atoms[1];
  EXPECT_FLOAT_EQ(atom.pickPoint->GetRadius(), atom.element.radius * 4.0f * 6.0f * 0.3f);
  const glm::vec3 expected(placement_.model * placement_.mesh *
                           glm::vec4(atom.position[0], atom.position[1], atom.position[2], 1.0f));
  EXPECT_NEAR(glm::distance(atom.pickPoint->GetPosition(), expected), 0.0f, 1e-3f);
  // The first chain's atoms follow its residues' bonds: their sizes are
  // e x radius x 0.3.
  size_t firstChainBonds = 0;
  for (const PDBResidue& residue : Protein().chains[0].residues) firstChainBonds += residue.bonds.size();
  const GeometryVertex& first = renderer_.GetVertices()[2 * firstChainBonds];
  EXPECT_FLOAT_EQ(first.size, 6.0f * Protein().chains[0].atoms[0].element.radius * 0.3f);
}

TEST_F(PDBManagerPassTest, HoverAndPickHighlightTheResidueUntilReleased) {
  const PDBResidue& residue = Residue(5);
  residue.atoms[0].pickPoint->HoverStart(false);
  EXPECT_EQ(Held().infoText, PDBManager::GetAtomInfoText(residue.atoms[0]));
  Pass();
  EXPECT_EQ(Tubes(), residue.bonds.size());
  EXPECT_EQ(Spheres(), residue.atoms.size() + kProteinAtoms + 2 * residue.bonds.size());
  const std::vector<GeometryVertex>& vertices = renderer_.GetVertices();
  const GeometryVertex& big = vertices[2 * residue.bonds.size()];
  EXPECT_FLOAT_EQ(big.size, 6.0f * residue.atoms[0].element.radius * 0.3f * 1.5f);
  const GeometryVertex& grey = vertices.back();
  EXPECT_FLOAT_EQ(grey.size, 6.0f * Protein().chains.back().atoms.back().element.radius * 0.3f * 0.25f);
  EXPECT_EQ(grey.color, (GeometryColor{100, 100, 100, 255}));

  // A pick replaces the hover; hovering during the pick changes nothing.
  residue.atoms[0].pickPoint->HoverEnd(false);
  Residue(7).atoms[2].pickPoint->Release();
  Residue(9).atoms[0].pickPoint->HoverStart(false);
  EXPECT_FALSE(Held().hovered);
  EXPECT_EQ(Held().infoText, PDBManager::GetAtomInfoText(Residue(7).atoms[2]));
  Pass();
  EXPECT_EQ(Tubes(), Residue(7).bonds.size());
  // Released with nothing hovered: normal again.
  Residue(7).atoms[2].pickPoint->Deselect();
  Pass();
  EXPECT_EQ(Tubes(), ResidueBondCount(Protein()) + Protein().bonds.size());
}

TEST_F(PDBManagerPassTest, InteractionSwitchedOffEmptiesTheGroupAndOnAgainClearsTheFlags) {
  Pass();
  Residue(2).atoms[0].pickPoint->Release();
  ConfigManager::SetBoolVariable("enablePDBInteraction", false);
  Pass();
  EXPECT_EQ(PickPoints(), 0u);
  EXPECT_FALSE(manager_->GetInteractionEnabled());
  // The pick is not drawn while interaction is off.
  EXPECT_EQ(Tubes(), ResidueBondCount(Protein()) + Protein().bonds.size());
  ConfigManager::SetBoolVariable("enablePDBInteraction", true);
  Pass();
  EXPECT_EQ(PickPoints(), kProteinAtoms);
  EXPECT_FALSE(Held().picked);
  EXPECT_FALSE(Held().hovered);
}

}  // namespace
