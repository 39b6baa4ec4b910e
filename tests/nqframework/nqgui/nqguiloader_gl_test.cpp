// GUI files with quads: proxies, materials and colours as the loader builds
// them, and a loaded tree drawn into a 400 x 200 target (layout x -2..2,
// y -1..1, 0.01 units per pixel) and read back.
#include "nqframework/nqgui/nqguiloader.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqgui/guibutton.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guidraggablewindow.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtextengine/textengine.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "support/dataarchive.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "support/guirecorder.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"

namespace {

using testing_support::Rgba;

constexpr int kWidth = 400;
constexpr int kHeight = 200;
// Recorder, widgets and sent events all use this one category, so they hear each other.
constexpr uint64_t kMask = 4;

// The aspect has to equal kWidth / kHeight, here 400 / 200 = 2, or the layout no longer matches
// the projection below and the pixel positions in the tests shift.
GUIViewport LoaderViewport() {
  GUIViewport viewport;
  viewport.aspect = 2.0f;
  viewport.widthPx = kWidth;
  viewport.heightPx = kHeight;
  return viewport;
}

// Maps the layout one to one onto the target: x = 0 falls on pixel 200 and y = 0 on row 100.
const glm::mat4 kViewProjection = glm::ortho(-2.0f, 2.0f, -1.0f, 1.0f, -1.0f, 1.0f);

// Gives each test a GL context of its own and the mounted test archive, with the shader, texture
// and menu roots pointing into it. Members are destroyed in reverse order, so the context goes
// before the archive is unmounted.
class GUILoaderGLTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    archive_ = testing_support::MountTestDataArchive();
    ASSERT_NE(archive_, nullptr);
    // The context is new for each test while static state and the managers live on, so the current
    // program is reset before anything draws.
    NQ::Shader::ResetCurrentProgram();
    NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
    NQ::TextureManager::GetInstance().SetRootPath("Textures/");
    // Setting this root also reads the folder's palette, so it has to come after the mount; the
    // "$Button" colour below depends on it.
    GUILoader::GetInstance().SetRootPath("Menus/");
  }
  // The loader is a singleton, so a root left in place would carry over into later tests in the
  // same process.
  void TearDown() override { GUILoader::GetInstance().SetRootPath(""); }

  // Wraps the elements in the smallest document the loader accepts. The result is the body
  // element, owned by the caller, or null when parsing fails.
  std::unique_ptr<GUIElement> Parse(const std::string& elements) {
    return GUILoader::GetInstance().ParseDocument("<gui><body name=\"root\">" + elements + "</body></gui>");
  }
  // Loads a single quad with the given attributes and returns its colour by value, since the tree
  // it came from dies on return.
  glm::vec4 ColourOf(const std::string& proxyAttributes) {
    std::unique_ptr<GUIElement> root =
        Parse("<element name=\"e\" class=\"Static\"><proxy shader=\"GUIFlat\" " + proxyAttributes + "/></element>");
    return root->FindChild("e")->GetRenderProxy().GetColor();
  }

  std::unique_ptr<testing_support::ScopedMount> archive_;
  testing_support::HiddenGLContext context_;
};

TEST_F(GUILoaderGLTest, ProxyColoursAreFourBytesOrAPaletteName) {
  const glm::vec4 half = ColourOf("color=\"255,0,0,128\"");
  EXPECT_FLOAT_EQ(half.r, 1.0f);
  EXPECT_FLOAT_EQ(half.g, 0.0f);
  // 128 / 255 is 0.50196, so alpha stays as written; raised to the power 2.2 like a palette colour
  // it would be about 0.22.
  EXPECT_NEAR(half.a, 0.50196f, 1e-5f);
  // 256 is 0x100, whose low byte is 0, so the value wraps instead of being clamped to 255.
  EXPECT_FLOAT_EQ(ColourOf("color=\"256,0,0,255\"").r, 0.0f) << "the low 8 bits";
  EXPECT_EQ(ColourOf("color=\"255,0,0\""), glm::vec4(1.0f)) << "three parts keep the default";
  EXPECT_EQ(ColourOf("color=\"\""), glm::vec4(1.0f));
  EXPECT_EQ(ColourOf("color=\"$Transparent\""), glm::vec4(0.0f));
  const glm::vec4 button = GUILoader::GetInstance().GetColorVariable("Button");
  // The palette returns the value as written and the proxy holds it raised to 2.2, so the two
  // differ unless a channel is 0 or 1.
  EXPECT_NEAR(ColourOf("color=\"$Button\"").b, std::pow(button.b, 2.2f), 1e-5f) << "stored linear";

  testing_support::LogCapture log;
  // An unknown name leaves the proxy's default white in place, although the palette itself answers
  // such a name with transparent black.
  EXPECT_EQ(ColourOf("color=\"$NoSuchColour\""), glm::vec4(1.0f));
  EXPECT_TRUE(log.Contains("E: Unknown color variable NoSuchColour found while parsing GUI XML."));
}

