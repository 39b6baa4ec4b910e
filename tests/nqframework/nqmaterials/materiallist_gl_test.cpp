// The material list and its shaders as the build packs them into data.nq.
#include <epoxy/gl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>
#include <cstring>
#include <pugixml.hpp>

#include "configsettings/configmanager.h"
#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqmaterials/nqmateriallibrary.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"

namespace {

class MaterialListTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    const NQ::FileHandle archive =
        NQ::FileSystem::OpenFile(VELQUOR_TEST_DATA_ARCHIVE, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
    ASSERT_TRUE(archive.Valid());
    const std::string password = ConfigManager::GetDataArchivePassword();
    NQ::FileSystem::AddArchive(std::make_shared<NQ::ZipReader>(archive, password.c_str()));
    NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
  }
  testing_support::RestoredMounts mounts_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
};

TEST_F(MaterialListTest, EveryMaterialKindBuildsFromTheArchive) {
  const NQ::FileHandle file = NQ::FileSystem::OpenFile("Materials.xml");
  ASSERT_TRUE(file.Valid());
  ASSERT_NE(file.GetPointerConst(), nullptr) << "read from the archive";
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(ReadFileToString(file).c_str()));
  testing::internal::CaptureStdout();
  std::map<std::string, NQ::MaterialPtr> materials;
  for (const pugi::xml_node& element : document.child("materials").children("material"))
    materials[element.attribute("name").as_string()] = NQ::MaterialLibrary::GetInstance().ParseMaterial(element);
  const std::string compilerOutput = testing::internal::GetCapturedStdout();
  EXPECT_EQ(compilerOutput, "");
  EXPECT_FALSE(log_.Contains("Error")) << log_.Text();

  for (const char* kind : {"GlassDisplay", "LitColor", "UnlitTexture", "LitTextureLightmap", "LitTexture"}) {
    ASSERT_TRUE(materials.count(kind)) << kind;
    EXPECT_FALSE(materials[kind]->GetParameters().empty()) << kind;
  }
  EXPECT_EQ(materials["LitColor"]->FindParameter("u_color")->GetType(), NQ::Shader::NQ_FLOAT_VEC4);
  EXPECT_TRUE(materials["LitTexture"]->FindParameter("u_sunDirection")->IsGlobal());
  for (const char* global : {"u_sunDirection", "u_sunLuminance", "u_skyLuminance"})
    EXPECT_NE(NQ::MaterialLibrary::GetInstance().GetGlobalParameter(global), nullptr) << global;
  const NQ::Parameter* lightmap = materials["LitTextureLightmap"]->FindParameter("u_lightmap");
  int32_t unit = 0;
  std::memcpy(&unit, materials["LitTextureLightmap"]->GetValues().data() + lightmap->GetOffset(), sizeof(unit));
  EXPECT_EQ(unit, 1);
}

// The programs other parts of the engine name, with the inputs they set.
TEST_F(MaterialListTest, TheNamedProgramsBuildFromTheArchive) {
  const std::pair<const char*, std::vector<const char*>> programs[] = {
      {"skybox", {"u_VP", "u_brightness", "u_cubemap"}},
      {"textShader", {"u_texture"}},
      {"Sprite", {"u_WVP", "u_color"}},
  };
  testing::internal::CaptureStdout();
  for (const auto& [name, uniforms] : programs) {
    const std::string base = name;
    NQ::Shader* program = NQ::ShaderManager::GetInstance().GetShader(base + ".fs", base + ".vs", "");
    for (const char* uniform : uniforms) EXPECT_NE(program->GetUniformLocation(uniform).location, -1) << uniform;
    EXPECT_NE(program->m_standard[NQ::Shader::A_POS].location, -1) << name;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(log_.Contains("Error")) << log_.Text();
}

TEST_F(MaterialListTest, TheAntiAliasingProgramBuildsFromTheArchive) {
  testing::internal::CaptureStdout();
  NQ::Shader* program = NQ::ShaderManager::GetInstance().GetShader("FxaaFilter.fs", "FxaaFilter.vs", "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(log_.Contains("Error")) << log_.Text();
  for (const char* uniform : {"u_filterTexture", "u_inverseFilterTextureSize", "u_fxaaSpanMax", "u_fxaaReduceMin",
                              "u_fxaaReduceMul"})
    EXPECT_NE(program->GetUniformLocation(uniform).location, -1) << uniform;
  EXPECT_NE(program->m_standard[NQ::Shader::A_POS].location, -1);
  EXPECT_NE(program->m_standard[NQ::Shader::A_UV].location, -1);
}

}  // namespace
