// The text engine with the fonts and programs the build packs into data.nq,
// loaded the way the Core loads them.
#include "nqframework/nqtextengine/textengine.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtextengine/glyphatlas.h"
#include "nqframework/nqtextengine/glyphbatch.h"
#include "nqframework/nqtextengine/textmeasure.h"
#include "nqframework/nqtextengine/textpipeline.h"
#include "nqframework/nqrender/renderstats.h"
#include "support/glcontext.h"
#include "support/dataarchive.h"
#include "support/logcapture.h"

namespace {

const glm::ivec4 kTextWhite(255, 255, 255, 255);
const TextPipeline::Colour kWhiteColour{255, 255, 255, 255};

// The context is a member, so it is already current when SetUp makes the engine load its fonts.
// The engine is one instance shared by all tests, so whatever a test leaves in it has to be
// removed in TearDown.
class TextEngineTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    archive_ = testing_support::MountTestDataArchive();
    ASSERT_NE(archive_, nullptr);
    Core::LoadFontStyles();
    engine_.SetDPI(72, 72);
    ASSERT_TRUE(engine_.IsInitialised());
  }
  void TearDown() override {
    // A test may hand over a program that is a local of its own body and is gone by now, so the
    // engine must let go of the pointer first. Free has to run here because the context member is
    // destroyed only after TearDown.
    engine_.SetShader(nullptr);
    engine_.Free();
  }

  // Goes straight to the pipeline, past the engine's own text handling, with the engine's current
  // dpi. The result is a reference to the pipeline's stored layout, so tests that compare glyphs
  // of two layouts copy them first.
  const std::vector<Glyph>& Layout(const std::string& text, int style = 0, bool bold = false) {
    const glm::ivec2 dpi = engine_.GetDPI();
    return engine_.GetPipeline()->Layout(text, kWhiteColour, style, dpi.x, dpi.y, false, bold, false);
  }

  std::unique_ptr<testing_support::ScopedMount> archive_;
  testing_support::HiddenGLContext context_;
  TextEngine& engine_ = TextEngine::GetInstance();
};

TEST_F(TextEngineTest, TheFontsFileReachesTheEngineAndTheFirstGlyphLandsAtThreeThree) {
  EXPECT_EQ(engine_.GetFontIndex("title"), 1);
  EXPECT_EQ(engine_.GetFontIndex("no such style"), 0);
  // Empty text still gets the padding: width 0 is made odd, giving 1, and 4 more make 5.
  EXPECT_EQ(engine_.MeasureString("", kTextWhite, 0), glm::ivec2(5, 0));
  const std::vector<Glyph>& glyphs = Layout("A");
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0].code, 'A');
  EXPECT_EQ(glyphs[0].atlasX, 3);
  EXPECT_EQ(glyphs[0].atlasY, 3);
  EXPECT_GT(glyphs[0].advanceX, 10.0f);
  EXPECT_GT(glyphs[0].width, 0);
}

TEST_F(TextEngineTest, BoldTagsMeasureAsTheBoldGlyphsAndAddNoWidth) {
  float bold = 0.0f;
  for (const Glyph& glyph : Layout("ab", 0, true)) bold += glyph.advanceX;
  const glm::ivec2 tagged = engine_.MeasureString("<b>ab</b>", kTextWhite, 0);
  // The raw advances are summed first and padded once, as for a whole line; padding each glyph
  // would give a larger width.
  EXPECT_EQ(tagged.x, TextMeasure::PaddedWidth(bold));
  EXPECT_GT(tagged.x, engine_.MeasureString("ab", kTextWhite, 0).x);
  EXPECT_GT(engine_.MeasureString("a<n>b", kTextWhite, 0).y, tagged.y);
}