TEST_F(GUILoaderGLTest, ProxiesGetTheQuadTheMaterialTexturesAndTextureWindow) {
  // The elements cover a full set of attributes, lists with the wrong number of parts, classes
  // that get no quad even with a proxy node, and an element with no proxy at all.
  std::unique_ptr<GUIElement> root = Parse(R"(
      <element name="tex" class="Button">
        <proxy shader="GUITextured" texture0="ColorMap_1.pvr" texture2="ColorMap_2.pvr" uv0="0.5,0.5" uvt="2,3"
               radius="0.25"/></element>
      <element name="odd" class="Static"><proxy shader="GUIFlat" uv0="1,2,3" uvt="4"/></element>
      <element name="label" class="Label"><proxy shader="GUIFlat" color="1,2,3,4"/></element>
      <element name="mesh" class="TriangleMesh"><proxy shader="GUIFlat"/></element>
      <element name="bare" class="Static"><element name="child"/></element>)");
  ASSERT_NE(root, nullptr);
  NQ::RenderProxy& textured = root->FindChild("tex")->GetRenderProxy();
  ASSERT_NE(textured.GetMesh(), nullptr);
  ASSERT_NE(textured.GetMaterial(), nullptr);
  EXPECT_EQ(textured.GetMaterial()->GetName(), "tex");
  // The file names texture0 and texture2 but no texture1; the gap takes up no unit, so two
  // textures remain.
  EXPECT_EQ(textured.GetMaterial()->GetTextures().size(), 2u) << "non-empty textures on consecutive units";
  EXPECT_NE(textured.GetMaterial()->GetParameterIndex("u_local2dTransform"), -1);
  EXPECT_EQ(textured.GetUV0(), glm::vec2(0.0f)) << "integers only";
  EXPECT_EQ(textured.GetUVT(), glm::vec2(2.0f, 3.0f));
  EXPECT_FLOAT_EQ(textured.GetRadius(), 0.25f);

  // Three parts for uv0 and one for uvt are not pairs, so both attributes are dropped and the
  // defaults 0,0 and 1,1 stay.
  NQ::RenderProxy& odd = root->FindChild("odd")->GetRenderProxy();
  EXPECT_EQ(odd.GetUV0(), glm::vec2(0.0f));
  EXPECT_EQ(odd.GetUVT(), glm::vec2(1.0f));
  // The label's proxy even names a colour, 1,2,3,4, and still reads as white: without a quad the
  // proxy's attributes are not applied.
  for (const char* quadless : {"label", "mesh", "bare"}) {
    EXPECT_EQ(root->FindChild(quadless)->GetRenderProxy().GetMesh(), nullptr) << quadless;
    EXPECT_EQ(root->FindChild(quadless)->GetRenderProxy().GetColor(), glm::vec4(1.0f)) << quadless;
  }
  EXPECT_NE(root->FindChild("child"), nullptr);
}

