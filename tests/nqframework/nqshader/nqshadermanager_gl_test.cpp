// The program cache over shader files in a temporary resource folder.
#include "nqframework/nqshader/nqshadermanager.h"

#include <epoxy/gl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/programfill.h"
#include "support/restoredmounts.h"
#include "support/tempfolder.h"

namespace {

using NQ::ShaderManager;
using testing::ElementsAre;
using testing_support::FillWith;
using testing_support::HiddenGLContext;

// With the fragment text below this makes the smallest program that links; u_color is its single
// uniform, used to tell a built program from an empty one.
const char* kManagedVertex = "#version 430\nin vec2 a_pos;\nvoid main() { gl_Position = vec4(a_pos, 0.0, 1.0); }\n";
const char* kManagedFragment =
    "#version 430\nuniform vec4 u_color;\nout vec4 o_color;\nvoid main() { o_color = u_color; }\n";
// Passes each triangle through unchanged, so adding the stage changes the program but not what it
// draws. The loop emits three vertices, the limit declared in max_vertices.
const char* kGeometry =
    "#version 430\nlayout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;\n"
    "void main() { for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; EmitVertex(); } }\n";

// Shader files in a temporary resource folder; the tests make their
// contexts themselves.
class ShaderFilesTest : public testing::Test {
 protected:
  // A request for "DVR/depthBlit.fs" is looked up as shaders/DVR/depthBlit.fs, and the search path
  // leads that into the temporary folder.
  void SetUp() override {
    NQ::FileSystem::AddResourcesSearchPath(folder_.Path());
    ShaderManager::GetInstance().SetRootPath("shaders/");
  }
  // Creates the parent folders first, because names such as "geo/plain.fs" carry a folder of their
  // own. Writing a name again replaces the text, which the context tests use.
  void Write(const std::string& name, const char* text) {
    boost::filesystem::create_directories((folder_ / ("shaders/" + name)).parent_path());
    folder_.WriteFile("shaders/" + name, text);
  }

  // Declared first, so it is constructed before SetUp adds the search path and destroyed after the
  // temporary folder.
  testing_support::RestoredMounts mounts_;
  testing_support::TempFolder folder_;
  testing_support::LogCapture log_;
};

// The manager is a singleton whose cache outlives a test and its context. The tests therefore use
// file names of their own; a name shared with another test could be answered by the entry that
// test left.
class ShaderManagerTest : public ShaderFilesTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    // The override hides the base version, so it has to be called here; without it the manager
    // would not find the files.
    ShaderFilesTest::SetUp();
  }

  HiddenGLContext context_;
};

// A part that is absent keeps its label, as in "GS:;", so keys with and without a geometry stage
// differ. The defines stand last and keep their own semicolons. A compute key starts with "CS:"
// and cannot match a drawing key.
TEST(ShaderManagerKeyTest, KeysNameEveryStageAndTheDefines) {
  EXPECT_EQ(ShaderManager::MakeKey("", "DVR/depthBlit.fs", "DVR/depthBlit.vs", ""),
            "FS:DVR/depthBlit.fs;VS:DVR/depthBlit.vs;GS:;D:");
  EXPECT_EQ(ShaderManager::MakeKey("A;B=1", "f", "v", "g"), "FS:f;VS:v;GS:g;D:A;B=1");
  EXPECT_EQ(ShaderManager::MakeComputeKey("", "DVR/fill.cs"), "CS:DVR/fill.cs;D:");
}

TEST_F(ShaderManagerTest, ASecondRequestReturnsTheSameProgramWithoutReadingFiles) {
  Write("DVR/depthBlit.fs", kManagedFragment);
  Write("DVR/depthBlit.vs", kManagedVertex);
  NQ::Shader* first = ShaderManager::GetInstance().GetShader("DVR/depthBlit.fs", "DVR/depthBlit.vs", "");
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->GetUniformLocation("u_color").location, -1);

  // With the files gone, a second read would log "Missing", so a quiet log shows that the cache
  // answered.
  boost::filesystem::remove_all(folder_ / "shaders");
  NQ::Shader* second = ShaderManager::GetInstance().GetShader("DVR/depthBlit.fs", "DVR/depthBlit.vs", "");
  EXPECT_EQ(second, first);
  EXPECT_FALSE(log_.Contains("Missing")) << log_.Text();
}

TEST_F(ShaderManagerTest, GeometryStageDefinesAndComputeMakeSeparateEntries) {
  Write("geo/plain.fs", kManagedFragment);
  Write("geo/plain.vs", kManagedVertex);
  Write("geo/plain.gs", kGeometry);
  Write("geo/plain.cs", "#version 430\nlayout(local_size_x = 1) in;\nvoid main() {}\n");
  ShaderManager& manager = ShaderManager::GetInstance();
  NQ::Shader* without = manager.GetShader("geo/plain.fs", "geo/plain.vs", "");
  NQ::Shader* with = manager.GetShader("geo/plain.fs", "geo/plain.vs", "geo/plain.gs");
  // In the form with four arguments the defines come first. X appears in neither source, yet it is
  // part of the key and so gives a separate entry.
  NQ::Shader* defined = manager.GetShader("X", "geo/plain.fs", "geo/plain.vs", "");
  NQ::Shader* compute = manager.GetComputeShader("geo/plain.cs");
  EXPECT_NE(without, with);
  EXPECT_NE(without, defined);
  EXPECT_NE(without->GetProgramId(), with->GetProgramId());
  EXPECT_NE(compute->GetProgramId(), without->GetProgramId());
  // Leaving the defines out and passing an empty list lead to the same key, hence to the same
  // object.
  EXPECT_EQ(manager.GetComputeShader("", "geo/plain.cs"), compute);
  EXPECT_FALSE(log_.Contains("Error")) << log_.Text();
}

