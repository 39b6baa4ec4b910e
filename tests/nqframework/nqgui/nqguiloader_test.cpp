// The GUI file reader and the palette, on documents whose elements draw no
// quad (no `proxy` nodes), so no GL context is needed; the GL tests cover
// proxies and drawing.
#include "nqframework/nqgui/nqguiloader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "nqframework/nqgui/buttonactors.h"
#include "nqframework/nqgui/guibutton.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guidraggable.h"
#include "nqframework/nqgui/guidraggablewindow.h"
#include "nqframework/nqgui/guilabel.h"
#include "support/dataarchive.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"

namespace {

// One loader serves all tests, so its palette and root stay as the last test left them; a test
// that needs colours loads its own first.
GUILoader& Loader() { return GUILoader::GetInstance(); }

// One entry for each rule of the reader: blanks around numbers, a repeated name, too few or too
// many numbers, a word in place of a number, a value no float can hold, and a node with another
// name.
const char* kPalette = R"(<colors>
  <color name="White" value="255,255,255,255"/>
  <color name="Spaced" value=" 0, 128 ,255 , 64 "/>
  <color name="Twice" value="1,2,3,4"/>
  <color name="Twice" value="10,20,30,40"/>
  <color name="Short" value="1,2,3"/>
  <color name="Word" value="1,two,3,4"/>
  <color name="Long" value="1,2,3,4,5"/>
  <color name="Huge" value="1e99,0,0,0"/>
  <other name="Skipped" value="1,1,1,1"/>
</colors>)";

