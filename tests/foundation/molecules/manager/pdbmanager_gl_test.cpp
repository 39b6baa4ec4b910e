// A project's structures as the frame loop pictures them on llvmpipe:
// pymol-data's 1tii in element and in chain colours, and the label of a
// hovered atom as white text on its billboard.
#include "foundation/molecules/manager/pdbmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/molecules/pdbtextloader.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactivepoint.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projectfileio/dbaccessor.h"
#include "support/dataarchive.h"
#include "support/geometrypicture.h"
#include "support/scopedmount.h"
#include "support/tempfolder.h"

namespace {

constexpr int kStructurePictureSize = 400;

class PDBManagerPictureTest : public testing_support::GeometryPictureTest {
 protected:
  // One Core, one text engine and one parsed structure for the suite.
  static void TearDownTestSuite() {
    delete s_core;
    s_core = nullptr;
    delete s_structure;
    s_structure = nullptr;
    TextEngine::GetInstance().SetShader(nullptr);
    TextEngine::GetInstance().Free();
    GeometryPictureTest::TearDownTestSuite();
  }
  void SetUp() override {
    PreparePicture(kStructurePictureSize, 0.01f);
    m_archive = testing_support::MountTestDataArchive();
    ASSERT_NE(m_archive, nullptr);
    if (!TextEngine::GetInstance().IsInitialised()) Core::LoadFontStyles();
    TextEngine::GetInstance().SetShader(
        NQ::ShaderManager::GetInstance().GetShader("textShader.fs", "textShader.vs", ""));
    renderer_.LoadShaders();
    if (s_core == nullptr) s_core = new Core(glm::ivec2(96, 96), true, false);
    if (s_structure == nullptr) {
      PDBTextLoader loader;
      s_structure = new PDBStructure(*loader.Load("/usr/share/pymol/data/demo/1tii.pdb"));
    }
    ConfigManager::SetBoolVariable("enablePDBInteraction", true);
    ConfigManager::SetBoolVariable("pdbChainColoring", false);
    ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(folder_ / "p.vqg");
    db.PutExperimentValue("pdb::1TII", glm::mat4(1.0f));
    db.PutExperimentRecord("embeddedPDBs::1TII", *s_structure);
    manager_ = std::make_unique<PDBManager>(s_core, mutex_);
    manager_->InjectDB(db);
    ASSERT_EQ(manager_->GetStructureCount(), 1u);
    // The structure's centre half a metre ahead, its extent 0.4 m.
    glm::vec3 low(1e9f), high(-1e9f);
    for (const PDBChain& chain : s_structure->chains) {
      for (const PDBAtom& atom : chain.atoms) {
        const glm::vec3 p(atom.position[0], atom.position[1], atom.position[2]);
        low = glm::min(low, p);
        high = glm::max(high, p);
      }
    }
    const float extent = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    scale_ = 0.4f / extent;
    model_ = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.6f, 0.0f)) *
             glm::scale(glm::mat4(1.0f), glm::vec3(scale_)) *
             glm::translate(glm::mat4(1.0f), -0.5f * (low + high));
  }
  void TearDown() override { manager_.reset(); }

  // Sizes are room lengths: the project's scale, here three times over so
  // that each sphere covers a few pixels.
  void DrawStructure() {
    renderer_.Clear(false);
    PDBManager::Placement placement;
    placement.scale = 3.0f * scale_;
    manager_->Update(renderer_, placement);
    DrawPicture(renderer_, model_);
  }
  glm::vec3 RoomOf(const PDBAtom& atom) const {
    return glm::vec3(model_ * glm::vec4(atom.position[0], atom.position[1], atom.position[2], 1.0f));
  }
  // The share of the chain atoms passing `test` that show a pixel passing
  // `looks` where they project (nearer atoms may cover some).
  template <typename Test, typename Looks>
  double ShareShowing(Test test, Looks looks) const {
    int chosen = 0;
    int shown = 0;
    for (const PDBChain& chain : s_structure->chains) {
      for (const PDBAtom& atom : chain.atoms) {
        if (!test(atom)) continue;
        ++chosen;
        shown += looks(PixelAt(RoomOf(atom)));
      }
    }
    EXPECT_GT(chosen, 0);
    return chosen == 0 ? 0.0 : static_cast<double>(shown) / chosen;
  }
  static bool RedDominant(const Pixel& p) { return p[0] > 60 && p[0] > 2 * p[1] && p[0] > 2 * p[2]; }
  // Lit spheres are shaded: the colour's proportions stay.
  static bool ChainAShade(const Pixel& p) {
    const float top = static_cast<float>(std::max({p[0], p[1], p[2], 1}));
    return top > 60.0f && std::abs(p[0] / top - 1.0f) < 0.08f && std::abs(p[2] / top - 213.0f / 220.0f) < 0.08f &&
           p[1] / top < 0.1f;
  }
  int WhitePixelsAbout(const glm::vec3& centre) const {
    int white = 0;
    for (float dx = -0.02f; dx <= 0.02f; dx += 0.001f) {
      for (float dz = -0.015f; dz <= 0.015f; dz += 0.001f) {
        const Pixel p = PixelAt(centre + glm::vec3(dx, 0.0f, dz));
        white += p[0] > 200 && p[1] > 200 && p[2] > 200;
      }
    }
    return white;
  }

  static Core* s_core;
  static PDBStructure* s_structure;
  std::unique_ptr<testing_support::ScopedMount> m_archive;
  testing_support::TempFolder folder_;
  std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
  std::unique_ptr<PDBManager> manager_;
  GeometryRenderer renderer_{10};
  glm::mat4 model_{1.0f};
  float scale_ = 1.0f;
};

