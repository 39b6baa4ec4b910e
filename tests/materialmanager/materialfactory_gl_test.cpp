// The material factory over the material list and textures the build packs
// into data.nq: kinds, instance names, the textures attached per kind, and
// the reports for a missing list or kind.
#include "materialmanager/materialfactory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"

namespace {

using Record = NQ::MeshMaterialRecord;

// Gives each listed channel a texture; the other channels keep the defaults of a new record.
Record WithTextures(std::initializer_list<std::pair<Record::Channel, const char*>> textures) {
  Record record;
  for (const auto& [channel, file] : textures) {
    record.channels[channel].kind = Record::kTexture;
    record.channels[channel].texture = file;
  }
  return record;
}

class MaterialFactoryGLTest : public testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a valid
  // GL context. The root paths belong to singletons and are set before a factory asks them for
  // shaders or textures.
  void SetUp() override {
    ASSERT_TRUE(m_context.Valid());
    NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
    NQ::TextureManager::GetInstance().SetRootPath("Textures/");
  }
  // Kept out of SetUp because the test of the missing list needs a file system without the
  // archive.
  void MountArchive() {
    const NQ::FileHandle archive =
        NQ::FileSystem::OpenFile(VELQUOR_TEST_DATA_ARCHIVE, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
    ASSERT_TRUE(archive.Valid());
    const std::string password = ConfigManager::GetDataArchivePassword();
    NQ::FileSystem::AddArchive(std::make_shared<NQ::ZipReader>(archive, password.c_str()));
  }
  testing_support::RestoredMounts m_mounts;
  testing_support::HiddenGLContext m_context;
  testing_support::LogCapture m_log;
};

TEST_F(MaterialFactoryGLTest, EachKindGetsItsInstanceNameAndTextures) {
  // The factory reads the material list in its constructor, so the archive has to be mounted
  // before the factory is created.
  MountArchive();
  MaterialFactory factory;
  EXPECT_TRUE(m_log.Contains("I: Reading material list: Materials.xml")) << m_log.Text();
  for (const char* kind : {"GlassDisplay", "LitColor", "UnlitTexture", "LitTextureLightmap", "LitTexture"}) {
    EXPECT_EQ(factory.GetMaterials().count(kind), 1u) << kind;
  }
  Record glass;
  // A plain colour factor of 0.9 on the transparency channel is enough to select the glass kind,
  // with no texture at all.
  glass.channels[Record::TRANSPARENCY] = {Record::kColor, glm::vec4(1.0f), 0.9f, ""};
  // The kind decides which textures are attached and in what order. The unlit kind takes the
  // ambient one and leaves out the diffuse ColorMap_1, while the lightmap kind takes diffuse first
  // and then emission. Names ending in png or tga are looked up as pvr.
  const struct {
    Record record;
    const char* name;
    std::vector<std::string> textures;
  } cases[] = {
      {glass, "MaterialFactoryGlassDisplay", {}},
      {Record(), "MaterialFactoryLitColor", {}},
      {WithTextures({{Record::DIFFUSE, "ColorMap_1.png"}, {Record::AMBIENT, "ColorMap_2.tga"}}),
       "MaterialFactoryUnlitTexture", {"ColorMap_2.pvr"}},
      {WithTextures({{Record::DIFFUSE, "ColorMap_1.png"}, {Record::EMISSION, "ColorMap_3.png"}}),
       "MaterialFactoryLitTextureLightmap", {"ColorMap_1.pvr", "ColorMap_3.pvr"}},
      {WithTextures({{Record::DIFFUSE, "ColorMap_4.png"}}), "MaterialFactoryLitTexture", {"ColorMap_4.pvr"}},
  };
  for (const auto& c : cases) {
    const std::shared_ptr<NQ::MaterialInstance> instance = factory.CreateMaterialInstance(c.record, "symbol");
    ASSERT_NE(instance, nullptr) << c.name;
    EXPECT_EQ(instance->GetName(), c.name);
    // Fatal on purpose: the loop below indexes both lists with the same number, so their sizes
    // must agree first.
    ASSERT_EQ(instance->GetTextures().size(), c.textures.size()) << c.name;
    for (size_t i = 0; i < c.textures.size(); ++i) {
      // The texture manager's cache answers the same texture for the name.
      EXPECT_EQ(instance->GetTextures()[i], NQ::TextureManager::GetInstance().GetTexture(c.textures[i], true))
          << c.name << " texture " << i;
    }
  }
  // Checked after all the cases, so a texture that could not be found in one of them still fails
  // the test.
  EXPECT_FALSE(m_log.Contains("can not be found")) << m_log.Text();
}

TEST_F(MaterialFactoryGLTest, AMissingListLeavesNoKindsAndEveryRequestNull) {
  // Nothing is mounted here, so the constructor finds no list and the map of kinds stays empty. An
  // empty record selects LitColor, which is why the warning names that kind.
  MaterialFactory factory;
  EXPECT_TRUE(m_log.Contains("E: Missing file: Materials.xml")) << m_log.Text();
  EXPECT_TRUE(factory.GetMaterials().empty());
  EXPECT_EQ(factory.CreateMaterialInstance(Record(), "symbol"), nullptr);
  EXPECT_TRUE(m_log.Contains("W: Material kind LitColor is not defined in Materials.xml")) << m_log.Text();
}

}  // namespace