TEST(GUIPaletteTest, EntriesAreReadAndBadOnesSkippedWithAReport) {
  // The capture has to start before the parse, since the reports on bad entries are written during
  // it.
  testing_support::LogCapture log;
  Loader().ParseColorVariables(kPalette);
  EXPECT_EQ(Loader().GetColorVariable("White"), glm::vec4(1.0f));
  const glm::vec4 spaced = Loader().GetColorVariable("Spaced");
  // The palette returns bytes divided by 255 with no colour conversion, 128 giving about 0.502;
  // the conversion happens when a proxy takes the colour.
  EXPECT_FLOAT_EQ(spaced.g, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(spaced.b, 1.0f);
  EXPECT_FLOAT_EQ(spaced.a, 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(Loader().GetColorVariable("Twice").r, 10.0f / 255.0f) << "a later entry wins";
  EXPECT_FLOAT_EQ(Loader().GetColorVariable("Long").a, 4.0f / 255.0f) << "numbers after the fourth are ignored";
  // Three different reasons to be skipped: three numbers only, a part that is no number, and 1e99,
  // far above a float's largest value of about 3.4e38. Each report names its entry.
  for (const char* skipped : {"Short", "Word", "Huge"}) {
    EXPECT_FALSE(Loader().HasColorVariable(skipped)) << skipped;
    EXPECT_TRUE(log.Contains(std::string("Color variable ") + skipped)) << skipped;
  }
  EXPECT_FALSE(Loader().HasColorVariable("Skipped")) << "only `color` siblings after the first child";
}

TEST(GUIPaletteTest, AnUnknownNameIsReportedAndTransparentBlack) {
  Loader().ParseColorVariables(kPalette);
  testing_support::LogCapture log;
  // Transparent black is also a colour an entry may hold, so HasColorVariable is the way to tell
  // an unknown name from a real one.
  EXPECT_EQ(Loader().GetColorVariable("Nope"), glm::vec4(0.0f));
  EXPECT_TRUE(log.Contains("E: Unknown color variable Nope requested."));
}

TEST(GUIPaletteTest, BrokenDocumentsLeaveAnEmptyPalette) {
  for (const char* document : {"", "<colors", "not xml at all", "<colors/>", "<a><color/></a>"}) {
    // The good palette goes in first, so "White" would still be found if a broken document left
    // the old entries standing.
    Loader().ParseColorVariables(kPalette);
    Loader().ParseColorVariables(document);
    EXPECT_FALSE(Loader().HasColorVariable("White")) << document;
  }
}

TEST(GUIPaletteTest, TheArchivesPaletteLoadsWithTheGUIRoot) {
  // The mount lasts until the end of the test, so the later failure to find a palette comes from
  // the folder and not from a missing archive.
  const std::unique_ptr<testing_support::ScopedMount> archive = testing_support::MountTestDataArchive();
  ASSERT_NE(archive, nullptr);
  // No palette is parsed here by hand: setting the root is what reads it.
  Loader().SetRootPath("Menus/");
  // Among them the room's chair highlights.
  for (const char* name : {"Button", "Transparent", "AccentDark", "Background", "Accent", "GreenTeleport"})
    EXPECT_TRUE(Loader().HasColorVariable(name)) << name;
  EXPECT_EQ(Loader().GetColorVariable("Transparent"), glm::vec4(0.0f));
  // A folder without a palette empties it without a message.
  testing_support::LogCapture log;
  // Changing the root replaces the palette as a whole, so "Button" from the former folder must not
  // survive.
  Loader().SetRootPath("NoSuchFolder/");
  EXPECT_FALSE(Loader().HasColorVariable("Button"));
  EXPECT_EQ(log.Text(), "");
  Loader().SetRootPath("");
}

TEST(GUILoaderTest, ADocumentWithoutBodyIsRefusedWithTheMessage) {
  // The body has to be a child of the document's outer element and match by exact name: a body as
  // the outer element itself, "bodies" and "Body" are all refused.
  for (const char* document : {"<body name=\"x\"/>", "<gui><element/></gui>", "", "<gui><bodies/><Body/>", "\xff\xfe<\x00",
                               "<?xml version=\"1.0\"?>"}) {
    testing_support::LogCapture log;
    EXPECT_EQ(Loader().ParseDocument(document), nullptr) << document;
    EXPECT_TRUE(log.Contains("E: No root node in document!")) << document;
  }
}

TEST(GUILoaderTest, ADocumentCutShortStillYieldsTheBodyItReached) {
  // The text ends inside the second start tag, but the body's own tag was complete, so its name is
  // already in the partial tree. The loader works on that tree despite the parse error.
  std::unique_ptr<GUIElement> root = Loader().ParseDocument(R"(<gui><body name="cut"><element name="a")");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetName(), "cut");
}

TEST(GUILoaderTest, AMissingFileIsRefusedWithTheMessage) {
  testing_support::LogCapture log;
  // The file name is logged before the attempt to open it, so both lines appear even on failure.
  EXPECT_EQ(Loader().LoadDOC("NoSuchMenu.xml"), nullptr);
  EXPECT_TRUE(log.Contains("I: GUILoader::LoadDOC Reading GUI xml file: NoSuchMenu.xml"));
  EXPECT_TRUE(log.Contains("E: Missing file: NoSuchMenu.xml"));
}

TEST(GUILoaderTest, ElementsGetTheirClassNameAnchorsAndChildren) {
  // Mixes valid attributes with unknown units, anchor names, classes, actors and child nodes, to
  // show which are dropped and which fall back to a default.
  const char* document = R"(<gui><body name="menu">
      <position width.abs="1"/>
      <element name="ok" class="Button" action="close" argument="1" actor="SlidingButton">
        <position left.abs="0.5" right.rel="10" cleft.pt="3" height.px="2" middle.abs="4" top.="1"/>
      </element>
      <element name="box" class="CheckBox" action="mute" argument="a" checked="yes"/>
      <element name="off" class="CheckBox" checked="no"/>
      <element name="handle" class="Draggable" action="pick" argument="dropped"/>
      <element name="window" class="DraggableWindow" action="drag" argument="w"/>
      <element name="plain" class="button" actor="NoSuchActor"><element name="inner"/></element>
      <element name="radio" class="RadioButton" actor="SlidingButton"/>
      <element name="slider" class="Slider"/>
      <ignored name="notAnElement"/>
    </body></gui>)";
  std::unique_ptr<GUIElement> root = Loader().ParseDocument(document);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetName(), "menu");
  ASSERT_EQ(root->GetAnchors().size(), 5u) << "its own anchor, then the four that fill the viewport";
  EXPECT_EQ(root->GetAnchors()[0].kind, kAnchorWidth);
  // The loader appends these after the anchors from the file, in this order and with value 0, so
  // the body covers the whole viewport.
  const int32_t fill[] = {kAnchorTop, kAnchorLeft, kAnchorRight, kAnchorBottom};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(root->GetAnchors()[i + 1].kind, fill[i]);
    EXPECT_EQ(root->GetAnchors()[i + 1].value, 0.0f);
  }
  // Only the direct `element` nodes count: `position`, `ignored` and the nested "inner" are not
  // among the eight.
  EXPECT_EQ(root->GetChildCount(), 8u);

  auto* ok = dynamic_cast<Button*>(root->FindChild("ok"));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->GetAction(), "close");
  EXPECT_EQ(ok->GetArgument(), "1");
  EXPECT_NE(dynamic_cast<SlidingButtonActor*>(ok->GetActor()), nullptr);
  const std::vector<GUIAnchor>& anchors = ok->GetAnchors();
  ASSERT_EQ(anchors.size(), 6u);
  // The order of the attributes is kept. An unknown unit such as "px", or none after the dot,
  // counts as absolute; an unknown name such as "middle" keeps its slot but is marked as ignored.
  const GUIAnchor expected[] = {{kAnchorLeft, kUnitAbsolute, 0.5f}, {kAnchorRight, kUnitPercent, 10},
                                {kAnchorCentreLeft, kUnitPoints, 3},  {kAnchorHeight, kUnitAbsolute, 2},
                                {kAnchorIgnored, kUnitAbsolute, 4},   {kAnchorTop, kUnitAbsolute, 1}};
  for (size_t i = 0; i < anchors.size(); ++i) {
    EXPECT_EQ(anchors[i].kind, expected[i].kind) << i;
    EXPECT_EQ(anchors[i].unit, expected[i].unit) << i;
    EXPECT_EQ(anchors[i].value, expected[i].value) << i;
  }

  auto* box = dynamic_cast<CheckBox*>(root->FindChild("box"));
  ASSERT_NE(box, nullptr);
  // "yes" counts as checked, as "true" does in other documents; "no" does not.
  EXPECT_TRUE(box->IsChecked());
  EXPECT_EQ(box->GetArgument(), "a");
  EXPECT_FALSE(dynamic_cast<CheckBox*>(root->FindChild("off"))->IsChecked());
  auto* handle = dynamic_cast<Draggable*>(root->FindChild("handle"));
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->GetAction(), "pick");
  EXPECT_EQ(handle->GetArgument(), "") << "a draggable's argument stays empty";
  ASSERT_NE(dynamic_cast<DraggableWindow*>(root->FindChild("window")), nullptr);
  // Unlike the plain draggable above, the window does keep its argument.
  EXPECT_EQ(dynamic_cast<DraggableWindow*>(root->FindChild("window"))->GetArgument(), "w");

  // The unknown class "button" still yields an element, only a plain one without widget behaviour,
  // and the unknown actor name falls back to the default actor.
  GUIElement* plain = root->FindChild("plain");
  EXPECT_EQ(dynamic_cast<GUIWidget*>(plain), nullptr) << "class names are case-sensitive";
  EXPECT_NE(dynamic_cast<DefaultGUIActor*>(plain->GetActor()), nullptr);
  // The search starts at the root, so FindChild also reaches elements below the direct children.
  EXPECT_NE(root->FindChild("inner"), nullptr);
  EXPECT_NE(dynamic_cast<DefaultGUIActor*>(root->FindChild("radio")->GetActor()), nullptr)
      << "a radio button never takes an actor";
  EXPECT_EQ(root->FindChild("notAnElement"), nullptr);
  EXPECT_NE(root->FindChild("slider"), nullptr);
}

