// A render's variants compiled from per-variant files, switching options
// with and without rules, and the uniforms the active program gets.
#include "foundation/voxels/renderschemes/schemerender.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cmath>

#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqshader/nqshader.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/tempfolder.h"

namespace {

const char* kSchemeVertex = "#version 430\nin vec3 a_pos;\nvoid main() { gl_Position = vec4(a_pos, 1.0); }\n";
// Both uniforms feed the output colour. A GLSL linker may drop unused ones, and the slider tests
// need u_a and u_b to stay active in the program.
const char* kSchemeFragment =
    "#version 430\nuniform float u_a;\nuniform vec2 u_b;\nout vec4 o_color;\n"
    "void main() { o_color = vec4(u_a, u_b, 1.0); }\n";

// Only the name and the defines matter to these tests; the remaining texts stay empty.
RenderOption Option(const std::string& name, const std::string& defines) { return {name, "", "", defines, "", ""}; }

// Gives each test a GL context, a temporary resource folder and a log capture. Tests write their
// fragment files first and then call Reload, which compiles one program per variant from them.
class SchemeRenderGLTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no GL call runs without a
    // context.
    ASSERT_TRUE(context_.Valid());
    NQ::FileSystem::AddResourcesSearchPath(folder_.Path());
    boost::filesystem::create_directories(folder_ / "shaders/DVR");
    // One vertex file serves all variants; only the fragment file name changes with the defines.
    folder_.WriteFile("shaders/DVR/V.vs", kSchemeVertex);
  }
  // One fragment file per defines text.
  void WriteVariants(const std::string& base, const std::vector<std::string>& defines) {
    // The name is the base followed by the defines text, so "F" and "-B-A" give F-B-A.fs, and an
    // empty text gives F.fs.
    for (const std::string& text : defines) folder_.WriteFile("shaders/DVR/" + base + text + ".fs", kSchemeFragment);
  }
  // Options A and B whose names equal their defines; `rule` keyed by A.
  SchemeRender RuledRender(const RenderRule* rule) {
    // Options and the rule are set before Reload, because they decide which variants it builds.
    // Without a rule the order is none, A, B, then both, at indices 0 to 3.
    SchemeRender render("Ruled", "F", "V", "");
    render.AddOption(Option("A", "A"));
    render.AddOption(Option("B", "B"));
    if (rule != nullptr) render.SetRule(*rule);
    // All four files are written even when the rule rules out the A and B pair, so a smaller
    // variant count comes from the rule and not from a missing file.
    WriteVariants("F", {"", "-A", "-B", "-B-A"});
    render.Reload({});
    return render;
  }

  // Members are destroyed in reverse order: the folder goes before the mounts are restored, and
  // the context outlives the renders, which are locals of the test bodies.
  testing_support::RestoredMounts mounts_;
  testing_support::HiddenGLContext context_;
  testing_support::TempFolder folder_;
  testing_support::LogCapture log_;
};

TEST_F(SchemeRenderGLTest, EveryVariantCompilesItsOwnFragmentFile) {
  SchemeRender render("R", "F", "V", "D");
  render.AddOption(Option("A", "a"));
  WriteVariants("F", {"D", "D-a", "D-b", "D-b-a"});
  // B is passed in as a global option and joins the render's own A. Later options go in front in
  // the file name, hence D-b-a rather than D-a-b.
  render.Reload({Option("B", "b")});
  const auto& variants = render.GetVariants();
  ASSERT_EQ(variants.size(), 4u);
  const char* files[] = {"shaders/DVR/FD.fs", "shaders/DVR/FD-a.fs", "shaders/DVR/FD-b.fs", "shaders/DVR/FD-b-a.fs"};
  // The index works like a bit mask, with A worth 1 and B worth 2, so variant 3 has both.
  for (size_t i = 0; i < variants.size(); ++i) {
    EXPECT_EQ(variants[i].fragmentFile, files[i]);
    ASSERT_NE(variants[i].shader, nullptr);
    EXPECT_TRUE(variants[i].shader->IsLinked()) << files[i];
  }
  EXPECT_EQ(variants[3].options.size(), 2u);
  // A variant records its options by name ("A"), not by defines text ("a").
  EXPECT_EQ(variants[3].options.count("A"), 1u);
  EXPECT_TRUE(log_.Contains("Compiling V F")) << log_.Text();
  EXPECT_TRUE(log_.Contains("Variant D-b-a")) << log_.Text();
  EXPECT_FALSE(log_.Contains("Missing")) << log_.Text();

  const SchemeRender copy = render;
  EXPECT_EQ(copy.GetShader()->GetProgramId(), render.GetShader()->GetProgramId()) << "copies share programs";
}

TEST_F(SchemeRenderGLTest, EnablingAnOptionThatIsOnDoesNothing) {
  SchemeRender render = RuledRender(nullptr);
  render.GetFloatVect().push_back({"A slider", "u_a", 0.5f});
  // Going from no option to A moves to index 1 and runs ActivateVariant, which sets the slider's
  // status because the program has a float u_a.
  render.EnableOption("A", true, true);
  EXPECT_TRUE(render.IsOptionEnabled("A"));
  EXPECT_EQ(render.GetActiveVariant(), 1);
  EXPECT_TRUE(render.GetFloatVect()[0].status);

  // Clearing the status by hand turns it into a probe: if ActivateVariant ran again, it would be
  // set back to true.
  render.GetFloatVect()[0].status = false;
  render.EnableOption("A", true, true);
  EXPECT_FALSE(render.GetFloatVect()[0].status) << "not even ActivateVariant runs";
  // Switching off an option that is already off is the same kind of no-op.
  render.EnableOption("B", false, true);
  EXPECT_FALSE(render.GetFloatVect()[0].status);

  // With A still on, adding B selects 1 + 2 = 3; dropping A afterwards leaves B alone.
  render.EnableOption("B", true, true);
  EXPECT_EQ(render.GetActiveVariant(), 3);
  EXPECT_EQ(render.GetEnabledOptions(), (std::vector<std::string>{"A", "B"}));
  render.EnableOption("A", false, true);
  EXPECT_EQ(render.GetEnabledOptions(), (std::vector<std::string>{"B"}));
}