TEST_F(GUILoaderGLTest, ACheckBoxWritesItsStateIntoItsShader) {
  std::unique_ptr<GUIElement> root =
      Parse(R"(<element name="box" class="CheckBox" checked="true"><proxy shader="GUICheckBox"/></element>)");
  auto* box = dynamic_cast<CheckBox*>(root->FindChild("box"));
  ASSERT_NE(box, nullptr);
  NQ::MaterialInstance& material = *box->GetRenderProxy().GetMaterial();
  // Reads a shader parameter from the material's raw value block: name to index, index to byte
  // offset, then a copy of four bytes into a float. The start value -1 cannot be taken for a
  // stored 0 or 1.
  const auto value = [&material](const char* name) {
    const int index = material.GetParameterIndex(name);
    EXPECT_NE(index, -1) << name;
    float stored = -1.0f;
    std::memcpy(&stored, material.GetValues() + material.GetMaterial()->GetParameter(index)->GetOffset(), 4);
    return stored;
  };
  EXPECT_EQ(value("u_checked"), 1.0f);
  EXPECT_EQ(value("u_enabled"), 1.0f);
  // Nothing is drawn between the setters and the checks, so the setters themselves have to write
  // into the material.
  box->SetChecked(false);
  box->SetEnabled(false);
  EXPECT_EQ(value("u_checked"), 0.0f);
  EXPECT_EQ(value("u_enabled"), 0.0f);
}

TEST_F(GUILoaderGLTest, TheMessagePromptOfTheArchiveLoads) {
  // The name is relative to the root set in SetUp, so this reads from the mounted archive.
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("MessagePrompt.xml");
  ASSERT_NE(root, nullptr);
  EXPECT_NE(dynamic_cast<DraggableWindow*>(root->FindChild("window")), nullptr);
  EXPECT_NE(dynamic_cast<Label*>(root->FindChild("message")), nullptr);
  EXPECT_NE(dynamic_cast<Button*>(root->FindChild("confirm")), nullptr);
  EXPECT_NE(dynamic_cast<CheckBox*>(root->FindChild("dontAskAgain")), nullptr);
  EXPECT_NE(root->FindChild("window")->GetRenderProxy().GetMaterial()->GetShader(), nullptr);
}

// A window with a button, a check box and a label, drawn and read back.
class GUIDrawTest : public GUILoaderGLTest {
 protected:
  void SetUp() override {
    GUILoaderGLTest::SetUp();
    // Init returns 0 on success. The target has the size the probes below count in, one pixel for
    // each layout pixel.
    ASSERT_EQ(target_.Init(kWidth, kHeight, false, false, true, false), 0);
    // The fonts have to be loaded before the engine counts as initialised; TearDown frees them, so
    // this runs again for each test.
    Core::LoadFontStyles();
    TextEngine& text = TextEngine::GetInstance();
    ASSERT_TRUE(text.IsInitialised());
    // At 72 dots per inch a point is one pixel, which keeps text sizes independent of the screen.
    text.SetDPI(72, 72);
    text.SetShader(NQ::ShaderManager::GetInstance().GetShader("textShader.fs", "textShader.vs", ""));
    // Percentages are taken from the parent. The window is 60% of 400 = 240 pixels wide, centred
    // on 200. The button's right edge lies 10% of 240 = 24 pixels inside 320, and its width is 25%
    // of 240 = 60. The box is 30% of 100 = 30 pixels high, and constAspect makes it as wide.
    root_ = Parse(R"(
      <element name="window" class="DraggableWindow" action="move">
        <proxy shader="GUIFlat" color="255,0,0,255"/>
        <position cleft.rel="50" ctop.rel="50" width.rel="60" height.rel="50"/>
        <element name="ok" class="Button" action="close" argument="1">
          <proxy shader="GUIFlat" color="0,255,0,255"/>
          <position right.rel="10" bottom.rel="10" width.rel="25" height.rel="30"/>
        </element>
        <element name="box" class="CheckBox" action="check">
          <proxy shader="GUICheckBox" color="255,255,255,255"/>
          <position left.rel="10" bottom.rel="10" height.rel="30" constAspect.abs="1"/>
        </element>
        <element name="caption" class="Label" text="Hello" font="default" align0="LEFT">
          <position left.rel="10" top.rel="10" width.rel="50" height.rel="30"/>
        </element>
      </element>)");
    ASSERT_NE(root_, nullptr);
  }
  // The tree goes first, while the text engine its label uses is still loaded; both are released
  // before the base class and its GL context go.
  void TearDown() override {
    root_.reset();
    TextEngine::GetInstance().SetShader(nullptr);
    TextEngine::GetInstance().Free();
    GUILoaderGLTest::TearDown();
  }

