// Programs compiled and linked on a real context (Mesa's llvmpipe under Xvfb).
#include "nqframework/nqshader/nqshader.h"

#include <epoxy/gl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "nqframework/nqfilesystem/nqmemoryfile.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/programfill.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::FillWith;
using testing_support::HiddenGLContext;
using testing_support::kFillFragment;
using testing_support::kFillVertex;
using testing_support::LogCapture;

// Every input and uniform feeds an output, because the linker may drop unused ones and their
// locations would then be -1. Reading u_offsets[2], the last element, keeps the active array size
// at 3; with a lower index a driver may report a smaller one.
const char* kVertex = R"(#version 430
in vec2 a_pos;
in vec2 a_uv;
in vec3 a_normal;
uniform mat4 u_WVP;
uniform vec4 u_offsets[3];
out vec2 v_uv;
void main() {
  v_uv = a_uv + a_normal.xy;
  gl_Position = u_WVP * vec4(a_pos + u_offsets[2].xy, 0.0, 1.0);
}
)";

// The colour depends on all three uniforms, so they stay active after linking.
const char* kFragment = R"(#version 430
in vec2 v_uv;
uniform vec4 u_color;
uniform float u_alpha;
uniform sampler2D u_texture;
out vec4 o_color;
void main() { o_color = u_color * u_alpha * texture(u_texture, v_uv); }
)";

class ShaderTest : public testing::Test {
 protected:
  // The current-program record is static and survives from test to test, so it is cleared before a
  // shader is used. A failed assertion here makes gtest skip the test body.
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    NQ::Shader::ResetCurrentProgram();
  }
  // Shaders that are locals of a test body are destroyed before the fixture's members, so this
  // context still exists when their destructors run.
  HiddenGLContext context_;
  LogCapture log_;
};

TEST_F(ShaderTest, LinkedProgramFillsTheStandardSlotsAndTheUniformTable) {
  NQ::Shader shader;
  shader.CompileSources("", "test", kVertex, kFragment);
  ASSERT_NE(shader.GetProgramId(), NQ::Shader::kNoProgram);
  EXPECT_TRUE(shader.IsLinked());
  EXPECT_FALSE(log_.Contains("Error"));

  using S = NQ::Shader;
  for (int slot : {S::A_POS, S::A_UV, S::A_NORMAL}) EXPECT_NE(shader.m_standard[slot].location, -1) << slot;
  // Attributes that kVertex does not declare keep the "not found" location.
  for (int slot : {S::A_COLOR, S::A_TANGENT, S::A_BINORMAL, S::A_ALPHA, S::A_UV2, S::A_WEIGHT})
    EXPECT_EQ(shader.m_standard[slot].location, -1) << slot;
  EXPECT_NE(shader.m_standard[S::U_WVP].location, -1);
  EXPECT_EQ(shader.m_standard[S::U_WVP].type, S::NQ_FLOAT_MAT4);
  EXPECT_EQ(shader.m_standard[S::U_COLOR].type, S::NQ_FLOAT_VEC4);
  EXPECT_EQ(shader.m_standard[S::U_TEXTURE].type, S::NQ_SAMPLER_2D);
  // u_W is a standard slot that neither stage declares: it reads as location -1 and size 0, the
  // same answer as a failed lookup by name.
  EXPECT_EQ(shader.m_standard[S::U_W].location, -1);
  EXPECT_EQ(shader.m_standard[S::U_W].size, 0);

  // Arrays appear only as name[0], with their size.
  const NQ::UniformInfo array = shader.GetUniformLocation("u_offsets[0]");
  EXPECT_NE(array.location, -1);
  EXPECT_EQ(array.size, 3);
  EXPECT_EQ(shader.GetUniformLocation("u_offsets").location, -1);
  const NQ::UniformInfo missing = shader.GetUniformLocation("u_missing");
  EXPECT_EQ(missing.location, -1);
  EXPECT_EQ(missing.size, 0);
}

