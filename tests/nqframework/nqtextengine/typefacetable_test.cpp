// The typeface table over the fonts the build packs into data.nq.
#include "nqframework/nqtextengine/typefacetable.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "support/dataarchive.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"

namespace {

// Opens a FreeType library of its own for each test. The table must be cleared before the library
// is closed, because FT_Done_FreeType also destroys the faces opened from it, and the table's own
// destructor runs only after TearDown.
class TypefaceTableTest : public testing::Test {
 protected:
  void SetUp() override {
    archive_ = testing_support::MountTestDataArchive();
    ASSERT_NE(archive_, nullptr);
    ASSERT_EQ(FT_Init_FreeType(&library_), 0);
  }
  void TearDown() override {
    table_.Clear();
    FT_Done_FreeType(library_);
  }

  std::unique_ptr<testing_support::ScopedMount> archive_;
  FT_Library library_ = nullptr;
  TypefaceTable table_;
};

TEST_F(TypefaceTableTest, EveryPackedFontOpensAndMissingStylesFallBackToTheFirstLoaded) {
  testing_support::LogCapture log;
  table_.LoadTypefaces(library_, {{"fonts/DejaVuSans.ttf", "fonts/DejaVuSans-Bold.ttf", "fonts/DejaVuSans-Oblique.ttf",
                                   "fonts/DejaVuSans-BoldOblique.ttf", 0},
                                  {"fonts/DejaVuSansMono.ttf", "fonts/DejaVuSansMono-Bold.ttf", "", "", 0}});
  EXPECT_EQ(log.Text(), "");
  ASSERT_EQ(table_.GetCount(), 2u);
  // Each typeface takes four slots in the order plain, bold, italic, bold italic, so the second
  // one starts at 4. Its bold face is slot 5 and its italic slot 6.
  for (int slot = 0; slot < 6; ++slot) EXPECT_NE(table_.GetFace(slot), nullptr) << slot;
  EXPECT_STREQ(table_.GetFace(3)->style_name, "Bold Oblique");
  // The mono typeface has no italic: its plain face stands in.
  EXPECT_EQ(table_.GetFace(6), table_.GetFace(4));
  // Two typefaces fill slots 0 to 7, so 8 is the first one past the end.
  EXPECT_EQ(table_.GetFace(8), nullptr);
  EXPECT_EQ(table_.GetFace(-1), nullptr);

  uint32_t index = 0;
  EXPECT_EQ(table_.FindGlyph('A', true, true, index), 3);
  EXPECT_NE(index, 0u);
}

TEST_F(TypefaceTableTest, ACharacterIsTakenFromTheFirstTypefaceThatHasIt) {
  testing_support::LogCapture log;
  // The first typeface's only file is missing; the second has the glyphs.
  table_.LoadTypefaces(library_, {{"fonts/NoSuchFont.ttf", "", "", "", 0}, {"fonts/DejaVuSansMono.ttf", "", "", "", 0}});
  EXPECT_TRUE(log.Contains("Missing font file: fonts/NoSuchFont.ttf")) << log.Text();
  EXPECT_EQ(table_.GetFace(0), nullptr);
  uint32_t index = 0;
  // One style flag is set, but this typeface has a plain file only. The answer is slot 4, where
  // the face was really loaded, and not 5 or 6.
  EXPECT_EQ(table_.FindGlyph('x', false, true, index), 4);
  EXPECT_EQ(index, FT_Get_Char_Index(table_.GetFace(4), 'x'));
  // No face has a private-use character: slot 0 and the index left alone.
  index = 77;
  EXPECT_EQ(table_.FindGlyph(0x10FFFD, false, false, index), 0);
  EXPECT_EQ(index, 77u);
}

TEST_F(TypefaceTableTest, AFileThatIsNotAFontLeavesItsStyleEmpty) {
  testing_support::LogCapture log;
  table_.LoadTypefaces(library_, {{"fonts/fonts.xml", "fonts/DejaVuSans-Bold.ttf", "", "", 0}});
  EXPECT_TRUE(log.Contains("Font file fonts/fonts.xml could not be opened")) << log.Text();
  // Falling back works in this direction too: with the plain file unreadable, the bold face fills
  // the plain slot.
  EXPECT_EQ(table_.GetFace(0), table_.GetFace(1));
  EXPECT_NE(table_.GetFace(0), nullptr);
}

}  // namespace