TEST(GUILoaderTest, LabelsReadTheirTextAndAlignment) {
  struct Case {
    const char* attributes;
    int flags;
  };
  // Right and bottom are the defaults. A known align0 replaces them both, so HCENTER alone leaves
  // no vertical flag; a known align1 is then added, so VCENTER without align0 joins right and
  // bottom. Unknown or lower-case words change nothing.
  const Case cases[] = {
      {"", Label::kRight | Label::kBottom},
      {R"(align0="LEFT" align1="TOP")", Label::kLeft | Label::kTop},
      {R"(align0="left")", Label::kRight | Label::kBottom},
      {R"(align0="HCENTER" align1="SIDEWAYS")", Label::kHCentre},
      {R"(align1="VCENTER")", Label::kRight | Label::kBottom | Label::kVCentre},
  };
  for (const Case& c : cases) {
    // The outer element is called "g" here: its name does not matter, only that it holds a body.
    const std::string document =
        std::string(R"(<g><body><element name="l" class="Label" text="Hi &amp; bye" )") + c.attributes + "/></body></g>";
    std::unique_ptr<GUIElement> root = Loader().ParseDocument(document);
    ASSERT_NE(root, nullptr);
    auto* label = dynamic_cast<Label*>(root->FindChild("l"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetFlags(), c.flags) << c.attributes;
    // The entity is decoded by the XML parser before the label sees the text.
    EXPECT_EQ(label->GetText(), "Hi & bye");
    EXPECT_EQ(label->GetFontIndex(), -1) << "no font attribute";
  }
}

TEST(GUILoaderTest, NestingDeeperThanTheLimitIsCutWithAReport) {
  std::string document = "<gui><body name=\"level0\">";
  // Far more levels than a usual stack could take if each one cost a nested call, so the limit has
  // to stop the descent itself.
  constexpr int kLevels = 100000;
  for (int i = 1; i <= kLevels; ++i) document += "<element name=\"level" + std::to_string(i) + "\">";
  for (int i = 0; i < kLevels; ++i) document += "</element>";
  document += "</body></gui>";
  testing_support::LogCapture log;
  std::unique_ptr<GUIElement> root = Loader().ParseDocument(document);
  ASSERT_NE(root, nullptr);
  // The body is level 0, so "level64" is the last element kept and "level65" the first one
  // dropped.
  EXPECT_NE(root->FindChild("level64"), nullptr);
  EXPECT_EQ(root->FindChild("level65"), nullptr);
  EXPECT_TRUE(log.Contains("E: GUI element level64 nests deeper than 64 levels; its children are dropped."));
  // The tree that was cut has to be usable as well, so it is laid out once.
  root->Layout(GUIViewport(), 0.0f, true);
}

// Damaged copies of a good document (bytes flipped, cut short) load or are
// refused, and never crash.
TEST(GUILoaderTest, DamagedDocumentsNeverCrash) {
  const std::string good = R"(<gui><body name="m"><position left.rel="5"/>
      <element name="a" class="Button" action="x"><position width.pt="120" ctop.abs="0.2"/>
        <element name="b" class="CheckBox" checked="true"/></element>
      <element name="c" class="Label" text="t" align0="LEFT"/></body></gui>)";
  // The fixed seed gives the same damaged documents on every run, so a failing round can be
  // repeated.
  std::mt19937 random(31);
  testing_support::LogCapture log;
  for (int round = 0; round < 2000; ++round) {
    std::string damaged = good;
    // One to four bytes are overwritten. A position may come up twice or receive the value it
    // already had, so a few rounds may change less.
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) damaged[random() % damaged.size()] = static_cast<char>(random() % 256);
    // Every third round, starting with the first, also cuts the text to a length from 0 to one
    // less than its size, so an empty document can occur.
    if (round % 3 == 0) damaged.resize(random() % damaged.size());
    std::unique_ptr<GUIElement> root = Loader().ParseDocument(damaged);
    // Null is a valid outcome here; a tree that did load is laid out too, so that damaged anchors
    // are put to use.
    if (root != nullptr) root->Layout(GUIViewport(), 0.0f, true);
  }
}