TEST_F(ShaderTest, LongUniformNamesAreListedWhole) {
  // The name is 122 characters long. If the uniform listing cut it to a shorter buffer, the lookup
  // by the whole name below would fail.
  const std::string name = "u_" + std::string(120, 'n');
  const std::string fragment = "#version 430\nuniform float " + name + ";\nout vec4 o_color;\n"
                               "void main() { o_color = vec4(" + name + "); }\n";
  NQ::Shader shader;
  shader.CompileSources("", "long", kVertex, fragment);
  EXPECT_NE(shader.GetUniformLocation(name).location, -1);
}

TEST_F(ShaderTest, UniformsAreVisitedInByteWiseNameOrder) {
  NQ::Shader shader;
  shader.CompileSources("", "test", kVertex, kFragment);
  std::vector<std::string> names;
  std::string name;
  // Starts the walk. NextUniform then writes the name into its argument and returns null after the
  // last uniform, which ends the loop.
  shader.FirstUniform();
  while (const NQ::UniformInfo* info = shader.NextUniform(name)) {
    EXPECT_EQ(info->location, shader.GetUniformLocation(name).location);
    names.push_back(name);
  }
  // Upper case sorts before lower case byte by byte ('W' is 0x57, 'a' is 0x61), so u_WVP comes
  // first; an order that ignored case would put it last.
  EXPECT_THAT(names, testing::ElementsAre("u_WVP", "u_alpha", "u_color", "u_offsets[0]", "u_texture"));
}

// SCALE has no definition in the source, so neither program compiles unless the define list gets
// through. The location of u_tint shows whether the #ifdef branch was taken.
TEST_F(ShaderTest, DefinesReachTheCompiler) {
  const char* fragment = R"(#version 430
out vec4 o_color;
#ifdef WITH_TINT
uniform vec4 u_tint;
#endif
void main() {
  o_color = vec4(SCALE);
#ifdef WITH_TINT
  o_color *= u_tint;
#endif
}
)";
  NQ::Shader plain;
  plain.CompileSources("SCALE=1", "plain", kVertex, fragment);
  EXPECT_EQ(plain.GetUniformLocation("u_tint").location, -1);
  NQ::Shader tinted;
  // Two entries, one without a value and one with: the first opens both #ifdef blocks, the second
  // turns the colour into vec4(2) before the tint.
  tinted.CompileSources("WITH_TINT;SCALE=2", "tinted", kVertex, fragment);
  EXPECT_NE(tinted.GetUniformLocation("u_tint").location, -1);
  EXPECT_FALSE(log_.Contains("Error"));
}

// The driver's message names the line of the file, with and without
// injected defines, and the engine log names the file.
TEST_F(ShaderTest, CompileErrorReportsTheDriversLogWithFileLineNumbers) {
  // The undefined name stands on the fourth line of this text, which is the number the driver's
  // message and the listing must both show.
  const char* broken = "#version 430\nout vec4 o_color;\nvoid main() {\n  o_color = undefinedThing;\n}\n";
  // These lists add zero, one and three #define lines ahead of the fault, and the reported line
  // has to stay 4 for each.
  for (const char* defines : {"", "A", "A;B=1;C"}) {
    // A fresh capture for each pass, so a message logged for an earlier define list cannot satisfy
    // the checks of a later one.
    LogCapture log;
    // The source listing goes to standard output and the engine's message to the log, so the two
    // are captured separately.
    testing::internal::CaptureStdout();
    NQ::Shader shader;
    const uint32_t stage = shader.PreprocessAndCompile(GL_FRAGMENT_SHADER, defines, broken, false, "Effects/broken.fs");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(stage, 0u);
    EXPECT_THAT(out, HasSubstr("<----------------- ERROR ! ----------------->"));
    EXPECT_THAT(out, HasSubstr("Compilation log:\n"));
    // Mesa writes "0:4(...)": file line 4 holds the fault.
    EXPECT_TRUE(std::regex_search(out, std::regex("0:4\\(\\d+\\)"))) << defines << "\n" << out;
    // The listing pads its line numbers, and the numbers follow the file rather than the text with
    // the defines added.
    EXPECT_THAT(out, HasSubstr("  4:\t  o_color = undefinedThing;\n"));
    EXPECT_TRUE(log.Contains("Error compiling the fragment shader of Effects/broken.fs")) << log.Text();
    EXPECT_TRUE(log.Contains("undefinedThing")) << log.Text();
  }
}

