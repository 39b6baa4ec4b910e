/*
 * Feeds font lists as XML text straight to the parser and checks what it hands to a recording
 * receiver, so neither an archive nor a text engine is needed. The parser passes all typefaces
 * over in one call and then each style in its own. The cases cover the order, the defaults for
 * absent values and the documents that must hand over nothing.
 */
#include "fontstyles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/logcapture.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::LogCapture;

namespace {

// Stands in for the text engine. Each style becomes one string, name:height:stroke:shadow, so a
// single comparison covers values and order. Counting the Init calls tells an empty list from no
// call at all.
struct RecordingTextEngine : FontStyleReceiver {
  void Init(const std::vector<TypefaceFiles>& list) override {
    ++inits;
    typefaces = list;
  }
  void AddFontStyle(const std::string& name, int height, int stroke, int shadow) override {
    styles.push_back(name + ":" + std::to_string(height) + ":" + std::to_string(stroke) + ":" +
                     std::to_string(shadow));
  }
  int inits = 0;
  std::vector<TypefaceFiles> typefaces;
  std::vector<std::string> styles;
};

TEST(FontStylesTest, HandsTypefacesAndStylesOverInDocumentOrder) {
  RecordingTextEngine engine;
  // The text has two top-level elements, which strict XML does not allow, and the parser has to
  // read both.
  FontStyles::Parse(R"(<?xml version="1.0"?>
<typefaces>
  <typeface name="sans">
    <styleNone value="Sans.ttf"/><styleBold value="SansBold.ttf"/>
    <styleItalic value="SansItalic.ttf"/><styleBoldItalic value="SansBI.ttf"/>
  </typeface>
  <typeface><styleNone value="Mono.ttf"/></typeface>
  <typeface><styleBold/></typeface>
</typefaces>
<styles>
  <style name="title"><height value="32"/><stroke value="2"/><shadow value="0x10"/></style>
  <style name="noHeight"><stroke value="-1"/><shadow value="1"/></style>
  <style><height value="12"/></style>
</styles>)",
                    engine);
  // Stops the test here on a wrong count, since the lines below index the list.
  ASSERT_EQ(engine.typefaces.size(), 3u);
  EXPECT_EQ(engine.typefaces[0].plain, "fonts/Sans.ttf");
  EXPECT_EQ(engine.typefaces[0].bold, "fonts/SansBold.ttf");
  EXPECT_EQ(engine.typefaces[0].italic, "fonts/SansItalic.ttf");
  EXPECT_EQ(engine.typefaces[0].boldItalic, "fonts/SansBI.ttf");
  EXPECT_EQ(engine.typefaces[1].plain, "fonts/Mono.ttf");
  EXPECT_EQ(engine.typefaces[1].bold, "");
  EXPECT_EQ(engine.typefaces[1].boldItalic, "");
  EXPECT_EQ(engine.typefaces[2].plain, "");
  // An absent element leaves the path empty, but an element without a value still gets the folder
  // in front, giving "fonts/".
  EXPECT_EQ(engine.typefaces[2].bold, "fonts/");
  // Absent numbers become 0 and an absent name stays empty, yet the style is still handed over.
  // The hexadecimal shadow 0x10 arrives as 16.
  EXPECT_THAT(engine.styles, ElementsAre("title:32:2:16", "noHeight:0:-1:1", ":12:0:0"));
}

TEST(FontStylesTest, TypefacesWithoutStylesStillReachTheEngine) {
  RecordingTextEngine engine;
  FontStyles::Parse("<typefaces><typeface><styleNone value=\"a.ttf\"/></typeface></typefaces>",
                    engine);
  EXPECT_EQ(engine.inits, 1);
  EXPECT_EQ(engine.typefaces.size(), 1u);
  EXPECT_THAT(engine.styles, IsEmpty());
}

// Styles alone, an unclosed element, plain text and an empty string all end in the same error. The
// styles-only case shows that styles are not handed over without typefaces.
TEST(FontStylesTest, DocumentsWithoutTypefacesAreReportedAndHandNothingOver) {
  for (const char* document : {"<styles><style name=\"a\"/></styles>", "<typefaces><typeface>",
                               "not xml at all", ""}) {
    LogCapture log;
    RecordingTextEngine engine;
    FontStyles::Parse(document, engine);
    EXPECT_TRUE(log.Contains("E: No root node in document!")) << document;
    EXPECT_EQ(engine.inits, 0) << document;
    EXPECT_THAT(engine.styles, IsEmpty()) << document;
  }
}

}  // namespace