TEST_F(SchemeRenderGLTest, ARuleSwitchesOffWhatItDeactivatesBeforeTheOptionGoesOn) {
  // The fields are the condition, the options it activates and those it deactivates: A switches B
  // off.
  const RenderRule rule{"A", {}, {"B"}};
  SchemeRender render = RuledRender(&rule);
  ASSERT_EQ(render.GetVariants().size(), 3u) << "{B, A} is rejected";
  render.EnableOption("B", true, true);
  EXPECT_EQ(render.GetEnabledOptions(), (std::vector<std::string>{"B"}));

  // The copy takes over the state with B on, so trying A without rules leaves the original
  // untouched for the check after it.
  SchemeRender withoutRules = render;
  withoutRules.EnableOption("A", true, false);
  EXPECT_EQ(withoutRules.GetEnabledOptions(), (std::vector<std::string>{"B"})) << "no variant: nothing changes";

  // With rules applied B goes off first, so the wanted set is {A}, which has a variant, instead of
  // the rejected {A, B}.
  render.EnableOption("A", true, true);
  EXPECT_EQ(render.GetEnabledOptions(), (std::vector<std::string>{"A"}));
}

TEST_F(SchemeRenderGLTest, ActivateVariantMarksSlidersOfMatchingUniformAndTypeAndApplyUploadsThem) {
  WriteVariants("F", {""});
  SchemeRender render("R", "F", "V", "");
  render.GetFloatVect().push_back({"Log", "u_a", -1.0f});
  // The log flag makes the stored -1 differ from what the shader should receive, exp(-1) or about
  // 0.37.
  render.GetFloatVect().back().logScale = true;
  // u_a exists in the program but as a float, so a vec2 slider with that name must stay unmarked.
  // u_c below is not in the program at all.
  render.GetVect2().push_back({"Wrong type", "u_a", glm::vec2(1.0f)});
  render.GetVect2().push_back({"Pair", "u_b", glm::vec2(0.25f, 0.75f)});
  render.GetVect3().push_back({"Absent", "u_c", glm::vec3(1.0f)});
  render.Reload({});
  // Matching needs the linked program's uniforms, so this comes after Reload.
  render.ActivateVariant();
  EXPECT_TRUE(render.GetFloatVect()[0].status);
  EXPECT_FALSE(render.GetVect2()[0].status);
  EXPECT_TRUE(render.GetVect2()[1].status);
  EXPECT_FALSE(render.GetVect3()[0].status);

  render.Apply();
  const GLuint program = render.GetShader()->GetProgramId();
  float a = 0.0f;
  // The value is read back from the program object itself, which shows what was really uploaded.
  glGetUniformfv(program, render.GetShader()->GetUniformLocation("u_a").location, &a);
  EXPECT_FLOAT_EQ(a, std::exp(-1.0f)) << "the shader gets GetValue";
  // For a vec2, glGetUniformfv writes two floats, so the array must hold both.
  float b[2] = {};
  glGetUniformfv(program, render.GetShader()->GetUniformLocation("u_b").location, b);
  EXPECT_FLOAT_EQ(b[1], 0.75f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SchemeRenderGLTest, SetActiveVariantOutOfRangeIsWarnedAndIgnored) {
  SchemeRender render = RuledRender(nullptr);
  // Starting from 2 tells ignoring from clamping: clamped, 4 would end at 3 and -1 at 0.
  render.SetActiveVariant(2);
  EXPECT_EQ(render.GetActiveVariant(), 2);
  render.SetActiveVariant(4);
  render.SetActiveVariant(-1);
  EXPECT_EQ(render.GetActiveVariant(), 2);
  EXPECT_TRUE(log_.Contains("Attempt to set active variant to 4 ignored; only 4 variants exist for current shader."))
      << log_.Text();
}

TEST_F(SchemeRenderGLTest, ChannelZeroReadsTheVectorBrightnessWhileColourRgbIsOn) {
  WriteVariants("F", {"", "-COLORRGB"});
  SchemeRender render("R", "F", "V", "");
  render.AddOption(Option("COLORRGB", "COLORRGB"));
  // The float brightness of -19 counts as channel 0 being off, while the vector's 0 counts as on,
  // so the answer shows which slider was read.
  render.GetFloatVect().push_back({"Brightness", "u_brightness", -19.0f});
  render.GetVect3().push_back({"Brightness", "u_brightnessRGB", glm::vec3(0.0f)});
  render.Reload({});
  EXPECT_FALSE(render.IsChannelEnabled(0));
  // This works only after Reload, since the COLORRGB variant must exist to be selected.
  render.EnableOption("COLORRGB", true, true);
  EXPECT_TRUE(render.IsChannelEnabled(0));
  render.ToggleIntensityByChannel(0, false, nullptr);
  // Switching the channel off writes -19 into component 0 of the vector slider; the float slider
  // still holds the -19 it started with.
  EXPECT_FLOAT_EQ(render.GetVec3Slider("Brightness")->value[0], -19.0f);
  EXPECT_FLOAT_EQ(render.FindFloatSlider("Brightness")->value, -19.0f);
}

}  // namespace