// The markup reads every '<' as the start of a tag and drops one that
// starts none, so a shipped label written "<" (a "previous" button) would
// show nothing. Texts set in code are the menus' own tests' business.
TEST(GUILoaderTest, NoShippedLabelHoldsALessThanSignTheMarkupWouldDrop) {
  // "<c#" is only the start of a tag, since the colour digits after it vary; the others are
  // complete.
  const char* const tags[] = {"<b>", "</b>", "<i>", "</i>", "<c#", "</c>", "<n>"};
  int labels = 0;
  // The menus are read from the source tree, directly and not through the loader, so this needs no
  // mounted archive.
  for (const auto& entry : std::filesystem::directory_iterator(VELQUOR_TESTS_SOURCE_DIR "/../resources/Menus")) {
    if (entry.path().extension() != ".xml") continue;
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(entry.path().c_str())) << entry.path();
    for (const pugi::xpath_node& found : document.select_nodes("//element[@class='Label']")) {
      ++labels;
      // The parser has already turned "&lt;" into "<", so this is the text the label's markup
      // would get.
      const std::string text = found.node().attribute("text").value();
      for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        // Compares each tag with the text from this position on: "<b>Hi" matches "<b>", while a
        // lone "<" or "< Back" matches none and fails.
        const bool tag = std::any_of(std::begin(tags), std::end(tags),
                                     [&](const char* t) { return text.compare(at, std::strlen(t), t) == 0; });
        EXPECT_TRUE(tag) << entry.path().filename() << " " << found.node().attribute("name").value() << ": " << text;
      }
    }
  }
  // Without a minimum count the test would pass just as well when it found no labels to look at.
  EXPECT_GT(labels, 100) << "the shipped layouts were not found";
}

}  // namespace