TEST_F(TextEngineTest, LayoutsAreCachedPerTextAndColour) {
  const std::vector<Glyph>* first = &Layout("cached");
  // Equal addresses show that the second call returned the stored layout instead of building
  // another. The count of 1 also requires that no layout of an earlier test is left in the shared
  // engine.
  EXPECT_EQ(&Layout("cached"), first);
  EXPECT_EQ(engine_.GetPipeline()->GetCachedCount(), 1u);
  // Everything but the colour matches the earlier call, the dpi included, so the colour alone must
  // make the second entry.
  engine_.GetPipeline()->Layout("cached", {255, 0, 0, 255}, 0, 72, 72, false, false, false);
  EXPECT_EQ(engine_.GetPipeline()->GetCachedCount(), 2u);
}

TEST_F(TextEngineTest, DpisSharingTheirLowByteGetGlyphsOfTheirOwnSize) {
  const float at72 = Layout("W")[0].advanceX;
  engine_.SetDPI(328, 328);  // 328 = 0x148: the same low byte as 72
  const float at328 = Layout("W")[0].advanceX;
  // The ratio should be about 4.56. If sizes were told apart by the low byte alone, the 72 dpi
  // glyphs would come back and the ratio would be 1.
  EXPECT_NEAR(at328 / at72, 328.0f / 72.0f, 0.1f);
}

