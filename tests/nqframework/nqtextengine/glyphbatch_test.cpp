/*
 * Lays out runs of glyphs with AddGlyphs and checks the resulting quads: four vertices and six
 * indices for a glyph that is drawn, none for tabs and line breaks. Positions come out scaled by 2
 * / screen size with y pointing up, so the tests either convert them back to pixels or expect
 * scaled shifts. The screen size has to be set before glyphs are added. The last tests cover a
 * batch that fills up, with and without a flush callback.
 */
#include "nqframework/nqtextengine/glyphbatch.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/logcapture.h"

namespace {

constexpr int kScreen = 1000;

// With the defaults a quad is 6 wide and 10 high and, as top is 10, rests on the pen's y. Width
// and rows are stored in 8 bits, so they must stay below 256.
Glyph MakeGlyph(int code, float advance, int width = 6, int rows = 10) {
  Glyph glyph;
  glyph.code = code;
  glyph.advanceX = advance;
  glyph.lineHeight = 20.0f;
  glyph.ascender = 15.0f;
  glyph.descender = -5.0f;
  glyph.width = static_cast<uint8_t>(width);
  glyph.rows = static_cast<uint8_t>(rows);
  glyph.top = 10;
  return glyph;
}

class GlyphBatchTest : public testing::Test {
 protected:
  GlyphBatchTest() {
    batch_.SetScreenSize({kScreen, kScreen});
    batch_.SetAtlasSize({1024, 1024});
  }
  // Vertex v's position back in pixels.
  float PixelX(int v) const { return batch_.GetVertices()[v].x * kScreen / 2.0f; }
  // The sign turns y round: pixel 40 is stored as -0.08, and -0.08 * 1000 / -2 is 40 again.
  float PixelY(int v) const { return batch_.GetVertices()[v].y * kScreen / -2.0f; }