  // Draws the tree once into the target and reads it back. It lays the tree out first, which also
  // makes it the step that gives widgets their place for hit tests.
  testing_support::GLPixels Render() {
    target_.Bind();
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Without a depth test the drawing order decides, so children cover the window drawn before
    // them.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    TextEngine::GetInstance().SetScreenSize({kWidth, kHeight});
    root_->Layout(LoaderViewport(), 0.016f, true);
    root_->Draw(kViewProjection, true);
    // The text is drawn by the engine after the whole tree, so it lies on top of the quads.
    TextEngine::GetInstance().Render();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return testing_support::GLPixels::OfFramebuffer(target_.GetId(), kWidth, kHeight);
  }

  NQ::FBO target_;
  std::unique_ptr<GUIElement> root_;
};

const Rgba kBlack{0, 0, 0, 255};
const Rgba kRed{255, 0, 0, 255};
const Rgba kGreen{0, 255, 0, 255};
const Rgba kWhite{255, 255, 255, 255};

// Compares red, green and blue with a tolerance of 3 and ignores alpha: 252 passes for 255, 251
// does not.
bool Near(const Rgba& a, const Rgba& b) {
  for (size_t i = 0; i < 3; ++i)
    if (std::abs(int(a[i]) - int(b[i])) > 3) return false;
  return true;
}

// Window: pixels x 80..320, y 50..150 (rows from the bottom). Button:
// x 236..296, y 60..90. Check box: x 104..134, y 60..90, a 3-pixel frame.
// Label: pen at its bottom-left corner (104, 110), ink above it.
TEST_F(GUIDrawTest, AWindowWithAButtonAndALabelDrawsAtItsAnchors) {
  const testing_support::GLPixels pixels = Render();
  struct Probe {
    int x, y;
    Rgba colour;
    const char* what;
  };
  // Several probes sit two pixels to either side of an edge, such as 78 and 82 around the window's
  // left edge at 80, so a shift of a few pixels fails. The unchecked box's middle shows the window
  // through it.
  const Probe probes[] = {
      {20, 20, kBlack, "outside the window"},     {200, 180, kBlack, "above the window"},
      {78, 100, kBlack, "left of the window"},    {82, 100, kRed, "the window's left edge"},
      {318, 52, kRed, "the window's corner"},     {322, 100, kBlack, "right of the window"},
      {300, 130, kRed, "the window"},             {266, 75, kGreen, "the button's centre"},
      {238, 62, kGreen, "the button's corner"},   {234, 75, kRed, "left of the button"},
      {266, 92, kRed, "above the button"},        {105, 75, kWhite, "the check box's frame"},
      {119, 75, kRed, "the unchecked box's middle"}};
  for (const Probe& probe : probes) {
    const Rgba got = pixels.At(probe.x, probe.y);
    EXPECT_TRUE(Near(got, probe.colour)) << probe.what << " at " << probe.x << "," << probe.y << ": "
                                         << int(got[0]) << " " << int(got[1]) << " " << int(got[2]);
  }
  // The text's ink (light pixels other than the check box): above the
  // label's pen at its bottom-left corner, inside the label's box.
  int inkLeft = kWidth, inkRight = -1, inkBottom = kHeight, inkTop = -1;
  // The bounds start inside out, at 400 and -1, so the first ink pixel replaces them; a right
  // bound still at -1 means there was no ink.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Rgba p = pixels.At(x, y);
      const bool inBox = x >= 104 && x < 134 && y >= 60 && y < 90;
      // Both green and blue have to be high, which rules out the red window and the green button.
      // The white check box would pass and is left out by its place.
      if (p[1] < 100 || p[2] < 100 || inBox) continue;
      inkLeft = std::min(inkLeft, x);
      inkRight = std::max(inkRight, x);
      inkBottom = std::min(inkBottom, y);
      inkTop = std::max(inkTop, y);
    }
  ASSERT_GE(inkRight, 0) << "no text was drawn";
  // The label spans 50% of the window's 240 pixels from x 104 and rows 110 to 140; the limits
  // leave a few pixels for the space beside a glyph and for ink just under the baseline.
  EXPECT_GE(inkLeft, 104);
  EXPECT_LE(inkLeft, 108);
  EXPECT_GE(inkBottom, 108);
  EXPECT_LE(inkTop, 140);
  EXPECT_GT(inkRight - inkLeft, 30) << "a word, not a speck";
}

