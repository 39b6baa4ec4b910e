// The machine's prompt slot with the packed layouts: the three-button
// layouts and the heights of every kind of prompt, the refusal while a
// prompt is open, the answers as main-thread jobs after the event, the
// auto-close of notices, the setter prompt's actions and parameters, and
// the supplemental file manager's question.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "menustates/promptmachinefixture.h"
#include "nqframework/nqgui/guidraggable.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqmaterials/nqmaterial.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqmaterials/nqmateriallibrary.h"
#include "nqframework/nqmaterials/nqparameter.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "support/glpixels.h"

namespace prompt_test {
namespace {

using PromptAnswer = MenuStateMachine::PromptCallback;

TEST_F(PromptMachineTest, EachKindOfPromptLaysOutItsButtonsAndHeight) {
  // An empty function that is still callable. A button appears when its callback is set and not
  // when it has a text: the first case passes three texts but one callback, and shows button 2
  // alone.
  const PromptAnswer set = [] {};
  const NQ::TexturePtr icon = NQ::Texture::Create();
  struct Case {
    const char* what;
    // A function instead of plain arguments, because the rows go through different Show calls with
    // different parameters.
    std::function<bool(MenuStateMachine&)> show;
    bool button1, button2, button3;
    float width, secondLeft;  // points, -1: not looked at
    bool iconShown;
    float height;
  } cases[] = {
      {"only callback 2", [&](MenuStateMachine& m) { return m.ShowPrompt("m", "t", "a", "b", "c", {}, set, {}, {}); },
       false, true, false, 400.0f, 500.0f, false, 0.175f},
      {"all three", [&](MenuStateMachine& m) { return m.ShowPrompt("m", "t", "a", "b", "c", set, set, set, {}); },
       true, true, true, 270.0f, 355.0f, false, 0.175f},
      {"no callbacks", [&](MenuStateMachine& m) { return m.ShowPrompt("m", "t", "a", "b", "c", {}, {}, {}, {}); },
       false, false, false, 400.0f, 500.0f, false, 0.175f},
      {"an icon", [&](MenuStateMachine& m) { return m.ShowPrompt("m", "t", "a", "b", "", set, set, {}, icon); },
       true, true, false, 400.0f, 500.0f, true, 0.2625f},
      {"a notice", [](MenuStateMachine& m) { return m.ShowPrompt("Settings saved", 1.0f); }, false, false, false,
       -1.0f, -1.0f, false, 0.06f},
      {"a setter", [&](MenuStateMachine& m) { return m.ShowSetterPrompt("Prompt.xml", set, set, nullptr); }, true,
       true, true, -1.0f, -1.0f, true, 0.2625f},
      {"the voice page", [&](MenuStateMachine& m) { return m.ShowVoicePrompt("p", "Cancel", "Save", set, set); },
       true, true, false, -1.0f, -1.0f, false, 0.14f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The prompt of the previous row is still open, and an open prompt makes the next Show return
    // false. Hiding the view frees the slot without pressing a button.
    display_.SetViewVisible(VD::kPrompt, false);
    ASSERT_TRUE(c.show(*machine_));
    EXPECT_TRUE(PromptOpen());
    EXPECT_EQ(Shown("Option1Button"), c.button1);
    EXPECT_EQ(Shown("Option2Button"), c.button2);
    // Not every layout has a third button. Where it is absent there is nothing to check, so a
    // false in that column does not require the element to exist.
    if (Element("Option3Button") != nullptr) {
      EXPECT_EQ(Shown("Option3Button"), c.button3);
    }
    // Two buttons are 400 points wide with the second at 500; three shrink to 270 with the second
    // at 355. The wide arrangement also holds when fewer callbacks are set. The negative rows skip
    // this part.
    if (c.width >= 0.0f) {
      EXPECT_FLOAT_EQ(Anchor("Option1Button", kAnchorWidth), c.width);
      EXPECT_FLOAT_EQ(Anchor("Option2Button", kAnchorWidth), c.width);
      EXPECT_FLOAT_EQ(Anchor("Option2Button", kAnchorLeft), c.secondLeft);
    }
    if (Element("Icon") != nullptr) {
      EXPECT_EQ(Shown("Icon"), c.iconShown);
    }
    // An icon raises the question from 0.175 to 0.2625, one and a half times the height. The
    // height has to be set again by each Show, as the rows alternate between tall and low prompts
    // on one display.
    EXPECT_FLOAT_EQ(display_.GetPromptHeight(), c.height);
    EXPECT_TRUE(display_.IsPromptReplacementPending()) << "placed anew in front of the viewer";
  }
}

TEST_F(PromptMachineTest, TheQuestionWritesItsTextsAndTheIconTexture) {
  const NQ::TexturePtr icon = NQ::Texture::Create();
  ASSERT_TRUE(machine_->ShowPrompt("the message", "the title", "one", "two", "three", [] {}, [] {}, {}, icon));
  EXPECT_EQ(Text("promptLabel"), "the message");
  EXPECT_EQ(Text("promptTitle"), "the title");
  EXPECT_EQ(Text("option1Label"), "one");
  EXPECT_EQ(Text("option2Label"), "two");
  // The third text is written although its callback is empty and its button therefore hidden.
  EXPECT_EQ(Text("option3Label"), "three");
  const auto& material = Element("Icon")->GetRenderProxy().GetMaterial();
  ASSERT_NE(material, nullptr);
  // Asserted because front() on an empty list would be undefined.
  ASSERT_FALSE(material->GetTextures().empty());
  EXPECT_EQ(material->GetTextures().front(), icon);
}

TEST_F(PromptMachineTest, ASecondShowWhileOpenIsRefusedAndTheFirstStays) {
  ASSERT_TRUE(machine_->ShowPrompt("first", "First", "", "Ok", "", {}, [] {}, {}, {}));
  // The root's address identifies the open prompt: if a refused Show had built a new tree, the
  // pointer would differ.
  GUIElement* first = machine_->GetPromptRoot();
  EXPECT_FALSE(machine_->ShowPrompt("second", "Second", "", "Ok", "", {}, [] {}, {}, {}));
  // The refusal is tried for each way of showing a prompt: question, notice, setter and voice
  // page.
  EXPECT_FALSE(machine_->ShowPrompt("Notice", 1.0f));
  EXPECT_FALSE(machine_->ShowSetterPrompt("Prompt.xml", [] {}, [] {}, nullptr));
  EXPECT_FALSE(machine_->ShowVoicePrompt("p", "a", "b", [] {}, [] {}));
  EXPECT_EQ(machine_->GetPromptRoot(), first);
  EXPECT_EQ(Text("promptTitle"), "First");
}

TEST_F(PromptMachineTest, AMissingLayoutIsRefusedWithoutTouchingTheSlot) {
  // The layout has to be found before anything changes, so after the failure the view is still
  // hidden and no root has been set.
  EXPECT_FALSE(machine_->ShowSetterPrompt("NoSuchPrompt.xml", [] {}, [] {}, nullptr));
  EXPECT_FALSE(PromptOpen());
  EXPECT_EQ(machine_->GetPromptRoot(), nullptr);
}

TEST_F(PromptMachineTest, AnOptionHidesThePromptAndItsCallbackRunsInTheNextUpdate) {
  std::vector<std::string> happened;
  const PromptAnswer accept = [&] {
    // The callback records whether the prompt is open at the moment it runs. A prompt still open
    // would yield another text and also make the nested ShowPrompt return false.
    happened.push_back(PromptOpen() ? "accept while open" : "accept");
    // The prompt is closed: a new one may open from inside the answer.
    happened.push_back(machine_->ShowPrompt("next", "Next", "", "Ok", "", {}, [] {}, {}, {}) ? "shown" : "refused");
  };
  ASSERT_TRUE(machine_->ShowPrompt("m", "t", "No", "Yes", "", [&] { happened.push_back("decline"); }, accept, {}, {}));
  // Pressing does two things at different times: the view is hidden at once and the answer is
  // queued. Until RunTasks the list stays empty, which keeps the callback from replacing the
  // prompt tree while that tree's own event is being handled.
  Press("promptOption2");
  EXPECT_FALSE(PromptOpen()) << "hidden by the event";
  EXPECT_TRUE(happened.empty()) << "nothing runs inside the GUI event";
  RunTasks();
  EXPECT_EQ(happened, (std::vector<std::string>{"accept", "shown"}));
  EXPECT_TRUE(PromptOpen());
  EXPECT_EQ(Text("promptTitle"), "Next");
}

TEST_F(PromptMachineTest, AnOptionWithoutACallbackStillCloses) {
  ASSERT_TRUE(machine_->ShowPrompt("m", "t", "", "", "", {}, {}, {}, {}));
  // A hundred ticks of 0.1 come to 10 seconds without a close, so having no callbacks does not
  // turn a question into a notice.
  for (int frame = 0; frame < 100; ++frame) machine_->OnTick(0.1f);
  EXPECT_TRUE(PromptOpen()) << "a prompt without callbacks never closes by itself";
  // Option 3 has no visible button here, yet its action closes the prompt: the machine follows the
  // action and not the button's visibility. Running the tasks afterwards covers an answer with an
  // empty callback.
  Press("promptOption3");
  EXPECT_FALSE(PromptOpen());
  RunTasks();
}

TEST_F(PromptMachineTest, ANoticeClosesOnceItsSecondsHavePassedAndNeverForNone) {
  // One positive time, and zero and a negative one for notices that stay open until something else
  // hides them.
  for (const float seconds : {1.0f, 0.0f, -2.0f}) {
    SCOPED_TRACE(seconds);
    display_.SetViewVisible(VD::kPrompt, false);
    ASSERT_TRUE(machine_->ShowPrompt("Settings saved", seconds));
    EXPECT_EQ(Text("promptTitle"), "Settings saved");
    // A notice puts its text in the title and leaves the label empty.
    EXPECT_EQ(Text("promptLabel"), "");
    // Nine ticks make 0.9 seconds, still short of the one second. Twenty more bring the total to
    // 2.9, far enough past it that float rounding in the sum cannot matter.
    for (int frame = 0; frame < 9; ++frame) machine_->OnTick(0.1f);
    EXPECT_TRUE(PromptOpen());
    for (int frame = 0; frame < 20; ++frame) machine_->OnTick(0.1f);
    EXPECT_EQ(PromptOpen(), seconds <= 0.0f);
  }
}

TEST_F(PromptMachineTest, ANoticeKeepsTheQuestionsCallbacks) {
  int declined = 0;
  ASSERT_TRUE(machine_->ShowPrompt("m", "t", "No", "", "", [&] { ++declined; }, {}, {}, {}));
  // The question is hidden without an answer, so its decline callback is still stored when the
  // notice opens.
  display_.SetViewVisible(VD::kPrompt, false);
  ASSERT_TRUE(machine_->ShowPrompt("Saved", 1.0f));
  // The notice shows no buttons and brings no callbacks, but the action still runs the question's
  // decline. Code that shows a notice after a question must expect the old answers to remain in
  // place.
  Press("promptOption1");
  RunTasks();
  EXPECT_EQ(declined, 1);
}

TEST_F(PromptMachineTest, TheReplacedTreeLivesUntilTheNextTick) {
  ASSERT_TRUE(machine_->ShowPrompt("m", "t", "", "Ok", "", {}, [] {}, {}, {}));
  // A plain pointer into a tree that the machine owns. It stays valid over the next Show because
  // the replaced tree is kept until a tick, and it must not be read after the OnTick at the end.
  const GUIElement* first = machine_->GetPromptRoot();
  display_.SetViewVisible(VD::kPrompt, false);
  ASSERT_TRUE(machine_->ShowPrompt("Saved", 1.0f));
  EXPECT_NE(machine_->GetPromptRoot(), first);
  // Still the old tree's memory: a Show from inside its event keeps it.
  EXPECT_EQ(first->GetName(), "Prompt");
  machine_->OnTick(0.0f);
}

TEST_F(PromptMachineTest, TheSetterPromptSendsItsActionsAndTakesItsValues) {
  std::vector<std::string> actions;
  int accepted = 0;
  // The last argument receives the setter's events directly, unlike the two answers, which wait
  // for RunTasks.
  ASSERT_TRUE(machine_->ShowSetterPrompt(
      "Prompt.xml", [&] { ++accepted; }, [] {},
      [&](const NQ::BasicEvents::GUIAction& event) { actions.push_back(event.argument); }));
  NQ::BasicEvents::GUIAction change;
  change.action = "prompt_setter";
  change.argument = "hue";
  events_.Publish(change, VD::GetMask(VD::kPrompt));
  EXPECT_EQ(actions, std::vector<std::string>{"hue"}) << "at once, inside the event";

  // The test adds the slider and the cursor to the open prompt itself. Each raw pointer is taken
  // before the move, since AddChild takes the ownership; the pointers hold as long as this tree
  // stays in the slot.
  GUIElement* root = machine_->GetPromptRoot();
  auto slider = std::make_unique<Slider>();
  slider->SetName("Brightness");
  Slider* brightness = slider.get();
  root->AddChild(std::move(slider));
  auto cursor = std::make_unique<Draggable>();
  cursor->SetName("ColorPickerCursor");
  Draggable* picker = cursor.get();
  root->AddChild(std::move(cursor));
  // An ordinary button serves as the colour patch, since it has a render proxy with a colour and a
  // material.
  GUIElement* swatch = Element("Option1Button");

  machine_->UpdateSetterPromptParameter({"Brightness", {0.25f}}, MenuStateMachine::kSetterSliderValue);
  EXPECT_FLOAT_EQ(brightness->GetValue(), 0.25f);
  machine_->UpdateSetterPromptParameter({"ColorPickerCursor", {0.5f, -0.25f}}, MenuStateMachine::kSetterPosition);
  EXPECT_FLOAT_EQ(picker->GetPosition().x, 0.5f);
  EXPECT_FLOAT_EQ(picker->GetPosition().y, -0.25f);
  machine_->UpdateSetterPromptParameter({"Option1Button", {0.5f, 1.0f, 0.0f, 1.0f}},
                                        MenuStateMachine::kSetterProxyColour);
  const glm::vec4 stored = swatch->GetRenderProxy().GetColor();
  // 0.5 to the power 2.2 is about 0.2176, while 1 is left unchanged by the power. That is why the
  // other channels are compared without a conversion.
  EXPECT_NEAR(stored.r, 0.2176f, 1e-4f) << "kept as the sRGB value to the power 2.2";
  EXPECT_FLOAT_EQ(stored.g, 1.0f);
  EXPECT_FLOAT_EQ(stored.a, 1.0f);

  const auto& swatchMaterial = swatch->GetRenderProxy().GetMaterial();
  ASSERT_NE(swatchMaterial, nullptr);
  const NQ::Parameter* uniform = swatchMaterial->GetMaterial()->FindParameter("u_color");
  ASSERT_NE(uniform, nullptr);
  // Reads three floats out of the material instance's value block, starting at the parameter's
  // offset. It is a function because the value is needed both before and after the update.
  const auto uniformValue = [&] {
    glm::vec3 value(0.0f);
    std::memcpy(&value, swatchMaterial->GetValues() + uniform->GetOffset(), sizeof(value));
    return value;
  };
  // The flat program's colour is a vec4 (the proxy's): kind 2 leaves it.
  const glm::vec3 flatColour = uniformValue();
  machine_->UpdateSetterPromptParameter({"Option1Button", {0.25f, 0.5f, 0.75f}},
                                        MenuStateMachine::kSetterUniformColour);
  EXPECT_EQ(uniformValue(), flatColour);

  // Another kind, an unknown name or too few values change nothing.
  machine_->UpdateSetterPromptParameter({"Brightness", {0.75f}}, 4);
  machine_->UpdateSetterPromptParameter({"NoSuchSlider", {0.75f}}, MenuStateMachine::kSetterSliderValue);
  // Too few values are tried for three kinds: a position takes two and gets one, the proxy's
  // colour takes four and gets three, the uniform colour takes three and gets one. An update that
  // read on regardless would run past the end of the vector.
  machine_->UpdateSetterPromptParameter({"ColorPickerCursor", {0.9f}}, MenuStateMachine::kSetterPosition);
  machine_->UpdateSetterPromptParameter({"Option1Button", {0.0f, 0.0f, 0.0f}}, MenuStateMachine::kSetterProxyColour);
  machine_->UpdateSetterPromptParameter({"Option1Button", {0.0f}}, MenuStateMachine::kSetterUniformColour);
  EXPECT_FLOAT_EQ(brightness->GetValue(), 0.25f);
  EXPECT_FLOAT_EQ(picker->GetPosition().x, 0.5f);
  // The stored colour would be black if the three zeros had been taken, so the comparison proves
  // that nothing was written in part.
  EXPECT_EQ(swatch->GetRenderProxy().GetColor(), stored);

  // An element whose program has a vec3 colour takes kind 2.
  NQ::Shader vec3Program;
  // The fragment shader declares u_color as a vec3, which is the one difference that matters here:
  // the uniform kind writes to a parameter of that type and leaves a vec4 alone.
  vec3Program.CompileSources("", "prompt setter vec3 colour",
                             "#version 330\nin vec3 a_position;\nuniform mat4 u_WVP;\n"
                             "void main() { gl_Position = u_WVP * vec4(a_position, 1.0); }\n",
                             "#version 330\nuniform vec3 u_color;\nout vec4 o_color;\n"
                             "void main() { o_color = vec4(u_color, 1.0); }\n");
  const NQ::MaterialPtr vec3Material = NQ::MaterialLibrary::GetInstance().CreateMaterial("promptSwatch", &vec3Program);
  GUIElement* huePatch = Element("Option3Button");
  huePatch->GetRenderProxy().SetMaterial(vec3Material->CreateInstance("promptSwatch"));
  const NQ::Parameter* vec3Colour = vec3Material->FindParameter("u_color");
  ASSERT_NE(vec3Colour, nullptr);
  machine_->UpdateSetterPromptParameter({"Option3Button", {0.25f, 0.5f, 0.75f}},
                                        MenuStateMachine::kSetterUniformColour);
  glm::vec3 written(0.0f);
  std::memcpy(&written, huePatch->GetRenderProxy().GetMaterial()->GetValues() + vec3Colour->GetOffset(),
              sizeof(written));
  // The comparison is exact because the uniform gets the values as they are: 0.25 stays 0.25,
  // without the power of 2.2 applied to the proxy's colour.
  EXPECT_EQ(written, glm::vec3(0.25f, 0.5f, 0.75f));
  // The shader program is a local of this test, so the button gives up the material built on it
  // before the program is destroyed at the end.
  huePatch->GetRenderProxy().SetMaterial(nullptr);

  machine_->UpdateSetterPromptLabels({"promptTitle", "Hue 120"});
  EXPECT_EQ(Text("promptTitle"), "Hue 120");
  // An unknown label name is passed over; the call is here to show that it does no harm and that
  // the answers still work after it.
  machine_->UpdateSetterPromptLabels({"NoSuchLabel", "x"});

  Press("promptOption1");
  RunTasks();
  EXPECT_EQ(accepted, 1);
}

}  // namespace
}  // namespace prompt_test

namespace prompt_test {
namespace {

// The prompt drawn into view 7's surface by the frame's hooks: the
// buttons' pixels lie where their anchors (points, 72 dpi: one pixel each)
// put them, for two buttons and then for three.
class PromptRenderTest : public PromptMachineTest {
 protected:
  void Frame() {
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    // The tick comes before the pre-render hook, so the surface is drawn from the state this frame
    // has just brought up to date. The error check then covers the GL calls of both.
    machine_->OnTick(0.016f);
    machine_->OnUIPreRender();
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  // At one pixel to a point the anchors can be used as pixel positions, cut to whole numbers. The
  // height counts from the bottom, which matches both the bottom anchor and GL's row order. The
  // surface is read again on each call, so a probe shows the latest Frame.
  testing_support::Rgba Probe(float xPt, float yPtFromBottom) {
    NQ::FBO& surface = *display_.GetFrameBuffer(VD::kPrompt);
    int width = 0;
    int height = 0;
    surface.GetSize(width, height);
    return testing_support::GLPixels::OfFramebuffer(surface.GetId(), width, height)
        .At(static_cast<int>(xPt), static_cast<int>(yPtFromBottom));
  }
  // A point of the button from its anchors, clear of its label (centred
  // in it): half way across, four fifths of the way up.
  glm::vec2 InsideOf(const std::string& button) const {
    // A button 270 points wide is probed 135 points from its left edge. The height is four fifths
    // and not one half because the centre would hit the label's letters.
    return {Anchor(button, kAnchorLeft) + Anchor(button, kAnchorWidth) / 2.0f,
            Anchor(button, kAnchorBottom) + Anchor(button, kAnchorHeight) * 0.8f};
  }
  static bool IsButtonColour(const testing_support::Rgba& pixel, const testing_support::Rgba& button) {
    for (int channel = 0; channel < 3; ++channel) {
      // Each channel may differ by up to 3, which allows for rounding in the drawing; alpha is not
      // compared.
      if (std::abs(static_cast<int>(pixel[channel]) - static_cast<int>(button[channel])) > 3) return false;
    }
    return true;
  }
};

TEST_F(PromptRenderTest, TheButtonsAreDrawnWhereTheirAnchorsPutThem) {
  const PromptAnswer set = [] {};
  ASSERT_TRUE(machine_->ShowPrompt("Save the photo?", "Save", "Cancel", "Save", "", set, set, {}, {}));
  Frame();
  const glm::vec2 twoFirst = InsideOf("Option1Button");
  const glm::vec2 twoSecond = InsideOf("Option2Button");
  // The reference colour is taken from the first button as drawn, so the test does not depend on
  // the layout's colours. The probe 60 points higher then has to differ, or a surface of one
  // colour would pass.
  const testing_support::Rgba button = Probe(twoFirst.x, twoFirst.y);
  EXPECT_TRUE(IsButtonColour(Probe(twoSecond.x, twoSecond.y), button));
  EXPECT_FALSE(IsButtonColour(Probe(twoFirst.x, twoFirst.y + 60.0f), button)) << "above the buttons";

  display_.SetViewVisible(VD::kPrompt, false);
  ASSERT_TRUE(machine_->ShowPrompt("Save the photo?", "Save", "Cancel", "Save", "Show on TV", set, set, set, {}));
  Frame();
  const glm::vec2 threeFirst = InsideOf("Option1Button");
  const glm::vec2 threeSecond = InsideOf("Option2Button");
  const glm::vec2 third = InsideOf("Option3Button");
  // The later probes mean something only if the two arrangements differ. By the anchors the second
  // centre is 500 + 200 = 700 with two buttons and 355 + 135 = 490 with three.
  ASSERT_NE(threeSecond.x, twoSecond.x);
  for (const glm::vec2& centre : {threeFirst, threeSecond, third}) {
    EXPECT_TRUE(IsButtonColour(Probe(centre.x, centre.y), button)) << centre.x;
  }
  // Between the first two buttons of three lies the second one's old left
  // part; between the two buttons of two, the three's second centre.
  const float gapOfThree = (threeFirst.x + threeSecond.x) / 2.0f;
  EXPECT_FALSE(IsButtonColour(Probe(gapOfThree, threeFirst.y), button)) << gapOfThree;

  // Going back from three buttons to two shows that the wide arrangement is restored and not just
  // the starting state of a fresh layout.
  display_.SetViewVisible(VD::kPrompt, false);
  ASSERT_TRUE(machine_->ShowPrompt("Save the photo?", "Save", "Cancel", "Save", "", set, set, {}, {}));
  Frame();
  // The old centre at 490 lies just left of 500, where the wide second button begins, so a button
  // colour here would mean that the narrow arrangement had remained.
  EXPECT_FALSE(IsButtonColour(Probe(threeSecond.x, threeSecond.y), button))
      << "the second button of three is the gap between two";
  EXPECT_TRUE(IsButtonColour(Probe(twoSecond.x, twoSecond.y), button));
}

}  // namespace
}  // namespace prompt_test
