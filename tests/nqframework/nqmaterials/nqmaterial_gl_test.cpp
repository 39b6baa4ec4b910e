// Materials, their instances and the shared globals on a real context.
#include "nqframework/nqmaterials/nqmaterial.h"

#include <epoxy/gl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <cstring>
#include <pugixml.hpp>

#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqmaterials/nqmateriallibrary.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/tempfolder.h"

namespace {

using NQ::MaterialLibrary;
using testing::ElementsAre;

const char* kMaterialVertex = "#version 430\nin vec2 a_pos;\nvoid main() { gl_Position = vec4(a_pos, 0.0, 1.0); }\n";

// u_alpha (float) and u_color (vec4).
const char* kColorFragment =
    "#version 430\nuniform vec4 u_color;\nuniform float u_alpha;\nout vec4 o_color;\n"
    "void main() { o_color = u_color * u_alpha; }\n";

std::vector<float> UniformFloats(uint32_t program, int location, int count) {
  std::vector<float> values(16, 0.0f);
  glGetUniformfv(program, location, values.data());
  values.resize(static_cast<size_t>(count));
  return values;
}

class MaterialTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    NQ::Shader::ResetCurrentProgram();
  }
  NQ::Shader* Compile(NQ::Shader& shader, const char* fragment) {
    shader.CompileSources("", "test", kMaterialVertex, fragment);
    return &shader;
  }

  testing_support::RestoredMounts mounts_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
};

TEST_F(MaterialTest, ParametersArePackedInNameOrder) {
  NQ::Shader shader;
  NQ::MaterialPtr material = MaterialLibrary::GetInstance().CreateMaterial("colour", Compile(shader, kColorFragment));
  ASSERT_EQ(material->GetParameters().size(), 2u);
  EXPECT_EQ(material->GetParameterIndex("u_alpha"), 0);
  EXPECT_EQ(material->GetParameterIndex("u_color"), 1);
  EXPECT_EQ(material->FindParameter("u_alpha")->GetOffset(), 0u);
  EXPECT_EQ(material->FindParameter("u_color")->GetOffset(), 1u);
  EXPECT_EQ(material->GetValues().size(), 5u);
  EXPECT_THAT(material->GetValues(), testing::Each(0u));
  EXPECT_EQ(material->FindParameter("u_missing"), nullptr);
  EXPECT_EQ(material->GetParameterIndex("u_missing"), -1);
}

TEST_F(MaterialTest, ZeroCellUniformsTakeNoRoom) {
  const char* fragment =
      "#version 430\nuniform samplerCube u_a;\nuniform bool u_b;\nuniform float u_c;\nout vec4 o_color;\n"
      "void main() { o_color = texture(u_a, vec3(u_c)) * float(u_b); }\n";
  NQ::Shader shader;
  NQ::MaterialPtr material = MaterialLibrary::GetInstance().CreateMaterial("cube", Compile(shader, fragment));
  EXPECT_EQ(material->FindParameter("u_a")->GetOffset(), 0u);
  EXPECT_EQ(material->FindParameter("u_b")->GetOffset(), 0u);
  EXPECT_EQ(material->FindParameter("u_c")->GetOffset(), 0u);
  EXPECT_EQ(material->GetValues().size(), 1u);
}