// The vertex stage is good and the fragment stage is not, so the failure is carried on to linking.
// The object stays usable afterwards: no uniforms, -1 in every standard slot and no GL error left
// behind for later code to trip over.
TEST_F(ShaderTest, AFailedProgramIsReportedAndAnswersMinusOne) {
  testing::internal::CaptureStdout();
  NQ::Shader shader;
  shader.CompileSources("", "broken", kVertex, "#version 430\nvoid main() { nonsense; }\n");
  // Ends the capture begun above and drops the text; it merely keeps the error listing out of the
  // test output.
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(log_.Contains("Error linking program:")) << log_.Text();
  EXPECT_FALSE(shader.IsLinked());
  EXPECT_TRUE(shader.GetUniforms().empty());
  for (int slot = 0; slot < NQ::Shader::STANDARD_SLOT_COUNT; ++slot)
    EXPECT_EQ(shader.m_standard[slot].location, -1) << slot;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderTest, MissingStageFilesAreLoggedAndGiveAnEmptyProgram) {
  testing::internal::CaptureStdout();
  NQ::Shader shader;
  // Empty handles stand for files that were not found. The second argument is just a label,
  // written like a manager key, which the message repeats.
  shader.Compile("", "FS:none.fs;VS:none.vs;GS:;D:", NQ::FileHandle(), NQ::FileHandle(), NQ::FileHandle());
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(log_.Contains("Missing vertex shader file for FS:none.fs;VS:none.vs;GS:;D:")) << log_.Text();
  EXPECT_TRUE(log_.Contains("Missing fragment shader file")) << log_.Text();
  EXPECT_TRUE(shader.GetUniforms().empty());
}

TEST_F(ShaderTest, ComputeProgramsHaveNoAttributes) {
  // u_time is written to the buffer, so it is an active uniform and gets its standard slot.
  const std::string source =
      "#version 430\nlayout(local_size_x = 1) in;\nlayout(std430, binding = 0) buffer Out { float v[]; };\n"
      "uniform float u_time;\nvoid main() { v[0] = u_time; }\n";
  NQ::Shader shader;
  shader.CompileCompute("", "compute", NQ::FileHandle(new NQ::MemoryFile(source.data(), source.size())));
  EXPECT_FALSE(log_.Contains("Error")) << log_.Text();
  EXPECT_NE(shader.m_standard[NQ::Shader::U_TIME].location, -1);
  // The slots below kFirstUniformSlot are the vertex attributes, which a compute program cannot
  // have.
  for (int slot = 0; slot < NQ::Shader::kFirstUniformSlot; ++slot) EXPECT_EQ(shader.m_standard[slot].location, -1);
}

TEST_F(ShaderTest, UseSwitchesOnlyWhenTheRecordDiffers) {
  NQ::Shader first;
  first.CompileSources("", "first", kVertex, kFragment);
  NQ::Shader second;
  second.CompileSources("", "second", kVertex, kFragment);
  // Asks GL itself, not the shader class's record, so the test can tell when the two disagree.
  auto current = [] {
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return static_cast<uint32_t>(program);
  };
  first.Use();
  EXPECT_EQ(current(), first.GetProgramId());
  EXPECT_EQ(NQ::Shader::GetCurrentProgram(), first.GetProgramId());
  // Someone switched behind the record's back: Use trusts the record...
  glUseProgram(second.GetProgramId());
  // The record still names `first`, so this call leaves GL alone and `second` stays current.
  first.Use();
  EXPECT_EQ(current(), second.GetProgramId());
  // ...until the frame ends and the record is reset.
  NQ::Shader::ResetCurrentProgram();
  first.Use();
  EXPECT_EQ(current(), first.GetProgramId());
}

// A program belongs to the context it was linked in. Each test here makes
// and destroys its contexts itself.

