// The widgets that build GL resources or draw: histograms, radio button
// groups from the item template, timelines with their tick marks, the
// scroll window's scissor box, and every widget class as the GUI files
// name it. Drawn into a 400 x 200 target (layout x -2..2, y -1..1, 0.01
// units per pixel) and read back.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "foundation/voxels/renderschemes/renderschemes.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guidoublescrubbingslider.h"
#include "nqframework/nqgui/guihistogram.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guimultiscrubbingslider.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/guiscrollwindownodrag.h"
#include "nqframework/nqgui/guiscrubbingslider.h"
#include "nqframework/nqgui/guiseekbar.h"
#include "nqframework/nqgui/guitimeline.h"
#include "nqframework/nqgui/guitrianglemesh.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "support/dataarchive.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "support/guirecorder.h"
#include "support/restoredmounts.h"

namespace {

using testing_support::Rgba;

// The size, the aspect of 2 in WidgetsViewport and the bounds of kWidgetsViewProjection belong
// together. The tests read fixed pixels worked out from 100 pixels per unit in both directions, so
// changing one means changing the others and every pixel position below.
constexpr int kWidgetsWidth = 400;
constexpr int kWidgetsHeight = 200;
// Recorder, widgets and every Send use this same mask, so that sender and listeners agree.
constexpr uint64_t kWidgetsMask = 64;

GUIViewport WidgetsViewport() {
  GUIViewport viewport;
  viewport.aspect = 2.0f;
  viewport.widthPx = kWidgetsWidth;
  viewport.heightPx = kWidgetsHeight;
  return viewport;
}

// Halves x and leaves y as it is: layout x 1 goes to clip 0.5, which is pixel 300 of 400.
const glm::mat4 kWidgetsViewProjection = glm::ortho(-2.0f, 2.0f, -1.0f, 1.0f, -1.0f, 1.0f);

// Alpha is not compared, so the fourth number of an expected colour has no effect. A difference of
// 3 per channel passes and 4 fails. The casts to int keep the subtraction signed.
bool NearColour(const Rgba& a, const Rgba& b) {
  for (size_t i = 0; i < 3; ++i)
    if (std::abs(int(a[i]) - int(b[i])) > 3) return false;
  return true;
}

// The value of a float or vec4 parameter of the element's material.
template <class T>
T MaterialValue(GUIElement& element, const char* name) {
  // The value comes from this instance's own block of values, while the offset into it comes from
  // the base material's description of the parameter. sizeof(T) bytes are copied without a type
  // check, so T has to match the parameter: int32_t for an integer uniform, not float.
  NQ::MaterialInstance& material = *element.GetRenderProxy().GetMaterial();
  const int index = material.GetParameterIndex(name);
  EXPECT_NE(index, -1) << name;
  // With an unknown name the expectation above fails but the function goes on, and the caller gets
  // this value-initialised result instead of a read at index -1.
  T stored{};
  if (index != -1) {
    std::memcpy(&stored, material.GetValues() + material.GetMaterial()->GetParameter(index)->GetOffset(),
                sizeof(T));
  }
  return stored;
}

// Members are destroyed in reverse order, so the tree, the event manager and the framebuffer go
// while the GL context still exists. Keep context_ above whatever may hold GL objects.
class GUIWidgetsGLTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    archive_ = testing_support::MountTestDataArchive();
    ASSERT_NE(archive_, nullptr);
    // Each test creates its own context, in which a program remembered from the previous test
    // would mean nothing.
    NQ::Shader::ResetCurrentProgram();
    // These managers are singletons, so their root paths persist beyond this fixture. They must be
    // set before Parse or Render loads a shader, texture or template by relative name.
    NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
    NQ::TextureManager::GetInstance().SetRootPath("Textures/");
    GUILoader::GetInstance().SetRootPath("Menus/");
  }
  void TearDown() override {
    // Released here rather than by the destructor, so that the elements go before the loader's
    // path changes and before any other member.
    root_.reset();
    GUILoader::GetInstance().SetRootPath("");
  }

  // Replaces the previous tree, so pointers that Find returned earlier are dead after a second
  // call. The assertion leaves only this function, not the test that called it.
  void Parse(const std::string& elements) {
    root_ = GUILoader::GetInstance().ParseDocument("<gui><body name=\"root\">" + elements + "</body></gui>");
    ASSERT_NE(root_, nullptr);
  }
  // Null stands for two failures: no element of that name, or one of another class. The
  // dynamic_cast is thus what verifies that a class name in the XML made the right C++ type. The
  // pointer is owned by root_.
  template <class T>
  T* Find(const std::string& name) {
    auto* found = dynamic_cast<T*>(root_->FindChild(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // One full frame: clear, layout, draw, read back. The framebuffer is created on the first call
  // and reused by later ones, so a test can change a widget and render again. Uniforms that a
  // widget writes while drawing can only be checked after this.
  testing_support::GLPixels Render() {
    if (target_.GetId() == NQ::FBO::kNoFramebuffer) {
      EXPECT_EQ(target_.Init(kWidgetsWidth, kWidgetsHeight, false, false, true, false), 0);
    }
    target_.Bind();
    glViewport(0, 0, kWidgetsWidth, kWidgetsHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Sets the blend and depth state on each call, since a widget drawn in an earlier frame may
    // have changed it.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Layout has to come first, as drawing uses the rectangles it computes. Its viewport has the
    // same aspect as the projection, otherwise the pixel positions in the tests would not hold.
    root_->Layout(WidgetsViewport(), 0.0f, true);
    root_->Draw(kWidgetsViewProjection, true);
    // GL keeps an error until it is asked for, so this one check covers every call of the frame
    // and of any GL work before it.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return testing_support::GLPixels::OfFramebuffer(target_.GetId(), kWidgetsWidth, kWidgetsHeight);
  }

  std::unique_ptr<testing_support::ScopedMount> archive_;
  testing_support::HiddenGLContext context_;
  NQ::FBO target_;
  // Outlives the tree, whose listeners leave it when they go.
  NQ::EventManager manager_;
  std::unique_ptr<GUIElement> root_;
};

// Each element tests one class name through Find, and the attributes that are left out or odd show
// the defaults. Values given in the XML differ from those defaults, so that an attribute that is
// not read shows up.
TEST_F(GUIWidgetsGLTest, TheGUIFilesNameEveryWidget) {
  Parse(R"(
      <element name="histogram" class="Histogram"/>
      <element name="slider" class="Slider" action="a" argument="b" min="2" max="4" increment="0.5"/>
      <element name="scrub" class="ScrubbingSlider" min="-1"/>
      <element name="seek" class="SeekBar" min="5" max="9" increment="3"/>
      <element name="double" class="DoubleSlider" min="0" max="10" minIncrement="2" maxDecrement="3"/>
      <element name="doubleScrub" class="DoubleScrubbingSlider"/>
      <element name="multi" class="MultiSlider" max="3" increment="0.25"/>
      <element name="multiScrub" class="MultiScrubbingSlider"/>
      <element name="scroll" class="ScrollWindow" internalLengthPt="1650" direction="horizontal"/>
      <element name="noDrag" class="ScrollWindowNoDrag" direction="sideways"/>
      <element name="timeline" class="Timeline" seconds="12.5"><position width.abs="2"/></element>
      <element name="radio" class="RadioButton" action="choose"/>)");
  Find<Histogram>("histogram");
  auto* slider = Find<Slider>("slider");
  EXPECT_EQ(slider->GetAction(), "a");
  EXPECT_EQ(slider->GetArgument(), "b");
  EXPECT_FLOAT_EQ(slider->GetMin(), 2.0f);
  EXPECT_FLOAT_EQ(slider->GetMax(), 4.0f);
  EXPECT_FLOAT_EQ(slider->GetIncrement(), 0.5f);
  // Only min is given here. A missing increment reads as -1, as it does for multiScrub below.
  auto* scrub = Find<ScrubbingSlider>("scrub");
  EXPECT_FLOAT_EQ(scrub->GetMax(), 0.0f) << "0 when absent";
  EXPECT_FLOAT_EQ(scrub->GetIncrement(), -1.0f);
  // The XML gives min 5 and increment 3, yet the seek bar keeps its own 0 and 0.001.
  auto* seek = Find<SeekBar>("seek");
  EXPECT_FLOAT_EQ(seek->GetMin(), 0.0f) << "a seek bar reads no range";
  EXPECT_FLOAT_EQ(seek->GetIncrement(), 0.001f);
  // Both thumbs start at 0. The lower one steps by minIncrement to 2, the upper one by
  // maxDecrement to -3 and is clamped to 0. These steps clamp to the range only, not to each
  // other, so the lower value may end above the upper.
  auto* twoThumbs = Find<DoubleSlider>("double");
  twoThumbs->IncrementMin();
  twoThumbs->DecrementMax();
  EXPECT_FLOAT_EQ(twoThumbs->GetMinValue(), 2.0f);
  EXPECT_FLOAT_EQ(twoThumbs->GetMaxValue(), 0.0f) << "0 - 3 clamped to the range";
  Find<DoubleScrubbingSlider>("doubleScrub");
  EXPECT_FLOAT_EQ(Find<MultiSlider>("multi")->GetIncrement(), 0.25f);
  EXPECT_FLOAT_EQ(Find<MultiScrubbingSlider>("multiScrub")->GetIncrement(), -1.0f);
  auto* scroll = Find<ScrollWindow>("scroll");
  EXPECT_FLOAT_EQ(scroll->GetInternalLength(), 1650.0f);
  EXPECT_FALSE(scroll->IsVertical());
  // A direction that is not known, such as "sideways", gives a vertical window.
  EXPECT_TRUE(Find<ScrollWindowNoDrag>("noDrag")->IsVertical());
  auto* timeline = Find<Timeline>("timeline");
  // Seconds in the XML become whole milliseconds: 12.5 gives 12500. The base width is taken from
  // width.abs of the position.
  EXPECT_EQ(timeline->GetDuration(), 12500);
  EXPECT_FLOAT_EQ(timeline->GetBaseWidth(), 2.0f);
  EXPECT_EQ(Find<RadioButton>("radio")->GetAction(), "choose");
}

// A histogram over the lower half of the target: x -1..1 (pixels 100..300),
// y -1..0 (rows 0..100).
class HistogramGLTest : public GUIWidgetsGLTest {
 protected:
  // The percentages are of the 4 x 2 layout: left 25 % is 1 unit, so x starts at -1, and width 50
  // % is 2 units, so it ends at 1. Height 50 % is 1 unit up from y -1.
  void SetUp() override {
    GUIWidgetsGLTest::SetUp();
    Parse(R"(<element name="h" class="Histogram"><proxy shader="GUIHistogram" color="255,255,255,255"/>
               <position left.rel="25" width.rel="50" bottom.abs="0" height.rel="50"/></element>)");
    histogram_ = Find<Histogram>("h");
  }
  void TearDown() override {
    schemes_.reset();
    GUIWidgetsGLTest::TearDown();
  }
  // Render schemes whose current render has the sliders the histogram reads.
  RenderSchemes& Schemes() {
    // Each channel gets its own limits, and only the second one is narrower than the common 0.1 to
    // 0.9. That lets the test tell which of the two limits won in which channel.
    SchemeRender render;
    render.GetVect2().push_back(Vec2Slider{"Threshold", "u_threshold", {0.1f, 0.9f}});
    render.GetVect4().push_back(Vec4Slider{"RGBA Threshold Low", "u_low", {0.0f, 0.2f, 0.0f, 0.0f}});
    render.GetVect4().push_back(Vec4Slider{"RGBA Threshold High", "u_high", {1.0f, 0.5f, 1.0f, 1.0f}});
    const std::vector<SchemeRender> saved = RenderSchemes::GetRenders();
    // The list of renders is shared by the whole process and is read when a RenderSchemes is
    // constructed. It is swapped for a single render just for that moment, which makes it the
    // current one, and then put back for other tests.
    RenderSchemes::GetRenders() = {render};
    schemes_ = std::make_unique<RenderSchemes>();
    RenderSchemes::GetRenders() = saved;
    return *schemes_;
  }

  Histogram* histogram_ = nullptr;
  std::unique_ptr<RenderSchemes> schemes_;
};

TEST_F(HistogramGLTest, TheBinsReachTheShaderFirstBinIncluded) {
  // 256 bins lie across 200 pixels, starting at pixel 100. Pixel 150 reads bin (150 - 100) / 200 *
  // 256 = 64, inside the red half, and pixel 250 reads bin 192, which is empty. A bin of 1 fills
  // the whole height, so row 50 is covered.
  std::vector<glm::vec4> bins(256, glm::vec4(0.0f));
  for (size_t i = 0; i < 128; ++i) bins[i] = {1.0f, 0.0f, 0.0f, 0.0f};
  histogram_->SetBins(bins);
  testing_support::GLPixels pixels = Render();
  EXPECT_TRUE(NearColour(pixels.At(150, 50), Rgba{255, 0, 0, 255})) << "the lower intensities: red";
  EXPECT_TRUE(NearColour(pixels.At(250, 50), Rgba{0, 0, 0, 255})) << "empty bins";
  EXPECT_TRUE(NearColour(pixels.At(150, 150), Rgba{0, 0, 0, 255})) << "above the histogram";

  // The whole width on the first bin, which only the first element of the
  // array holds.
  bins.assign(256, glm::vec4(0.0f));
  bins[0] = {0.0f, 1.0f, 0.0f, 0.0f};
  histogram_->SetBins(bins);
  // 0.001 of 256 bins is 0.256, still inside bin 0. Pixels near the right end (250) and the left
  // end (110) therefore show the same green bin.
  histogram_->SetXThresholds({0.001f, 0.0f});
  pixels = Render();
  EXPECT_TRUE(NearColour(pixels.At(250, 50), Rgba{0, 255, 0, 255}));
  EXPECT_TRUE(NearColour(pixels.At(110, 10), Rgba{0, 255, 0, 255}));
}

TEST_F(HistogramGLTest, TheCurrentRendersThresholdsAreClampedPerChannel) {
  histogram_->SetUseRenderScheme(true);
  Render();
  EXPECT_EQ(MaterialValue<glm::vec4>(*histogram_, "u_thresholdLow"), glm::vec4(0.0f)) << "no schemes yet";
  Histogram::SetRenderSchemes(&Schemes());
  Render();
  // The low limit is the larger of the common and the channel's value, the high limit the smaller.
  // For the second channel max(0.1, 0.2) = 0.2 and min(0.9, 0.5) = 0.5; the others fall back to
  // 0.1 and 0.9.
  EXPECT_EQ(MaterialValue<glm::vec4>(*histogram_, "u_thresholdLow"), glm::vec4(0.1f, 0.2f, 0.1f, 0.1f));
  EXPECT_EQ(MaterialValue<glm::vec4>(*histogram_, "u_thresholdHigh"), glm::vec4(0.9f, 0.5f, 0.9f, 0.9f));
  EXPECT_EQ(MaterialValue<glm::vec4>(*histogram_, "u_channelSwitch"), glm::vec4(1.0f));

  histogram_->SetUseRenderScheme(false);
  // With the render scheme off, neither this setter nor the draw writes the uniform, so it still
  // holds the ones from the previous Render.
  histogram_->SetChannelSwitch(glm::vec4(0.0f, 1.0f, 0.0f, 0.0f));
  Render();
  EXPECT_EQ(MaterialValue<glm::vec4>(*histogram_, "u_channelSwitch"), glm::vec4(1.0f)) << "left as it was";
  // The pointer is static and outlives this test, while schemes_ is destroyed in TearDown. Without
  // this, a later histogram would read a destroyed object.
  Histogram::SetRenderSchemes(nullptr);
}

TEST_F(GUIWidgetsGLTest, RadioItemsFillTheGridColumnByColumn) {
  Parse(R"(<element name="radio" class="RadioButton" action="pick"/>)");
  auto* radio = Find<RadioButton>("radio");
  const std::vector<std::string> labels{"a", "b", "c", "d", "e", "f", "g"};
  // A negative colour asks for the default, which the probe below shows to be the AccentDark
  // variable.
  radio->Build({3, 3}, 2, labels, glm::vec4(-1.0f));
  ASSERT_EQ(radio->GetChildCount(), 7u);
  struct Place {
    int index;
    float left;
    float top;
  };
  // With three rows, item i goes to column i / 3 and row i % 3, each a third of the parent. Item 4
  // is in column 1, row 1; item 6 in column 2, row 0; item 2 in column 0, row 2.
  for (const Place& place : {Place{4, 100.0f / 3.0f, 100.0f / 3.0f}, Place{6, 200.0f / 3.0f, 0.0f},
                             Place{2, 0.0f, 200.0f / 3.0f}}) {
    const std::vector<GUIAnchor>& anchors = radio->GetChild(static_cast<size_t>(place.index))->GetAnchors();
    ASSERT_GE(anchors.size(), 2u);
    // The position in the grid is appended after the anchors an item already has, so it is read
    // from the end: left first, then top.
    const GUIAnchor& left = anchors[anchors.size() - 2];
    const GUIAnchor& top = anchors.back();
    EXPECT_EQ(left.kind, kAnchorLeft);
    EXPECT_EQ(left.unit, kUnitPercent);
    EXPECT_NEAR(left.value, place.left, 1e-4f) << place.index;
    EXPECT_EQ(top.kind, kAnchorTop);
    EXPECT_NEAR(top.value, place.top, 1e-4f) << place.index;
  }
  CheckBox* box = radio->ItemCheckBox(5);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetAction(), "pick");
  // The item's index as text is what tells listeners which item was chosen, as all items share one
  // action.
  EXPECT_EQ(box->GetArgument(), "5");
  EXPECT_FALSE(box->IsChecked());
  EXPECT_TRUE(radio->ItemCheckBox(2)->IsChecked());
  const glm::vec4 accent = GUILoader::GetInstance().GetColorVariable("AccentDark");
  // The accent is passed through SetColor and GetColor of a spare element, so that both sides are
  // compared in the form the render proxy keeps.
  GUIElement probe;
  probe.GetRenderProxy().SetColor(accent);
  EXPECT_EQ(box->GetRenderProxy().GetColor(), probe.GetRenderProxy().GetColor());
  EXPECT_EQ(dynamic_cast<Label*>(radio->GetChild(5)->FindChild("CheckBoxLabel"))->GetText(), "f");

  // Seven labels again, so the existing items are kept and only the selection moves to 4. New
  // texts need a different count to take effect.
  radio->Build({3, 3}, 4, {"1", "2", "3", "4", "5", "6", "7"}, glm::vec4(1.0f));
  EXPECT_EQ(dynamic_cast<Label*>(radio->GetChild(5)->FindChild("CheckBoxLabel"))->GetText(), "f")
      << "the same count keeps the texts";
  for (int i = 0; i < 7; ++i) EXPECT_EQ(radio->ItemCheckBox(i)->IsChecked(), i == 4) << i;

  radio->Select(9);
  radio->Select(-1);
  EXPECT_EQ(radio->GetSelectedIndex(), 4) << "an index outside the items is ignored";
  radio->Select(0);
  EXPECT_TRUE(radio->ItemCheckBox(0)->IsChecked());
  EXPECT_FALSE(radio->ItemCheckBox(4)->IsChecked());

  // Two labels instead of seven, so the items are made anew. With the row count raised to one,
  // item 1 moves to the next column and its top stays at 0.
  radio->Build({0, 0}, 0, {"x", "y"}, glm::vec4(1.0f));
  ASSERT_EQ(radio->GetChildCount(), 2u) << "a grid of no rows lays out as one";
  EXPECT_NEAR(radio->GetChild(1)->GetAnchors().back().value, 0.0f, 1e-6f);

  radio->Build({1, 5}, 0, {"a", "b", "c", "d", "e"}, glm::vec4(1.0f));
  // Hiding the last 2 of 5 leaves items 0 to 2. Both the item's visibility and its check box's
  // active flag change, and the items stay in the tree with their indices.
  radio->HideLastItems(2);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(radio->GetChild(static_cast<size_t>(i))->IsVisible(), i < 3) << i;
    EXPECT_EQ(radio->ItemCheckBox(i)->IsActive(), i < 3) << i;
  }
  // Applies to items that are already built: the label's first two anchors are changed in place,
  // so no new Build is needed.
  radio->SetLabelSide(RadioButton::kLabelAbove);
  const GUIElement* label = radio->GetChild(0)->FindChild("CheckBoxLabel");
  EXPECT_FLOAT_EQ(label->GetAnchors()[0].value, 0.0f);
  EXPECT_FLOAT_EQ(label->GetAnchors()[1].value, -60.0f);
}

TEST_F(GUIWidgetsGLTest, AClickMovesTheSelectionAndAClickOnTheSelectedItemKeepsIt) {
  Parse(R"(<element name="radio" class="RadioButton" action="pick">
             <position left.abs="0" top.abs="0" right.abs="0" bottom.abs="0"/></element>)");
  auto* radio = Find<RadioButton>("radio");
  radio->Build({1, 3}, 0, {"a", "b", "c"}, glm::vec4(1.0f));
  testing_support::GUIEventRecorder recorder(manager_, kWidgetsMask);
  // GetCenter below needs a finished layout, and the cursor is sent to that centre.
  root_->Layout(WidgetsViewport(), 0.0f, true);
  root_->RegisterListeners(&manager_, kWidgetsMask);
  // The button event carries no position, so the cursor has to be moved onto the item before the
  // press. A default-constructed button event is the release that completes the click.
  const auto click = [&](int index) {
    const glm::vec2 centre = radio->ItemCheckBox(index)->GetCenter();
    manager_.Send(NQ::BasicEvents::GUICursorMove{centre.x, centre.y, 0}, kWidgetsMask);
    NQ::BasicEvents::GUICursorButton press;
    press.pressed = true;
    manager_.Send(press, kWidgetsMask);
    manager_.Send(NQ::BasicEvents::GUICursorButton{}, kWidgetsMask);
  };
  click(2);
  EXPECT_EQ(radio->GetSelectedIndex(), 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(radio->ItemCheckBox(i)->IsChecked(), i == 2) << i;
  // Press and release together give one action, not one each, and the check box and its group do
  // not both report it.
  ASSERT_EQ(recorder.actions.size(), 1u);
  EXPECT_EQ(recorder.actions[0].action, "pick");
  EXPECT_EQ(recorder.actions[0].argument, "2");
  click(2);
  EXPECT_EQ(radio->GetSelectedIndex(), 2);
  EXPECT_TRUE(radio->ItemCheckBox(2)->IsChecked()) << "the selected item stays checked";
  root_->UnregisterListeners();
}

// Collects the texts in child order and skips children that are not ticks. A label is named after
// its tick, as in "tl_tickMark_60_label". A tick without one adds a placeholder, so the comparison
// fails readably instead of dereferencing null.
std::vector<std::string> TickLabels(GUIElement& timeline) {
  std::vector<std::string> labels;
  for (size_t i = 0; i < timeline.GetChildCount(); ++i) {
    GUIElement* tick = timeline.GetChild(i);
    if (tick->GetName().find("tickMark") == std::string::npos) continue;
    auto* label = dynamic_cast<Label*>(tick->FindChild(tick->GetName() + "_label"));
    labels.push_back(label != nullptr ? label->GetText() : "(no label)");
  }
  return labels;
}

TEST_F(GUIWidgetsGLTest, TimelineTicksFollowTheDurationAndTheZoom) {
  Parse(R"(<element name="tl" class="Timeline" seconds="120"><proxy shader="GUIFlat" color="0,0,255,255"/>
             <position left.abs="0" width.abs="1" top.abs="0" height.abs="1"/></element>)");
  auto* timeline = Find<Timeline>("tl");
  // Ticks stand 30 s apart and none is placed at 0 or at the end, 120.
  EXPECT_EQ(TickLabels(*timeline), (std::vector<std::string>{" 30 ", " 60 ", " 90 "}));
  GUIElement* tick = timeline->FindChild("tl_tickMark_60");
  ASSERT_NE(tick, nullptr);
  // 60 s of 120 s is 50 %. The index relies on the order in which a tick's anchors are added.
  EXPECT_FLOAT_EQ(tick->GetAnchors()[3].value, 50.0f) << "left, in percent of the width";
  EXPECT_EQ(tick->GetRenderProxy().GetColor(), timeline->GetRenderProxy().GetColor());
  EXPECT_NE(tick->GetRenderProxy().GetMaterial(), nullptr);

  // Clears the flag first, so that the next check reports on the following SetDuration alone and
  // not on the build done while parsing.
  timeline->SetTicksRebuilt(false);
  timeline->SetDuration(120000);
  EXPECT_FALSE(timeline->GetTicksRebuilt()) << "the same duration and step";
  timeline->SetDuration(100000);
  EXPECT_TRUE(timeline->GetTicksRebuilt());
  // The ticks are arranged about the middle of the duration, not counted from 0: 50 s, and 33 s to
  // either side of it.
  EXPECT_EQ(TickLabels(*timeline), (std::vector<std::string>{" 17 ", " 50 ", " 83 "}));

  // The zoom is a width, not a factor: 6700 units over 100 s leave room for a tick each second.
  // Both ends are left out, so there are 99 ticks, from 1 to 99.
  timeline->SetZoom(6700.0f);  // 67 width units per second
  EXPECT_EQ(timeline->GetTickStep(), 1);
  EXPECT_EQ(TickLabels(*timeline).size(), 99u);
  EXPECT_FLOAT_EQ(timeline->GetAnchors()[1].value, 6700.0f) << "the width follows the zoom";
}

TEST_F(GUIWidgetsGLTest, ATimelineSeeksWhereItIsPressedAndDraggedInsideTheView) {
  Parse(R"(<element name="tl" class="Timeline" seconds="10">
             <position left.abs="1" width.abs="2" top.abs="0" height.abs="1"/></element>)");
  auto* timeline = Find<Timeline>("tl");  // x -1..1, y 0..1
  std::vector<int> seeks;
  // The callback refers to the local vector, so the timeline must not seek once the test body has
  // ended.
  timeline->SetCallback([&seeks](int ms) { seeks.push_back(ms); });
  root_->Layout(WidgetsViewport(), 0.0f, true);
  root_->RegisterListeners(&manager_, kWidgetsMask);
  const auto move = [&](float x) { manager_.Send(NQ::BasicEvents::GUICursorMove{x, 0.5f, 0}, kWidgetsMask); };
  const auto button = [&](bool pressed) {
    NQ::BasicEvents::GUICursorButton event;
    event.pressed = pressed;
    manager_.Send(event, kWidgetsMask);
  };
  move(0.0f);
  button(true);
  EXPECT_TRUE(seeks.empty()) << "no view rectangle yet";
  // Given as the upper left and the lower right corner with y upwards, here exactly the timeline's
  // own rectangle. Until it is set, a press is ignored.
  timeline->SetViewRect({-1.0f, 1.0f}, {1.0f, 0.0f});
  // A millionth of a unit into a width of 2 is 0.005 ms of 10000 ms, which comes to time 0.
  move(-1.0f + 1e-6f);
  button(true);
  EXPECT_FALSE(timeline->IsScrubbing()) << "time 0 does not start a seek";
  // x 0 is halfway along -1..1, so the press seeks to 5000 ms; dragging to 0.5 is three quarters,
  // 7500 ms. After the release, the move to 0.8 must not add 9000.
  move(0.0f);
  button(true);
  move(0.5f);
  button(false);
  move(0.8f);
  EXPECT_EQ(seeks, (std::vector<int>{5000, 7500}));
  root_->UnregisterListeners();
}

// A scroll window over the right half of the target (x 0..2, y -1..1,
// pixels 200..400) whose child covers the whole target: only the window's
// pixels are drawn.
TEST_F(GUIWidgetsGLTest, AScrollWindowDrawsItsChildrenOnlyInsideItself) {
  // The child's margins of -4 push it 4 units past each edge of the window, so only clipping can
  // keep it off the left half. The second element is drawn after the window and lies at pixels
  // 0..50, outside it, so a scissor box left on would remove it.
  Parse(R"(<element name="scroll" class="ScrollWindow" internalLengthPt="10">
             <position left.rel="50" right.abs="0" top.abs="0" bottom.abs="0"/>
             <element name="big" class="Static"><proxy shader="GUIFlat" color="255,0,0,255"/>
               <position left.abs="-4" right.abs="-4" top.abs="-4" bottom.abs="-4"/></element></element>
           <element name="after" class="Static"><proxy shader="GUIFlat" color="0,255,0,255"/>
             <position left.abs="0" width.abs="0.5" top.abs="0" height.abs="0.5"/></element>)");
  const testing_support::GLPixels pixels = Render();
  EXPECT_TRUE(NearColour(pixels.At(300, 100), Rgba{255, 0, 0, 255}));
  EXPECT_TRUE(NearColour(pixels.At(202, 5), Rgba{255, 0, 0, 255}));
  EXPECT_TRUE(NearColour(pixels.At(198, 100), Rgba{0, 0, 0, 255})) << "left of the window";
  EXPECT_TRUE(NearColour(pixels.At(20, 180), Rgba{0, 255, 0, 255})) << "the scissor test is off again";
}

// The value uniforms of the sliders and the scroll state of a scroll
// window, as their shaders receive them.
TEST_F(GUIWidgetsGLTest, WidgetsShowTheirStateThroughTheirUniforms) {
  Parse(R"(
      <element name="slider" class="Slider" min="0" max="10"><proxy shader="GUISlider"/>
        <position left.abs="0" width.abs="2" top.abs="0" height.abs="0.5"/></element>
      <element name="range" class="DoubleSlider" min="0" max="10"><proxy shader="GUIRangeSlider"/>
        <position left.abs="0" width.abs="2" top.abs="1" height.abs="0.5"/></element>
      <element name="scroll" class="ScrollWindow" internalLengthPt="1000"><proxy shader="GUIScrollWindow"/>
        <position left.abs="2" width.abs="2" top.abs="0" height.abs="2"/></element>)");
  auto* slider = Find<Slider>("slider");
  // No Render is needed before these checks, as the setters write the uniform themselves. It holds
  // the position in the range: 2.5 of 0..10 is 0.25.
  slider->SetValue(2.5f);
  EXPECT_FLOAT_EQ(MaterialValue<float>(*slider, "u_value"), 0.25f);
  slider->SetValue(15.0f);
  EXPECT_FLOAT_EQ(MaterialValue<float>(*slider, "u_value"), 1.5f) << "not clamped";
  // Here the step up lowers the value: from 15 it is clamped to the maximum of 10, which is 1.0 in
  // the uniform.
  slider->Increment();
  EXPECT_FLOAT_EQ(MaterialValue<float>(*slider, "u_value"), 1.0f) << "a step clamps";

  auto* range = Find<DoubleSlider>("range");
  range->SetLowerValue(2.0f);
  range->SetUpperValue(7.0f);
  EXPECT_FLOAT_EQ(MaterialValue<float>(*range, "u_valueA"), 0.2f);
  EXPECT_FLOAT_EQ(MaterialValue<float>(*range, "u_valueB"), 0.7f);

  auto* scroll = Find<ScrollWindow>("scroll");
  // Unlike the sliders, the scroll window is checked after a Render.
  scroll->SetScrollOffset(1.5f);
  Render();
  EXPECT_FLOAT_EQ(MaterialValue<float>(*scroll, "u_offset"), 1.5f);
  EXPECT_FLOAT_EQ(MaterialValue<float>(*scroll, "u_scrollingLength"), 10.0f) << "1000 pt at 0.01 units";
  EXPECT_EQ(MaterialValue<int32_t>(*scroll, "u_scrollBarDirection"), 1);
  EXPECT_EQ(MaterialValue<int32_t>(*scroll, "u_showBackground"), 0);
  root_->RegisterListeners(&manager_, kWidgetsMask);
  // The window spans x 0..2, so the cursor is 0.05 from its right edge. The uniform follows the
  // cursor at the next Render.
  manager_.Send(NQ::BasicEvents::GUICursorMove{1.95f, 0.0f, 1}, kWidgetsMask);  // on the bar
  Render();
  EXPECT_EQ(MaterialValue<int32_t>(*scroll, "u_showBackground"), 1);
  root_->UnregisterListeners();
}

std::unique_ptr<AvatarViewRenderer> NewFigure() {
  return std::make_unique<AvatarViewRenderer>(std::make_unique<GeometryRenderer>(0));
}

// The user's eye at (0, -2, 0), looking along +y with +z up.
NQ::Camera EyeAtMinusTwo() {
  NQ::Camera eye;
  eye.SetUp({0.0f, 0.0f, 1.0f});
  eye.SetPosition({0.0f, -2.0f, 0.0f});
  eye.SetDirection({0.0f, 1.0f, 0.0f});
  eye.SetClipPlanes(0.1f, 100.0f);
  // Comes last, so that the matrix is built from the clip planes set just before.
  eye.UpdateProjectionMatrix();
  return eye;
}

TEST_F(GUIWidgetsGLTest, TheAvatarViewKeepsItsFirstRendererPerNumberAndSharesItWithClones) {
  Parse(R"(<element name="mirror" class="TriangleMesh"><proxy shader="GUIFlat"/>
             <position left.abs="1" width.abs="2" top.abs="0" height.abs="2"/></element>)");
  auto* mirror = Find<TriangleMesh>("mirror");
  EXPECT_EQ(mirror->GetRenderProxy().GetMesh(), nullptr) << "it draws no quad";
  std::unique_ptr<AvatarViewRenderer> first = NewFigure();
  // Ownership moves to the element in the next line, so the plain pointer is taken first to
  // recognise the figure later.
  AvatarViewRenderer* own = first.get();
  mirror->AddFigure(std::move(first));
  mirror->AddFigure(NewFigure());
  EXPECT_EQ(mirror->GetFigure(), own) << "the first stays";
  EXPECT_EQ(mirror->FindRenderer(0), own);
  EXPECT_EQ(own->GetNumber(), 0);
  // Passed as a plain pointer, so the test keeps ownership and the renderer has to stay alive for
  // every Render below. Its shaders are loaded here by hand before it is drawn.
  AvatarViewRenderer lent(std::make_unique<GeometryRenderer>(0));
  lent.Geometry().LoadShaders();
  mirror->AddRenderer(&lent, 0);
  EXPECT_EQ(mirror->FindRenderer(0), own) << "number 0 is the figure's";
  // A free number is accepted and also stored in the renderer itself, while the taken number 0
  // above changed nothing.
  mirror->AddRenderer(&lent, 1);
  EXPECT_EQ(lent.GetNumber(), 1);
  EXPECT_EQ(mirror->FindRenderer(1), &lent);
  EXPECT_EQ(mirror->FindRenderer(2), nullptr);

  // Drawn by a clone that goes first, the figure stays with the original.
  std::unique_ptr<GUIElement> clone = mirror->Clone();
  ASSERT_NE(dynamic_cast<TriangleMesh*>(clone.get()), nullptr);
  EXPECT_EQ(dynamic_cast<TriangleMesh*>(clone.get())->GetFigure(), own);
  // Destroying the clone must not take the shared figure with it, as the Render calls below still
  // draw it.
  clone.reset();
  // A value other than 0, so that the check after Render shows that drawing overwrote it.
  lent.SetLevel(0.7f);
  Render();
  EXPECT_FLOAT_EQ(lent.GetLevel(), 0.0f) << "no voice level source reads 0";
  const int voice = 4096;
  // The source is a pointer to an int that the caller owns, and its value reaches the renderers
  // during the next draw: 4096 arrives as 0.5.
  mirror->SetVoiceLevelSource(&voice);
  Render();
  EXPECT_FLOAT_EQ(lent.GetLevel(), 0.5f);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST)) << "the end step restores the state";
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

// The figure stands at the user's eye, seen from one unit in front of it,
// and appears centred on the element (the panel matrix takes the preview
// to the element's place), not over the whole target.
TEST_F(GUIWidgetsGLTest, TheAvatarViewShowsTheFigureAtTheEyeFromInFrontCentredOnTheElement) {
  Parse(R"(<element name="mirror" class="TriangleMesh">
             <position left.abs="2.5" width.abs="1" top.abs="0.5" height.abs="1"/></element>)");
  auto* mirror = Find<TriangleMesh>("mirror");
  mirror->AddFigure(NewFigure());
  AvatarViewRenderer* own = mirror->GetFigure();
  // White makes the figure stand out in the red channel, which is the one the pixel loop reads.
  mirror->SetAvatarColour({255, 255, 255});
  const NQ::Camera source = EyeAtMinusTwo();
  // The camera is passed by address, so source has to live until Render is done.
  own->SetCamera(&source);
  const testing_support::GLPixels pixels = Render();
  const glm::vec3 preview = own->GetPreviewCamera().GetPosition();
  EXPECT_NEAR(preview.y, -1.0f, 1e-5f) << "one unit in front of the eye";
  EXPECT_NEAR(own->GetPreviewCamera().GetDirection().y, -1.0f, 1e-5f) << "looking back at it";
  // glm indexes matrices by column: [3] is the translation and [2] the direction of the figure's
  // own z axis. That axis points against the view direction +y, hence -1.
  EXPECT_NEAR(own->GetPlacement()[3].y, -2.0f, 1e-5f) << "the figure stands at the eye";
  EXPECT_NEAR(own->GetPlacement()[2].y, -1.0f, 1e-5f) << "with the user's axes";

  const glm::vec2 centre = mirror->GetCenter();
  // The element spans x 0.5..1.5, so its centre is 1 and the expected pixel is (1 + 2) / 4 * 400 =
  // 300.
  const float centreX = (centre.x + 2.0f) / 4.0f * kWidgetsWidth;
  int lit = 0;
  float sumX = 0.0f;
  int minX = kWidgetsWidth;
  for (int y = 0; y < kWidgetsHeight; ++y) {
    for (int x = 0; x < kWidgetsWidth; ++x) {
      // Counts a pixel as part of the figure when its red is above 20, against a black background.
      // The mean x of these pixels is then compared with the centre.
      if (pixels.At(x, y)[0] <= 20) continue;
      ++lit;
      sumX += static_cast<float>(x);
      minX = std::min(minX, x);
    }
  }
  ASSERT_GT(lit, 0) << "the figure is drawn";
  EXPECT_NEAR(sumX / static_cast<float>(lit), centreX, 10.0f) << "centred on the element";
  // The preview is as wide as the target is high, 200 pixels, so it reaches at most 100 to the
  // left of the centre, to pixel 200.
  EXPECT_GE(minX, static_cast<int>(centreX) - kWidgetsHeight / 2) << "within the preview's square";
  EXPECT_TRUE(own->Geometry().GetVertices().empty()) << "its queue is emptied after the draw";
}

// The preview's frustum spans the target's whole height about the
// element's centre; the figure it shows is cut off at the element's
// rectangle (labels beside a menu's mirror stay readable), and the
// scissor test is off again afterwards.
TEST_F(GUIWidgetsGLTest, TheAvatarViewDrawsNothingOutsideItsElement) {
  Parse(R"(<element name="mirror" class="TriangleMesh">
             <position left.abs="2.75" width.abs="0.5" top.abs="0.75" height.abs="0.5"/></element>)");
  auto* mirror = Find<TriangleMesh>("mirror");
  mirror->AddFigure(NewFigure());
  mirror->SetAvatarColour({255, 255, 255});
  const NQ::Camera source = EyeAtMinusTwo();
  mirror->GetFigure()->SetCamera(&source);
  const testing_support::GLPixels pixels = Render();
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

  // Layout x over +-2 and y over +-1 (up), 100 pixels a unit; rows from the bottom.
  const glm::ivec2 low((mirror->GetCenter() - mirror->GetHalfSize() + glm::vec2(2.0f, 1.0f)) * 100.0f);
  // The element covers x 0.75..1.25 and y -0.25..0.25, that is pixels 275..325 and rows 75..125.
  // The upper bounds are exclusive in the loop below.
  const glm::ivec2 high((mirror->GetCenter() + mirror->GetHalfSize() + glm::vec2(2.0f, 1.0f)) * 100.0f);
  int inside = 0;
  int outside = 0;
  for (int y = 0; y < kWidgetsHeight; ++y) {
    for (int x = 0; x < kWidgetsWidth; ++x) {
      if (pixels.At(x, y)[0] <= 20) continue;
      const bool within = x >= low.x && x < high.x && y >= low.y && y < high.y;
      // The conditional yields one of the two counters itself, not a copy, so the increment
      // reaches it.
      ++(within ? inside : outside);
    }
  }
  // Without this check an empty picture would also pass the next one.
  EXPECT_GT(inside, 0) << "the figure is drawn";
  EXPECT_EQ(outside, 0) << "nothing beyond the element's rectangle";
  // Two pixels off the edge, at (273, 100) and then (300, 73), so rounding at the border does not
  // matter.
  EXPECT_LE(pixels.At(low.x - 2, (low.y + high.y) / 2)[0], 20) << "just left of the element";
  EXPECT_LE(pixels.At((low.x + high.x) / 2, low.y - 2)[0], 20) << "just below the element";
}

}  // namespace