TEST_F(MaterialTest, InstancesCopyTheDefaultsAndBindUploadsTheirOwnValues) {
  NQ::Shader shader;
  NQ::MaterialPtr material = MaterialLibrary::GetInstance().CreateMaterial("colour", Compile(shader, kColorFragment));
  pugi::xml_document document;
  document.load_string(
      "<material><parameter name=\"u_color\" type=\"vec4\" value=\"0.1 0.2 0.3 0.4\"/>"
      "<parameter name=\"u_alpha\" type=\"float\" value=\"0.5\"/>"
      "<parameter name=\"u_gone\" type=\"float\" value=\"9\"/></material>");
  material->ParseParameters(document.child("material"));

  NQ::MaterialInstancePtr first = material->CreateInstance("first");
  NQ::MaterialInstancePtr second = material->CreateInstance("second");
  EXPECT_EQ(first->GetMaterial(), material);
  EXPECT_EQ(material.use_count(), 3);
  material->FindParameter("u_alpha")->SetFloat(second->GetValues(), 0.75f);

  const int color = shader.GetUniformLocation("u_color").location;
  const int alpha = shader.GetUniformLocation("u_alpha").location;
  first->Bind();
  EXPECT_EQ(NQ::Shader::GetCurrentProgram(), shader.GetProgramId());
  EXPECT_THAT(UniformFloats(shader.GetProgramId(), color, 4), ElementsAre(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_THAT(UniformFloats(shader.GetProgramId(), alpha, 1), ElementsAre(0.5f));
  second->Bind();
  EXPECT_THAT(UniformFloats(shader.GetProgramId(), alpha, 1), ElementsAre(0.75f));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MaterialTest, SetParameterVec3WritesTheInstanceOnly) {
  const char* fragment =
      "#version 430\nuniform vec3 u_tint;\nout vec4 o_color;\nvoid main() { o_color = vec4(u_tint, 1.0); }\n";
  NQ::Shader shader;
  NQ::MaterialPtr material = MaterialLibrary::GetInstance().CreateMaterial("tint", Compile(shader, fragment));
  NQ::MaterialInstancePtr instance = material->CreateInstance("tinted");
  instance->SetParameterVec3("u_tint", glm::vec3(1.0f, 2.0f, 3.0f));
  instance->SetParameterVec3("u_nothing", glm::vec3(9.0f));
  instance->Bind();
  EXPECT_THAT(UniformFloats(shader.GetProgramId(), shader.GetUniformLocation("u_tint").location, 3),
              ElementsAre(1.0f, 2.0f, 3.0f));
  EXPECT_THAT(material->GetValues(), testing::Each(0u));
}

// Two programs place the shared uniform at different locations; each
// material still uploads the one global value to its own location.
TEST_F(MaterialTest, GlobalsAreSharedBetweenMaterialsAndInstances) {
  const char* sunOnly =
      "#version 430\nuniform vec3 u_sunDirection;\nout vec4 o_color;\n"
      "void main() { o_color = vec4(u_sunDirection, 1.0); }\n";
  const char* sunLater =
      "#version 430\nuniform vec4 u_aaa;\nuniform vec4 u_aab;\nuniform vec3 u_sunDirection;\nout vec4 o_color;\n"
      "void main() { o_color = vec4(u_sunDirection, 1.0) + u_aaa + u_aab; }\n";
  NQ::Shader first, second;
  MaterialLibrary& library = MaterialLibrary::GetInstance();
  NQ::MaterialPtr a = library.CreateMaterial("a", Compile(first, sunOnly));
  NQ::MaterialPtr b = library.CreateMaterial("b", Compile(second, sunLater));
  pugi::xml_document document;
  document.load_string("<material><parameter name=\"u_sunDirection\" type=\"vec3\" value=\"5 5 5\" global=\"true\"/>"
                       "</material>");
  a->ParseParameters(document.child("material"));
  b->ParseParameters(document.child("material"));
  EXPECT_TRUE(a->FindParameter("u_sunDirection")->IsGlobal());
  EXPECT_TRUE(b->FindParameter("u_sunDirection")->IsGlobal());

  NQ::Parameter* global = library.GetGlobalParameter("u_sunDirection");
  ASSERT_NE(global, nullptr);
  global->SetVec3(library.GetGlobalValues(), glm::vec3(0.25f, 0.5f, 1.0f));
  a->CreateInstance("a1")->Bind();
  EXPECT_THAT(UniformFloats(first.GetProgramId(), first.GetUniformLocation("u_sunDirection").location, 3),
              ElementsAre(0.25f, 0.5f, 1.0f));
  b->CreateInstance("b1")->Bind();
  EXPECT_THAT(UniformFloats(second.GetProgramId(), second.GetUniformLocation("u_sunDirection").location, 3),
              ElementsAre(0.25f, 0.5f, 1.0f));
  EXPECT_EQ(library.GetGlobalParameter("u_unregistered"), nullptr);
}

TEST_F(MaterialTest, AGlobalOfAnotherTypeStaysLocal) {
  const char* asVec3 =
      "#version 430\nuniform vec3 u_skyTest;\nout vec4 o_color;\nvoid main() { o_color = vec4(u_skyTest, 1.0); }\n";
  const char* asVec4 =
      "#version 430\nuniform vec4 u_skyTest;\nout vec4 o_color;\nvoid main() { o_color = u_skyTest; }\n";
  NQ::Shader first, second;
  MaterialLibrary& library = MaterialLibrary::GetInstance();
  NQ::MaterialPtr a = library.CreateMaterial("a", Compile(first, asVec3));
  NQ::MaterialPtr b = library.CreateMaterial("b", Compile(second, asVec4));
  library.AddGlobal("u_skyTest", *a->FindParameter("u_skyTest"));
  library.AddGlobal("u_skyTest", *b->FindParameter("u_skyTest"));
  EXPECT_TRUE(a->FindParameter("u_skyTest")->IsGlobal());
  EXPECT_FALSE(b->FindParameter("u_skyTest")->IsGlobal());
  EXPECT_TRUE(log_.Contains("Global parameter u_skyTest is registered with type")) << log_.Text();
}

TEST_F(MaterialTest, TexturesBindToConsecutiveUnits) {
  NQ::Shader shader;
  NQ::MaterialPtr material = MaterialLibrary::GetInstance().CreateMaterial("colour", Compile(shader, kColorFragment));
  NQ::MaterialInstancePtr instance = material->CreateInstance("textured");
  for (int i = 0; i < 3; ++i) instance->GetTextures().push_back(NQ::Texture::Create());
  instance->Bind();
  for (int unit = 0; unit < 3; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), instance->GetTextures()[unit]->GetId()) << unit;
  }
  instance->UnbindTextures();
  for (int unit = 0; unit < 3; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0) << unit;
  }
}