  GlyphBatch batch_;
};

TEST_F(GlyphBatchTest, GlyphsAdvanceFromThePenAndLineBreaksReturnToIt) {
  const std::vector<Glyph> glyphs = {MakeGlyph('a', 8), MakeGlyph('b', 8.9f), MakeGlyph(10, 0), MakeGlyph('c', 8)};
  // The pen's x drops its fraction, 100.7 to 100, and 'b' follows at 100 + 8. The quad's top is 50
  // - 10 = 40; after the break it is 20 lower, at 60.
  batch_.AddGlyphs(glyphs, {100.7f, 50.0f}, 0);
  ASSERT_EQ(batch_.GetVertexCount(), 12);
  EXPECT_EQ(batch_.GetIndexCount(), 18);
  EXPECT_FLOAT_EQ(PixelX(0), 100.0f);
  EXPECT_FLOAT_EQ(PixelX(1), 106.0f);
  EXPECT_FLOAT_EQ(PixelX(4), 108.0f);
  EXPECT_FLOAT_EQ(PixelY(0), 40.0f);
  EXPECT_FLOAT_EQ(PixelY(2), 50.0f);
  // After the break: back at the pen, one line height lower.
  EXPECT_FLOAT_EQ(PixelX(8), 100.0f);
  EXPECT_FLOAT_EQ(PixelY(8), 60.0f);
  const GlyphVertex& corner = batch_.GetVertices()[3];
  EXPECT_FLOAT_EQ(corner.u, 6.0f / 1024.0f);
  EXPECT_FLOAT_EQ(corner.v, 10.0f / 1024.0f);
}

TEST_F(GlyphBatchTest, TabsMoveToTheNextStopAndStayOnOne) {
  // The first tab is already on a stop and adds nothing. 'a' then ends at 5 and the second tab
  // moves to 8, not to 5 + 8. Vertex 4 belongs to 'b', since tabs have no vertices.
  batch_.AddGlyphs({MakeGlyph(9, 8), MakeGlyph('a', 5), MakeGlyph(9, 8), MakeGlyph('b', 5)}, {0, 0}, 0);
  EXPECT_FLOAT_EQ(PixelX(0), 0.0f);
  EXPECT_FLOAT_EQ(PixelX(4), 8.0f);
}

TEST_F(GlyphBatchTest, HorizontalAlignmentShiftsEachLineByItsWidth) {
  const std::vector<Glyph> line = {MakeGlyph('a', 50), MakeGlyph('b', 50)};
  // The line is 100 pixels wide, or 0.2 in scaled units. 0x10 shifts it by its whole width and
  // 0x20 by half; with both bits set 0x10 wins.
  const std::pair<int, float> cases[] = {{0x10, -0.2f}, {0x20, -0.1f}, {0x30, -0.2f}, {0, 0.0f}};
  for (const auto& [flags, shift] : cases) {
    GlyphBatch batch;
    batch.SetScreenSize({kScreen, kScreen});
    batch.AddGlyphs(line, {0, 0}, flags);
    EXPECT_NEAR(batch.GetVertices()[0].x, shift, 1e-6) << flags;
  }
  // Lines are aligned one by one.
  batch_.AddGlyphs({MakeGlyph('a', 100), MakeGlyph(10, 0), MakeGlyph('b', 50)}, {0, 0}, 0x10);
  EXPECT_NEAR(batch_.GetVertices()[0].x, -0.2f, 1e-6);
  EXPECT_NEAR(batch_.GetVertices()[4].x, -0.1f, 1e-6);
}

// Pens are measured from the target's centre: a label on its left half
// has a negative pen. Its line is as wide as its glyphs' advances there
// too; it read as wide as from the pen to the centre, so a centred label
// there was pushed left, off its button.
TEST_F(GlyphBatchTest, ALineIsAsWideAsItsGlyphsWhereverThePenIs) {
  const std::vector<Glyph> line = {MakeGlyph('a', 50), MakeGlyph('b', 50)};
  for (float pen : {-300.0f, -60.0f, 0.0f, 300.0f}) {
    for (const auto& [flags, shift] : {std::pair<int, float>{0x10, 100.0f}, {0x20, 50.0f}}) {
      GlyphBatch batch;
      batch.SetScreenSize({kScreen, kScreen});
      batch.AddGlyphs(line, {pen, 0.0f}, flags);
      EXPECT_NEAR(batch.GetVertices()[0].x * kScreen / 2.0f, pen - shift, 1e-3) << "pen " << pen << ", flags " << flags;
    }
  }
}

TEST_F(GlyphBatchTest, VerticalAlignmentUsesTheClosedLinesAndTheExtent) {
  // Closed lines 30 high, extent 20.
  Glyph tall = MakeGlyph('a', 8);
  // The break glyph is 20 high, so the first line gets its 30 from this glyph.
  tall.lineHeight = 30.0f;
  const std::vector<Glyph> text = {tall, MakeGlyph(10, 0), MakeGlyph('b', 8)};
  // A pixel is 2 / kScreen, so the shifts are 5 pixels for flag 1 and 10 for flag 4; with both
  // bits set, 1 wins.
  const std::pair<int, float> cases[] = {{1, 10.0f / kScreen}, {4, 20.0f / kScreen}, {5, 10.0f / kScreen}};
  for (const auto& [flags, shift] : cases) {
    GlyphBatch plain;
    plain.SetScreenSize({kScreen, kScreen});
    plain.AddGlyphs(text, {0, 0}, 0);
    GlyphBatch aligned;
    aligned.SetScreenSize({kScreen, kScreen});
    aligned.AddGlyphs(text, {0, 0}, flags);
    EXPECT_NEAR(aligned.GetVertices()[0].y - plain.GetVertices()[0].y, shift, 1e-6) << flags;
  }
}

TEST_F(GlyphBatchTest, AFullBatchFlushesBeforeACallThatDoesNotFit) {
  int flushes = 0;
  // The callback has to empty the batch, or the waiting call would still find no room.
  batch_.SetFlush([&] {
    ++flushes;
    batch_.Clear();
  });
  const std::vector<Glyph> run(1000, MakeGlyph('a', 1));
  batch_.AddGlyphs(run, {0, 0}, 0);
  batch_.AddGlyphs(run, {0, 0}, 0);
  EXPECT_EQ(flushes, 0);
  EXPECT_EQ(batch_.GetVertexCount(), 8000);
  // A run needs 4000 vertices. Two fit, and the third would make 12000, so the flush comes before
  // any of it is added and the run stays in one piece.
  batch_.AddGlyphs(run, {0, 0}, 0);
  EXPECT_EQ(flushes, 1);
  EXPECT_EQ(batch_.GetVertexCount(), 4000);
}

TEST_F(GlyphBatchTest, GlyphsBeyondTheWholeBatchAreDroppedAndLogged) {
  testing_support::LogCapture log;
  // Five glyphs more than the batch can hold even when empty. No flush is set here.
  const std::vector<Glyph> run(GlyphBatch::kMaxVertices / 4 + 5, MakeGlyph('a', 1));
  // The alignment flag makes the call shift a line whose last glyphs have no vertices.
  batch_.AddGlyphs(run, {0, 0}, 0x10);
  EXPECT_EQ(batch_.GetVertexCount(), GlyphBatch::kMaxVertices);
  EXPECT_EQ(batch_.GetIndexCount(), GlyphBatch::kMaxVertices / 4 * 6);
  EXPECT_TRUE(log.Contains("5 glyphs were not drawn")) << log.Text();
}

}  // namespace