TEST_F(ShaderManagerTest, FailedProgramsAreCachedAndReportedOnce) {
  Write("bad/bad.fs", "#version 430\nvoid main() { broken }\n");
  Write("bad/bad.vs", kManagedVertex);
  testing::internal::CaptureStdout();
  NQ::Shader* first = ShaderManager::GetInstance().GetShader("bad/bad.fs", "bad/bad.vs", "");
  // A failed build is cached like a good one. Without that, each request for a broken shader would
  // compile it and fill the log again.
  NQ::Shader* second = ShaderManager::GetInstance().GetShader("bad/bad.fs", "bad/bad.vs", "");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(first, second);
  EXPECT_TRUE(first->GetUniforms().empty());
  const std::string text = log_.Text();
  // The first and last positions agree when the message occurs once. They also agree when it is
  // absent, as both are then npos; the check below shows that the failure did reach the log.
  EXPECT_EQ(text.find("Error linking program"), text.rfind("Error linking program")) << text;
  EXPECT_NE(text.find("shader of FS:bad/bad.fs;VS:bad/bad.vs;GS:;D:"), std::string::npos) << text;
}

TEST_F(ShaderManagerTest, MissingFilesAreReportedAndCached) {
  testing::internal::CaptureStdout();
  NQ::Shader* shader = ShaderManager::GetInstance().GetShader("nowhere.fs", "nowhere.vs", "");
  testing::internal::GetCapturedStdout();
  // Missing files still give an object and not null. It has no uniforms, so a lookup on it answers
  // -1.
  ASSERT_NE(shader, nullptr);
  EXPECT_TRUE(log_.Contains("Missing vertex shader file for FS:nowhere.fs;VS:nowhere.vs;GS:;D:")) << log_.Text();
  EXPECT_EQ(shader->GetUniformLocation("u_color").location, -1);
}

// The cache's programs belong to the context they were linked in: the
// next context gets the same objects built again from the files.
using ShaderManagerContextTest = ShaderFilesTest;

TEST_F(ShaderManagerContextTest, TheFirstRequestInANewContextRebuildsTheSameObjectFromTheFiles) {
  Write("context/fill.fs", testing_support::kFillFragment);
  Write("context/fill.vs", testing_support::kFillVertex);
  // The manager owns the object, so the pointer stays valid after the context in the inner block
  // is gone.
  NQ::Shader* first = nullptr;
  {
    HiddenGLContext context;
    ASSERT_TRUE(context.Valid());
    first = ShaderManager::GetInstance().GetShader("context/fill.fs", "context/fill.vs", "");
    EXPECT_THAT(FillWith(*first, {1.0f, 0.0f, 0.0f, 1.0f}), ElementsAre(255, 0, 0, 255));
  }
  // Another engine run may bring other files under the same names.
  Write("context/fill.fs",
        "#version 430\nuniform vec4 u_color;\nout vec4 o_color;\nvoid main() { o_color = u_color.bgra; }\n");
  HiddenGLContext context;
  ASSERT_TRUE(context.Valid());
  // The cached entry was built in another context, so the manager reads the files again and
  // rebuilds the object in place; pointers held elsewhere stay good.
  NQ::Shader* again = ShaderManager::GetInstance().GetShader("context/fill.fs", "context/fill.vs", "");
  EXPECT_EQ(again, first);
  EXPECT_TRUE(again->IsBuiltInCurrentContext());
  // The new file swaps red and blue: (1, 0, 0, 1) becomes (0, 0, 1, 1). The old text would still
  // give 255, 0, 0, 255.
  EXPECT_THAT(FillWith(*again, {1.0f, 0.0f, 0.0f, 1.0f}), ElementsAre(0, 0, 255, 255));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_FALSE(log_.Contains("Error")) << log_.Text();
}

TEST_F(ShaderManagerContextTest, AHeldProgramDrawsInTheNextContextWithoutAskingAgain) {
  Write("context/held.fs", testing_support::kFillFragment);
  Write("context/held.vs", testing_support::kFillVertex);
  NQ::Shader* held = nullptr;
  {
    HiddenGLContext context;
    ASSERT_TRUE(context.Valid());
    held = ShaderManager::GetInstance().GetShader("context/held.fs", "context/held.vs", "");
    held->Use();
  }
  // Removed before the next context exists, so the rebuild below can only come from the sources
  // the shader itself kept.
  boost::filesystem::remove_all(folder_ / "shaders");
  HiddenGLContext context;
  ASSERT_TRUE(context.Valid());
  EXPECT_THAT(FillWith(*held, {0.0f, 1.0f, 0.0f, 1.0f}), ElementsAre(0, 255, 0, 255));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Built in this context by its Use: the manager has nothing to read.
  EXPECT_EQ(ShaderManager::GetInstance().GetShader("context/held.fs", "context/held.vs", ""), held);
  EXPECT_FALSE(log_.Contains("Missing")) << log_.Text();
}

}  // namespace