TEST_F(MaterialTest, ParseMaterialGetsItsProgramFromTheShaderManager) {
  testing_support::TempFolder folder;
  boost::filesystem::create_directories(folder / "shaders/parsed");
  folder.WriteFile("shaders/parsed/colour.fs", kColorFragment);
  folder.WriteFile("shaders/parsed/colour.vs", kMaterialVertex);
  NQ::FileSystem::AddResourcesSearchPath(folder.Path());
  NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
  pugi::xml_document document;
  document.load_string(
      "<material name=\"Parsed\"><shader fs=\"parsed/colour.fs\" vs=\"parsed/colour.vs\"/>"
      "<parameter name=\"u_alpha\" type=\"float\" value=\"0.5\"/></material>");
  NQ::MaterialPtr material = MaterialLibrary::GetInstance().ParseMaterial(document.child("material"));
  EXPECT_EQ(material->GetName(), "Parsed");
  EXPECT_EQ(material->GetShader(), NQ::ShaderManager::GetInstance().GetShader("parsed/colour.fs", "parsed/colour.vs", ""));
  NQ::MaterialInstancePtr instance = material->CreateInstance("parsed");
  float alpha = 0.0f;
  std::memcpy(&alpha, instance->GetValues() + material->FindParameter("u_alpha")->GetOffset(), sizeof(alpha));
  EXPECT_EQ(alpha, 0.5f);
}

TEST_F(MaterialTest, AMaterialNotHeldBySharedPointerMakesNoInstance) {
  NQ::Shader shader;
  NQ::Material material("loose", Compile(shader, kColorFragment));
  EXPECT_EQ(material.CreateInstance("none"), nullptr);
  EXPECT_TRUE(log_.Contains("Material loose is not shared")) << log_.Text();
}

}  // namespace