TEST_F(GUIDrawTest, ClickingTheCheckBoxFillsItAndTheButtonSendsItsAction) {
  NQ::EventManager manager;
  testing_support::GUIEventRecorder recorder(manager, kMask);
  // The layout inside Render gives the widgets their rectangles; without it the cursor would have
  // nothing to hit.
  Render();
  root_->RegisterListeners(&manager, kMask);
  // The button event is sent without a position, so the move has to come first: it tells the
  // widgets where the press and the release happen.
  const auto click = [&](float x, float y) {
    manager.Send(NQ::BasicEvents::GUICursorMove{x, y, 0}, kMask);
    for (bool pressed : {true, false}) {
      NQ::BasicEvents::GUICursorButton button;
      button.pressed = pressed;
      manager.Send(button, kMask);
    }
  };
  // Pixel to layout: the centre (119, 75) gives (119 - 200) / 100 = -0.81 and (75 - 100) / 100 =
  // -0.25. The button's centre at 266 gives 0.66 in the same way.
  click(-0.81f, -0.25f);  // the check box's centre
  click(0.66f, -0.25f);   // the button's centre
  // The window under both saw the presses too; only the widgets act.
  ASSERT_GE(recorder.actions.size(), 2u);
  EXPECT_EQ(recorder.actions[0].action, "check");
  EXPECT_TRUE(recorder.actions[0].state);
  bool closed = false;
  // The window may add its own actions in between, so the button's action is searched for and not
  // expected at a fixed index.
  for (const auto& action : recorder.actions) closed |= action.action == "close" && action.argument == "1";
  EXPECT_TRUE(closed);
  EXPECT_TRUE(Near(Render().At(119, 75), kWhite));
  root_.reset();  // its widgets leave the manager before it goes
}

TEST_F(GUIDrawTest, ElementsWhollyOutsideTheirClipAreSkippedAndOverlappingOnesDrawnWhole) {
  // Gives the elements their rectangles once; the clips set below are compared with these.
  root_->Layout(LoaderViewport(), 0.0f, true);
  GUIElement* window = root_->FindChild("window");
  // Layout gives every element the viewport as its clip; Draw alone keeps
  // what is set here.
  const auto draw = [&] {
    target_.Bind();
    glViewport(0, 0, kWidth, kHeight);
    glClear(GL_COLOR_BUFFER_BIT);
    root_->Draw(kViewProjection, true);
    return testing_support::GLPixels::OfFramebuffer(target_.GetId(), kWidth, kHeight);
  };
  // The clip starts at x 1.3, pixel 330, and the window ends at pixel 320, so they do not meet.
  window->SetClipRect({1.3f, 1.0f}, {2.0f, -1.0f});
  testing_support::GLPixels pixels = draw();
  EXPECT_TRUE(Near(pixels.At(300, 130), kBlack));
  EXPECT_TRUE(Near(pixels.At(266, 75), kBlack)) << "the children go with it";
  // The clip now starts at pixel 290. The window reaches 320 and the button 296, so both overlap
  // it, while the check box ends at 134. The clip is set on the window alone and still decides for
  // its children.
  window->SetClipRect({0.9f, 1.0f}, {2.0f, -1.0f});
  pixels = draw();
  EXPECT_TRUE(Near(pixels.At(100, 130), kRed)) << "drawn whole, not cut";
  EXPECT_TRUE(Near(pixels.At(119, 75), kRed)) << "the box lies wholly outside the clip: skipped";
  EXPECT_TRUE(Near(pixels.At(266, 75), kGreen)) << "the button overlaps the clip a little";
}

struct Ink {
  int left, right, bottom, top;  // pixels, rows from the bottom; right < 0 for none
};

