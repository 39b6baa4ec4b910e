// The multiple-choice page over a whole Core: the question and its lettered
// options, the two-frame layout with wrapped texts, the highlight of the
// picked option and the submit button, the answer callback, and the page as
// drawn into the menu view.
#include "menustates/multiplechoicemenustate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "menustates/mainmenufixture.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqscene/nqrenderproxy.h"
#include "nqframework/nqtextengine/textengine.h"
#include "support/logcapture.h"
#include "virtualdisplay/virtualdisplay.h"

namespace multiple_choice_test {
namespace {

// Drives the multiple-choice page inside a running Core: a test pushes the state, gives it a
// question with answers, and alternates Draw and Frame until the layout has settled. It then reads
// texts, anchors and colours from the GUI tree, while picks and submits go in as named actions.
// Expected colours come from the loaded palette and expected line breaks from the text engine, so
// neither is written out here. The last test reads pixels of the drawn view instead of the tree.
const std::vector<std::string> kColourAnswers{"Red", "Green", "Blue", "Yellow"};

// The colour a proxy keeps for a palette entry.
glm::vec4 ChoiceProxyColour(const char* variable) {
  // The palette colour goes through a proxy so that the expected value takes the same path as an
  // element's colour; the tests compare the two with exact equality.
  NQ::RenderProxy proxy;
  proxy.SetColor(GUILoader::GetInstance().GetColorVariable(variable));
  return proxy.GetColor();
}

// Gives the first anchor of the kind, or -1 without one. The tests expect zero or more, so a
// lacking anchor fails the comparison.
float ChoiceAnchor(const GUIElement& element, int32_t kind) {
  for (const GUIAnchor& anchor : element.GetAnchors())
    if (anchor.kind == kind) return anchor.value;
  return -1.0f;
}

size_t ChoiceLineBreaks(const std::string& text) {
  size_t count = 0;
  // The search goes on one character after each hit. The mark cannot overlap itself, so each one
  // counts once, and a count of 2 means three lines of text.
  for (size_t at = text.find("<n>"); at != std::string::npos; at = text.find("<n>", at + 1)) ++count;
  return count;
}

// Push must come before the other helpers, which use menu_ and the page's elements unchecked.
// Elements are looked up anew on each call, because another ShowQuestion changes the rows of the
// list.
class MultipleChoiceGLTest : public main_menu_test::MainMenuFixture {
 protected:
  MultipleChoiceMenuState& Push() {
    menu_ = Machine().PushState<MultipleChoiceMenuState>();
    Frame();
    return *menu_;
  }
  // ShowQuestion, then the frames that lay it out: the list measured by a
  // draw, its width, then its height.
  void ShowAndLayOut(const std::vector<std::string>& answers, const std::string& question,
                     const std::string& selected = "") {
    // 2 and 5 are the question's number and the total, shown as "Q 2/5". An empty `selected`
    // leaves nothing picked.
    menu_->ShowQuestion(answers, question, 2, 5, selected);
    for (int i = 0; i < 2; ++i) {
      Draw();
      Frame();
    }
  }
  ScrollWindow& List() const { return *dynamic_cast<ScrollWindow*>(Element("ScrollList")); }
  GUIElement& Item(size_t index) const { return *List().GetChild(index); }
  // Child 0 of the list is the question, so option 0 is child 1.
  GUIElement& Option(size_t index) const { return *Item(index + 1).FindChild("MultipleChoiceItem"); }
  glm::vec4 Colour(GUIElement& element) const { return element.GetRenderProxy().GetColor(); }
  GUIWidget& Submit() const { return *dynamic_cast<GUIWidget*>(Element("SubmitButton")); }
  // Which options are drawn lit, in order.
  std::vector<bool> LitOptions() const {
    std::vector<bool> lit;
    // Written as i + 1 < count to leave out the question: five children give options 0 to 3. An
    // empty list ends at once, where count - 1 would wrap around.
    for (size_t i = 0; i + 1 < List().GetChildCount(); ++i) {
      // The box and the letter's container are separate elements with a colour each. Both are
      // read, so an option that is only half lit fails in each test that calls this.
      const bool gray = Colour(*Option(i).FindChild("Gray")) == ChoiceProxyColour("AccentSolid");
      const bool letter = Colour(*Option(i).FindChild("ThumbnailContainer")) == ChoiceProxyColour("AccentSolid");
      EXPECT_EQ(gray, letter) << "option " << i << " lights as one";
      lit.push_back(gray);
    }
    return lit;
  }