TEST(ShaderContextTest, AProgramHeldAcrossContextsIsBuiltAgainAndDrawsInTheNext) {
  // Declared outside the inner block so that it outlives the context it was first built in.
  NQ::Shader shader;
  {
    HiddenGLContext first;
    ASSERT_TRUE(first.Valid());
    shader.CompileSources("", "fill", kFillVertex, kFillFragment);
    EXPECT_THAT(FillWith(shader, {1.0f, 0.0f, 0.0f, 1.0f}), ElementsAre(255, 0, 0, 255));
  }
  HiddenGLContext second;
  ASSERT_TRUE(second.Valid());
  // Has to be checked before FillWith, since drawing is what builds the program again. No compile
  // call comes in between, so the shader rebuilds itself from what it holds.
  EXPECT_FALSE(shader.IsBuiltInCurrentContext());
  EXPECT_THAT(FillWith(shader, {0.0f, 1.0f, 0.0f, 1.0f}), ElementsAre(0, 255, 0, 255));
  EXPECT_TRUE(shader.IsBuiltInCurrentContext());
  EXPECT_TRUE(shader.IsLinked());
  EXPECT_TRUE(glIsProgram(shader.GetProgramId()));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(ShaderContextTest, TheCurrentProgramRecordOfAnEarlierContextNamesNothing) {
  // There is no fixture here, so the record an earlier test may have left is cleared by hand.
  NQ::Shader::ResetCurrentProgram();
  NQ::Shader shader;
  {
    HiddenGLContext first;
    ASSERT_TRUE(first.Valid());
    shader.CompileSources("", "fill", kFillVertex, kFillFragment);
    shader.Use();
    EXPECT_EQ(NQ::Shader::GetCurrentProgram(), shader.GetProgramId());
  }
  HiddenGLContext second;
  ASSERT_TRUE(second.Valid());
  // No reset was called since Use: the change of context alone makes the old record void.
  EXPECT_EQ(NQ::Shader::GetCurrentProgram(), NQ::Shader::kNoProgram);
  // The new context hands out the same small names again: Use must switch.
  shader.Use();
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  // Program 0 means that none is current, so this rules out a match of two zeros in the next
  // check.
  EXPECT_NE(current, 0);
  EXPECT_EQ(static_cast<uint32_t>(current), shader.GetProgramId());
}

TEST(ShaderContextTest, AShaderOfAnEarlierContextLeavesTheProgramsOfTheNextAlone) {
  // Held by pointer so that the destructor can be run at a chosen moment, after the second context
  // has its own program.
  auto earlier = std::make_unique<NQ::Shader>();
  {
    HiddenGLContext first;
    ASSERT_TRUE(first.Valid());
    earlier->CompileSources("", "earlier", kFillVertex, kFillFragment);
  }
  HiddenGLContext second;
  ASSERT_TRUE(second.Valid());
  NQ::Shader shader;
  shader.CompileSources("", "fill", kFillVertex, kFillFragment);
  // Program names are plain numbers that each context hands out afresh. If both programs were
  // number 3, deleting the earlier one by its number here would take away the new one, so the
  // destructor must leave GL alone.
  earlier.reset();
  EXPECT_TRUE(glIsProgram(shader.GetProgramId()));
  EXPECT_THAT(FillWith(shader, {0.0f, 0.0f, 1.0f, 1.0f}), ElementsAre(0, 0, 255, 255));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(ShaderContextTest, DestroyingAProgramOfTheCurrentContextDeletesItAndClearsTheRecord) {
  HiddenGLContext context;
  ASSERT_TRUE(context.Valid());
  // Copied out of the shader because the number is still needed after its destruction.
  uint32_t program = NQ::Shader::kNoProgram;
  {
    NQ::Shader shader;
    shader.CompileSources("", "fill", kFillVertex, kFillFragment);
    shader.Use();
    program = shader.GetProgramId();
  }
  // GL puts off deleting a program while it is current, so glIsProgram could still say true.
  // Unbinding it lets a pending deletion finish.
  glUseProgram(0);
  EXPECT_FALSE(glIsProgram(program));
  EXPECT_EQ(NQ::Shader::GetCurrentProgram(), NQ::Shader::kNoProgram);
}

}  // namespace