// The light pixels of a picture.
Ink InkOf(const testing_support::GLPixels& pixels) {
  Ink ink{kWidth, -1, kHeight, -1};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Green alone is enough here because the alignment tests draw nothing but light text on
      // black. The threshold leaves out faint edge pixels.
      if (pixels.At(x, y)[1] < 100) continue;
      ink = {std::min(ink.left, x), std::max(ink.right, x), std::min(ink.bottom, y), std::max(ink.top, y)};
    }
  return ink;
}

// A label's text sits in its box as its flags say: against the left or
// right edge or centred across it, against the top or the bottom (the
// baseline; the texts have no descenders) or centred up and down, one line
// or two. The box: pixels x 100..300, y 50..150 (rows from the bottom).
TEST_F(GUIDrawTest, ALabelsTextSitsInItsBoxAsItsAlignmentSays) {
  enum Place { kStart, kMiddle, kEnd };  // left or bottom, centre, right or top
  struct Case {
    const char* align0;
    const char* align1;
    const char* text;
    Place across, up;
  };
  // The entities turn into "<n>" when the XML is read, which the label's markup takes as a line
  // break, so the last two rows have two lines.
  const Case cases[] = {
      {"LEFT", "TOP", "HELLO", kStart, kEnd},         {"HCENTER", "TOP", "HELLO", kMiddle, kEnd},
      {"RIGHT", "TOP", "HELLO", kEnd, kEnd},          {"LEFT", "VCENTER", "HELLO", kStart, kMiddle},
      {"HCENTER", "VCENTER", "HELLO", kMiddle, kMiddle}, {"RIGHT", "VCENTER", "HELLO", kEnd, kMiddle},
      {"LEFT", "BOTTOM", "HELLO", kStart, kStart},    {"HCENTER", "BOTTOM", "HELLO", kMiddle, kStart},
      {"RIGHT", "BOTTOM", "HELLO", kEnd, kStart},     {"LEFT", "TOP", "ONE&lt;n&gt;TWO", kStart, kEnd},
      {"HCENTER", "VCENTER", "ONE&lt;n&gt;TWO", kMiddle, kMiddle},
  };
  for (const Case& c : cases) {
    // The assignment frees the previous tree, so each picture holds one label only.
    root_ = Parse(std::string(R"(<element name="caption" class="Label" font="default" text=")") + c.text +
                  "\" align0=\"" + c.align0 + "\" align1=\"" + c.align1 + R"(">
          <position cleft.rel="50" ctop.rel="50" width.rel="50" height.rel="50"/></element>)");
    ASSERT_NE(root_, nullptr);
    const Ink ink = InkOf(Render());
    SCOPED_TRACE(std::string(c.align0) + " " + c.align1 + " " + c.text + ": ink x " + std::to_string(ink.left) +
                 ".." + std::to_string(ink.right) + ", y " + std::to_string(ink.bottom) + ".." +
                 std::to_string(ink.top));
    ASSERT_GE(ink.right, 0) << "no text was drawn";
    EXPECT_GT(ink.right - ink.left, 20) << "a word, not a speck";
    // The lower limit is 49 and not 50, which allows one row of ink under the baseline.
    EXPECT_TRUE(ink.left >= 100 && ink.right < 300 && ink.bottom >= 49 && ink.top < 150) << "inside the box";
    switch (c.across) {
      case kStart: EXPECT_LE(ink.left, 104); break;
      // The box runs from 100 to 300, so centred ink has bounds that add up to 400, for example
      // 170 and 230. A tolerance of 6 on the sum lets the centre be 3 pixels off.
      case kMiddle: EXPECT_NEAR(ink.left + ink.right, 400, 6); break;
      case kEnd: EXPECT_GE(ink.right, 292); break;
    }
    switch (c.up) {
      case kStart: EXPECT_LE(ink.bottom, 51); break;
      // The same sum for the rows: 50 + 150 = 200, with the centre allowed 4 pixels of play.
      case kMiddle: EXPECT_NEAR(ink.bottom + ink.top, 200, 8); break;
      case kEnd: EXPECT_GE(ink.top, 140); break;
    }
  }
}

}  // namespace