  MultipleChoiceMenuState* menu_ = nullptr;
};

TEST_F(MultipleChoiceGLTest, ShowsTheQuestionThenTheOptionsLetteredInOrderAtProvisionalTops) {
  Push();
  EXPECT_EQ(menu_->GetID(), IState::kMultipleChoiceState);
  EXPECT_TRUE(menu_->ShowsMenuPanel());
  // The third answer is empty to show that it keeps its row and its letter C instead of being
  // dropped.
  menu_->ShowQuestion({"Red", "Green", "", "Yellow"}, "Which colour?", 2, 5, "");
  ASSERT_EQ(List().GetChildCount(), 5u) << "the question and four options, the empty one included";
  EXPECT_NE(Item(0).FindChild("QuestionItem"), nullptr);
  EXPECT_EQ(ChoiceAnchor(Item(0), kAnchorTop), 0.0f);
  const char* letters[] = {"<b>A</b>", "<b>B</b>", "<b>C</b>", "<b>D</b>"};
  const char* arguments[] = {"Red", "Green", "", "Yellow"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(LabelText(Item(i + 1).FindChild("ThumbnailText")), letters[i]);
    EXPECT_EQ(dynamic_cast<GUIWidget&>(Option(i)).GetArgument(), arguments[i]);
    // Before any draw the rows have a fixed pitch of 85: the options start at 85, 170, 255 and
    // 340, and five rows make the length of 425.
    EXPECT_EQ(ChoiceAnchor(Item(i + 1), kAnchorTop), 85.0f * static_cast<float>(i + 1));
  }
  EXPECT_EQ(List().GetInternalLength(), 425.0f);
  EXPECT_EQ(List().GetItemSpacing(), 85.0f);

  for (int i = 0; i < 2; ++i) {
    Draw();
    Frame();
  }
  // Wrapped to the panels, the answers' 50 pixels narrower.
  TextEngine& text = TextEngine::GetInstance();
  // The panel's full width, cut to whole pixels because the wrapping takes an integer width.
  const int questionWidth = static_cast<int>(Item(0).FindChild("Gray")->GetHalfSizePixels().x * 2.0f);
  auto* question = dynamic_cast<Label*>(Item(0).FindChild("QuestionLabel"));
  // A negative font index is wrapped as style 0.
  EXPECT_EQ(question->GetText(), text.GetWordWrappedString("<b>Q 2/5</b>:  Which colour?", questionWidth,
                                                           std::max(question->GetFontIndex(), 0)));
  // The comparison above would accept whatever the wrapper returns; this one makes sure that the
  // header and the question are really in the label.
  EXPECT_THAT(question->GetText(), testing::StartsWith("<b>Q 2/5</b>:  Which colour?"));
  auto* green = dynamic_cast<Label*>(Item(2).FindChild("ButtonLabel"));
  EXPECT_EQ(green->GetText(),
            text.GetWordWrappedString("Green", questionWidth - 50, std::max(green->GetFontIndex(), 0)));
  // One line each: 65 points, 20 apart, from 10 down.
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(ChoiceAnchor(Item(k), kAnchorTop), 10.0f + 85.0f * static_cast<float>(k)) << "item " << k;
    EXPECT_EQ(ChoiceAnchor(*Item(k).FindChild("Gray"), kAnchorHeight), 65.0f);
  }
  // 10 + 5 * 85 = 435, and the spacing is that length over the five rows: 435 / 5 = 87.
  EXPECT_EQ(List().GetInternalLength(), 435.0f);
  EXPECT_EQ(List().GetItemSpacing(), 87.0f);
}

TEST_F(MultipleChoiceGLTest, SubmitReactsOnlyOncePickedAndOptionsLightByTheirText) {
  Push();
  ShowAndLayOut({"Same", "Other", "Same"}, "Pick one");
  EXPECT_FALSE(Submit().IsActive());
  EXPECT_EQ(Colour(Submit()), ChoiceProxyColour("InactiveButton"));
  EXPECT_EQ(LitOptions(), (std::vector<bool>{false, false, false}));

  Act("multiple_choice_action", "Other");
  EXPECT_TRUE(Submit().IsActive());
  EXPECT_EQ(Colour(Submit()), ChoiceProxyColour("AccentSolid"));
  EXPECT_EQ(LitOptions(), (std::vector<bool>{false, true, false}));

  // The new pick replaces "Other", which goes dark. The page matches by text, not by row, so rows
  // 0 and 2 both light.
  Act("multiple_choice_action", "Same");
  EXPECT_EQ(LitOptions(), (std::vector<bool>{true, false, true})) << "equal texts light together";

  // The next question: nothing picked again, or the last answer restored.
  ShowAndLayOut(kColourAnswers, "Next");
  EXPECT_FALSE(Submit().IsActive());
  EXPECT_EQ(LitOptions(), (std::vector<bool>{false, false, false, false}));
  ShowAndLayOut(kColourAnswers, "Again", "Blue");
  EXPECT_TRUE(Submit().IsActive());
  EXPECT_EQ(LitOptions(), (std::vector<bool>{false, false, true, false}));
}

TEST_F(MultipleChoiceGLTest, AQuestionWrappingToThreeLinesGetsATallerBoxAndPushesTheOptionsDown) {
  Push();
  ShowAndLayOut(kColourAnswers, "Short");
  // The width is known only after a layout, which is why a short question is shown first.
  const int width = static_cast<int>(Item(0).FindChild("Gray")->GetHalfSizePixels().x * 2.0f);
  ASSERT_GT(width, 0);
  TextEngine& text = TextEngine::GetInstance();
  const int style = dynamic_cast<Label*>(Item(0).FindChild("QuestionLabel"))->GetFontIndex();
  // Words until the header and question wrap to exactly three lines.
  std::string question = "Which";
  // Adds one word at a time and wraps the whole text again, header included, since the header
  // takes up part of the first line.
  while (ChoiceLineBreaks(text.GetWordWrappedString("<b>Q 2/5</b>:  " + question, width, std::max(style, 0))) < 2) {
    question += " structure";
  }
  // The loop ends at two breaks or more; the heights below hold for exactly two.
  ASSERT_EQ(ChoiceLineBreaks(text.GetWordWrappedString("<b>Q 2/5</b>:  " + question, width, std::max(style, 0))), 2u);

  ShowAndLayOut(kColourAnswers, question);
  EXPECT_EQ(ChoiceLineBreaks(LabelText(Item(0).FindChild("QuestionLabel"))), 2u);
  // One line takes 65 points and each further one 30: 65 + 2 * 30 = 125.
  EXPECT_EQ(ChoiceAnchor(*Item(0).FindChild("Gray"), kAnchorHeight), 125.0f);
  EXPECT_EQ(ChoiceAnchor(*Item(0).FindChild("QuestionItem"), kAnchorHeight), 125.0f);
  // 10 above the box + 125 for the box + 20 between rows = 155.
  EXPECT_EQ(ChoiceAnchor(Item(1), kAnchorTop), 155.0f) << "20 points below the box";
  EXPECT_EQ(ChoiceAnchor(*Option(0).FindChild("ThumbnailContainer"), kAnchorHeight), 65.0f);
}

TEST_F(MultipleChoiceGLTest, TheLayoutRunsOnTheTwoFramesAfterShowQuestionAndAgainAfterAResize) {
  Push();
  menu_->ShowQuestion(kColourAnswers, "Which colour?", 1, 3, "");
  auto* label = dynamic_cast<Label*>(Item(0).FindChild("QuestionLabel"));
  // Each frame shows whether it laid out: the layout rewrites the label.
  auto laidOut = [&] {
    // The marker outlives a frame that does no layout, so finding it again means that the label
    // was not rewritten.
    label->SetText("stale");
    Draw();
    Frame();
    return label->GetText() != "stale";
  };
  EXPECT_TRUE(laidOut()) << "its width";
  EXPECT_TRUE(laidOut()) << "its height";
  EXPECT_FALSE(laidOut());
  GUIViewport narrower = Display().GetSurface(VirtualDisplay::kMenuView);
  narrower.aspect *= 0.8f;
  // Lays the tree out directly in a view of 0.8 times the aspect, leaving the display's own
  // surface as it was. Only Frame follows, without a Draw, so the page meets the narrower size
  // first; the next laidOut() draws at the display's size again and so counts as a second change.
  menu_->GetGUIRoot()->Layout(narrower, 0.0f, true);
  label->SetText("stale");
  Frame();
  EXPECT_NE(label->GetText(), "stale") << "a new size";
  EXPECT_TRUE(laidOut()) << "and back";
  EXPECT_FALSE(laidOut());
}

TEST_F(MultipleChoiceGLTest, SubmitHandsThePickedTextToTheCallbackAndWithoutOneDoesNothing) {
  Push();
  ShowAndLayOut(kColourAnswers, "Which colour?");
  Act("multiple_choice_action", "Blue");
  // Without a callback the submit changes nothing, and the pick is still there for the next one.
  Act("submit_action");
  EXPECT_EQ(menu_->GetSelectedAnswer(), "Blue");

  std::vector<std::string> submitted;
  menu_->SetAnswerCallback([&submitted](const std::string& answer) { submitted.push_back(answer); });
  Act("submit_action");
  // Setting a callback replaces the former one; if both were kept, a plain "Red" would be in the
  // list too.
  menu_->SetAnswerCallback([&submitted](const std::string& answer) { submitted.push_back("second " + answer); });
  Act("multiple_choice_action", "Red");
  Act("submit_action");
  EXPECT_EQ(submitted, (std::vector<std::string>{"Blue", "second Red"}));
  EXPECT_EQ(Machine().GetFrontState(), menu_) << "the menu never pops itself";

  testing_support::LogCapture log;
  Act("radio_button_1");
  EXPECT_THAT(log.Text(), testing::HasSubstr("Unknown event: radio_button_1"));
  EXPECT_THAT(log.Text(), testing::HasSubstr("sources/menustates/multiplechoicemenustate"));
}

TEST_F(MultipleChoiceGLTest, TheDrawnPageShowsThePickedOptionAndTheSubmitButtonLit) {
  Push();
  ShowAndLayOut(kColourAnswers, "Which colour?", "Green");
  const testing_support::GLPixels pixels = Draw();
  // A point of the panel right of the option's text.
  auto panelPixel = [&](GUIElement& gray) {
    const float aspect = Display().GetSurface(VirtualDisplay::kMenuView).aspect;
    // 0.8 of the half width to the right of the centre, still inside the box.
    const glm::vec2 at = gray.GetCenter() + glm::vec2(gray.GetHalfSize().x * 0.8f, 0.0f);
    // View x runs from -aspect to aspect and y from -1 to 1; both are mapped to 0..1 and then to
    // pixels, so x = 0 lands on half the target's width.
    return pixels.At(static_cast<int>((at.x + aspect) / (2.0f * aspect) * kTargetWidth),
                     static_cast<int>((at.y + 1.0f) * 0.5f * kTargetHeight));
  };
  auto near = [](const testing_support::Rgba& pixel, const char* variable) {
    const glm::vec4 colour = ChoiceProxyColour(variable);
    // Compares red, green and blue only, with the palette's 0..1 values rounded to 0..255. A
    // difference of up to 3 levels passes.
    for (int i = 0; i < 3; ++i)
      if (std::abs(int(pixel[i]) - int(colour[i] * 255.0f + 0.5f)) > 3) return false;
    return true;
  };
  EXPECT_TRUE(near(panelPixel(*Option(1).FindChild("Gray")), "AccentSolid"));
  EXPECT_TRUE(near(panelPixel(*Option(0).FindChild("Gray")), "InactiveButton"));
  const glm::ivec2 submit = PixelOf(Submit());
  // The button's label sits in its middle: probe near its left edge.
  const int edge = submit.x - static_cast<int>(Submit().GetHalfSize().x /
                                                   (2.0f * Display().GetSurface(VirtualDisplay::kMenuView).aspect) *
                                                   kTargetWidth * 0.8f);
  EXPECT_TRUE(near(pixels.At(edge, submit.y), "AccentSolid"));
}

}  // namespace
}  // namespace multiple_choice_test