TEST_F(TextEngineTest, AFullAtlasStartsAgainAndDropsTheLayoutsThatPointedIntoIt) {
  const int huge = engine_.AddFontStyle("huge", 160, 0, 0);
  const uint32_t generation = engine_.GetAtlas()->GetGeneration();
  // One layout per character of Latin-1 and Latin Extended-A.
  std::string text;
  // Stops as soon as the generation changes, so text keeps the character whose layout filled the
  // atlas; the checks after the loop depend on that.
  for (char32_t code = 0x41; code < 0x180 && engine_.GetAtlas()->GetGeneration() == generation; ++code) {
    // Writes the code point as UTF-8. Two bytes are enough for everything below 0x180: 0xE9
    // becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
    text = code < 0x80 ? std::string(1, static_cast<char>(code))
                       : std::string{static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
    Layout(text, huge);
  }
  ASSERT_NE(engine_.GetAtlas()->GetGeneration(), generation) << "the atlas never filled";
  // Only the layout that filled the atlas remains, laid out anew.
  EXPECT_EQ(engine_.GetPipeline()->GetCachedCount(), 1u);
  // The same place the very first glyph of a new atlas gets, so the glyph was put in again after
  // the restart and does not keep its old position.
  EXPECT_EQ(Layout(text, huge)[0].atlasX, 3);
  EXPECT_EQ(Layout(text, huge)[0].atlasY, 3);
}

TEST_F(TextEngineTest, CellsTooLargeForTheRecordAreDrawnEmptyButKeepTheirAdvance) {
  const int oversized = engine_.AddFontStyle("oversized", 400, 0, 0);
  // Must exist before the layout below, because the message is logged while the glyph is being
  // made.
  testing_support::LogCapture log;
  const Glyph glyph = Layout("W", oversized)[0];
  EXPECT_EQ(glyph.width, 0);
  EXPECT_EQ(glyph.rows, 0);
  EXPECT_GT(glyph.advanceX, 255.0f);
  EXPECT_TRUE(log.Contains("does not fit the atlas record")) << log.Text();
}

TEST_F(TextEngineTest, AnOutlinedGlyphFillsTheStrokedCell) {
  const int plain = engine_.AddFontStyle("plain", 24, 0, 0);
  const int outlined = engine_.AddFontStyle("outlined", 24, 2, 0);
  const Glyph inner = Layout("O", plain)[0];
  const Glyph outer = Layout("O", outlined)[0];
  EXPECT_EQ(inner.strokeWidth, 0);
  EXPECT_EQ(outer.width, outer.strokeWidth);
  EXPECT_EQ(outer.rows, outer.strokeRows);
  // An outline of 2 adds 2 pixels on each side, 4 in all; the tolerance of 1 leaves room for
  // rounding to whole pixels.
  EXPECT_NEAR(outer.width, inner.width + 4, 1);
  EXPECT_NEAR(outer.rows, inner.rows + 4, 1);
}

TEST_F(TextEngineTest, WrappingUsesTheMeasuredWidths) {
  // The limit is exactly the measured width of the first two words, so this also fixes the edge
  // case: a line as wide as the limit still fits.
  const int width = engine_.MeasureString("one two", kTextWhite, 0).x;
  EXPECT_EQ(engine_.GetWordWrappedString("one two three", width, 0), "one two<n>three ");
}

TEST_F(TextEngineTest, TextThatIsNotUtf8IsConvertedOrRefused) {
  testing_support::LogCapture log;
  // The byte B5 is the micro sign in Latin-1, but alone it is not valid UTF-8. The pipeline
  // refuses it and logs, while MeasureString below converts it to C2 B5 first.
  EXPECT_EQ(Layout("5 \xB5m").size(), 0u);
  EXPECT_TRUE(log.Contains("Text could not be laid out")) << log.Text();
  const glm::ivec2 converted = engine_.MeasureString("5 \xB5m", kTextWhite, 0);
  EXPECT_EQ(converted, engine_.MeasureString("5 \xC2\xB5m", kTextWhite, 0));
  // Being wider than the text without the sign shows that the sign was measured and not just
  // dropped.
  EXPECT_GT(converted.x, engine_.MeasureString("5 m", kTextWhite, 0).x);
}

// An off-screen colour target the test draws into and reads back.
class Target {
 public:
  // Needs a current context and leaves itself bound, with the viewport set to its size. Clearing
  // to all zeros lets the tests take a non-zero colour byte as ink.
  Target(int width, int height) : width_(width), height_(height) {
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  ~Target() {
    // Binds the default framebuffer again before deleting. The object must go out of scope while
    // its context is still current.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &colour_);
    glDeleteFramebuffers(1, &framebuffer_);
  }
  // Rows from the top.
  std::vector<uint8_t> Read() const {
    // Four bytes a pixel make every row a multiple of 4 bytes long, so OpenGL's default pack
    // alignment adds no padding and this size is exact.
    std::vector<uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<uint8_t> flipped(pixels.size());
    const size_t row = static_cast<size_t>(width_) * 4;
    // OpenGL returns the bottom row first. With a height of 200, output row 0 is taken from row
    // 199.
    for (int y = 0; y < height_; ++y)
      std::copy_n(pixels.begin() + (height_ - 1 - y) * row, row, flipped.begin() + y * row);
    return flipped;
  }

 private:
  int width_;
  int height_;
  GLuint framebuffer_ = 0;
  GLuint colour_ = 0;
};

TEST_F(TextEngineTest, ADrawnWordsInkLiesInsideItsMeasuredBox) {
  constexpr int kWidth = 400;
  constexpr int kHeight = 200;
  Target target(kWidth, kHeight);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  // A program of the test's own, from the archive's text shader files.
  NQ::Shader program;
  NQ::Shader::ResetCurrentProgram();
  program.Compile("", "textShader", NQ::FileSystem::OpenFile("shaders/textShader.vs"),
                  NQ::FileSystem::OpenFile("shaders/textShader.fs"), NQ::FileHandle());
  engine_.SetShader(&program);
  engine_.SetScreenSize({kWidth, kHeight});
  // The word has a two-byte character, letters that reach below the baseline and a bold glyph, so
  // the measured box has to account for all of them.
  const std::string word = "Hägj<b>W</b>";
  float extent = 0.0f;
  const glm::ivec2 size = engine_.MeasureString(word, kTextWhite, 0, &extent);
  const float ascender = Layout("H")[0].ascender;
  // Closes the frame that draws of earlier tests counted into.
  RenderStats::GetInstance().UpdateFPS(0.0f);
  // Pen at (-100, 20) pixels from the centre: 72 dpi makes points pixels.
  engine_.DrawString(word, kTextWhite, 0, {-100.0f, 20.0f}, 0, false);
  const int32_t drawCalls = RenderStats::GetInstance().GetLastDrawCalls();
  // DrawString only collects the glyphs; the draw call is issued here. Plain and bold glyphs go
  // out in one call, and the batch is empty afterwards.
  engine_.Render();
  // Closes the frame so that the call just made shows up as the last frame's count.
  RenderStats::GetInstance().UpdateFPS(0.0f);
  EXPECT_EQ(RenderStats::GetInstance().GetLastDrawCalls(), 1) << drawCalls;
  EXPECT_EQ(engine_.GetBatch()->GetIndexCount(), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  const std::vector<uint8_t> pixels = target.Read();
  const int left = kWidth / 2 - 100;
  // The pen sits on the baseline, 20 pixels below the centre, so the box starts one ascender above
  // it: 100 + 20 minus the ascender. The left edge is 200 - 100 = 100.
  const int top = kHeight / 2 + 20 - static_cast<int>(ascender);
  // The bounds start inside out, so the first ink pixel sets all four. If there is none, inkRight
  // stays -1 and the assertion after the loops stops the test.
  int inkLeft = kWidth, inkRight = -1, inkTop = kHeight, inkBottom = -1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Looks at the green byte only, which is enough for white text on a cleared target.
      if (pixels[(static_cast<size_t>(y) * kWidth + x) * 4 + 1] == 0) continue;
      inkLeft = std::min(inkLeft, x);
      inkRight = std::max(inkRight, x);
      inkTop = std::min(inkTop, y);
      inkBottom = std::max(inkBottom, y);
    }
  }
  ASSERT_GE(inkRight, 0) << "nothing was drawn";
  EXPECT_GE(inkLeft, left);
  EXPECT_LT(inkRight, left + size.x);
  // The ascender was cut to whole pixels, so the true top can lie up to one pixel higher than the
  // computed one.
  EXPECT_GE(inkTop, top - 1);
  EXPECT_LE(inkBottom, top + size.y);
  EXPECT_EQ(size.y, static_cast<int>(extent));
  // The ink spans most of the box: the word was drawn where it was measured.
  EXPECT_GT(inkRight - inkLeft, size.x / 2);
  EXPECT_GT(inkBottom - inkTop, size.y / 2);
}

// The engine and the program it was handed outlive the context they were
// set up in, as in a host that makes its window again: in the next context
// the atlas starts over and the program builds itself again.
TEST(TextEngineContextTest, TextOfAnEngineSetUpInAnEarlierContextIsDrawnInTheNext) {
  const std::unique_ptr<testing_support::ScopedMount> archive = testing_support::MountTestDataArchive();
  ASSERT_NE(archive, nullptr);
  TextEngine& engine = TextEngine::GetInstance();
  {
    testing_support::HiddenGLContext first;
    ASSERT_TRUE(first.Valid());
    NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
    Core::LoadFontStyles();
    engine.SetDPI(72, 72);
    // This program belongs to the shader manager and not to the block, so the pointer the engine
    // holds stays good after the first context is gone.
    engine.SetShader(NQ::ShaderManager::GetInstance().GetShader("textShader.fs", "textShader.vs", ""));
    EXPECT_GT(engine.MeasureString("Hello", kTextWhite, 0).x, 0) << "the glyphs go into this context's atlas";
  }
  // Created only after the block has destroyed the first context. Fonts and shader are not set
  // again, so drawing has to work with what the engine kept.
  testing_support::HiddenGLContext second;
  ASSERT_TRUE(second.Valid());
  constexpr int kWidth = 200;
  constexpr int kHeight = 100;
  Target target(kWidth, kHeight);
  engine.SetScreenSize({kWidth, kHeight});
  engine.DrawString("Hello", kTextWhite, 0, {-50.0f, 10.0f}, 0, false);
  engine.Render();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const std::vector<uint8_t> pixels = target.Read();
  int ink = 0;
  // Starts at 1 and steps by 4 to visit each pixel's green byte. Only values above 128 count,
  // which leaves out the faint edges of the letters.
  for (size_t i = 1; i < pixels.size(); i += 4) ink += pixels[i] > 128 ? 1 : 0;
  EXPECT_GT(ink, 40) << "the word shows";
  // Both calls come before the end of the scope, while the second context still exists to release
  // the engine's objects in.
  engine.SetShader(nullptr);
  engine.Free();
}

}  // namespace