Core* PDBManagerPictureTest::s_core = nullptr;
PDBStructure* PDBManagerPictureTest::s_structure = nullptr;

TEST_F(PDBManagerPictureTest, OxygensShowRedAndChainAShowsItsChainColour) {
  const auto isOxygen = [](const PDBAtom& atom) { return atom.element.symbol == std::array<char, 2>{'O', ' '}; };
  const auto isCarbon = [](const PDBAtom& atom) { return atom.element.symbol == std::array<char, 2>{'C', ' '}; };
  DrawStructure();
  const double oxygens = ShareShowing(isOxygen, RedDominant);
  const double carbons = ShareShowing(isCarbon, RedDominant);
  // Nearer atoms cover many: the oxygens that show are red twice as often
  // as the carbons' places are.
  EXPECT_GT(oxygens, 0.1);
  EXPECT_GT(oxygens, 1.8 * carbons);

  ConfigManager::SetBoolVariable("pdbChainColoring", true);
  DrawStructure();
  const auto inChainA = [](const PDBAtom& atom) { return atom.chainId[0] == 'A'; };
  const auto inChainD = [](const PDBAtom& atom) { return atom.chainId[0] == 'D'; };
  const double chainA = ShareShowing(inChainA, ChainAShade);
  const double chainD = ShareShowing(inChainD, ChainAShade);
  EXPECT_GT(chainA, 0.3);
  EXPECT_LT(chainD, 0.1);
}

// The billboard stands 0.05 x its pixel height above the atom, in the
// structure's units: the picture is placed so that it lands ahead of the
// camera.
TEST_F(PDBManagerPictureTest, AHoveredAtomsLabelShowsWhiteTextAboveIt) {
  const PDBAtom& atom = manager_->GetStructure(0)->chains[0].residues[3].atoms[1];
  atom.pickPoint->HoverStart(false);
  const std::string text = PDBManager::GetAtomInfoText(atom);
  TextEngine& engine = TextEngine::GetInstance();
  const glm::ivec2 size = engine.MeasureString(text, glm::ivec4(255), engine.GetFontIndex("ScaleBar"));
  ASSERT_GT(size.y, 0);

  GeometryRenderer labels(10);
  labels.LoadShaders();
  manager_->Update(renderer_, PDBManager::Placement());
  manager_->UpdateSynchronous(labels, glm::mat4(1.0f));
  const std::vector<TexturedPrimitive>& billboards = labels.GetTextured(GeometryRenderer::Billboards);
  ASSERT_EQ(billboards.size(), 1u);
  EXPECT_EQ(billboards[0].pixels, glm::ivec4(size.x, size.y, size.x / 2, size.y / 2));
  const glm::vec3 raised = glm::vec3(atom.position[0], atom.position[1], atom.position[2]) +
                           glm::vec3(0.0f, 0.0f, 0.05f * static_cast<float>(size.y));
  EXPECT_EQ(labels.GetVertices()[billboards[0].vertex].position, raised);

  // The label's centre 0.15 m ahead: its texels are half a millimetre,
  // about a pixel each.
  const glm::mat4 place = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.15f, 0.0f) - raised);
  DrawPicture(labels, place);
  EXPECT_GT(WhitePixelsAbout(glm::vec3(0.0f, 0.15f, 0.0f)), 10);
  EXPECT_EQ(WhitePixelsAbout(glm::vec3(0.0f, 0.15f, 0.06f)), 0) << "nothing white above it";

  // Hover over: the label goes.
  atom.pickPoint->HoverEnd(false);
  labels.Clear(false);
  manager_->UpdateSynchronous(labels, glm::mat4(1.0f));
  EXPECT_TRUE(labels.GetTextured(GeometryRenderer::Billboards).empty());
}

}  // namespace
