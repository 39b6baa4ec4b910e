// The help menu over a whole Core: the tutorial list, the tabs, and the
// online pages opened through the real xdg-open with a browser that
// records the address it is given.
#include "menustates/helpmenustate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "configsettings/configmanager.h"
#include "menustates/mainmenufixture.h"
#include "menustates/mainmenulayout.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "support/logcapture.h"
#include "support/scopedenvironment.h"
#include "support/waituntil.h"
#include "virtualdisplay/virtualdisplay.h"

namespace main_menu_test {
namespace {

using VD = VirtualDisplay;

// Adds the help menu's own steps to the shared fixture. Act publishes a finished GUI action, while
// Click here publishes cursor events at a position, so a test using Click also covers whether the
// element under the cursor can be hit.
class HelpMenuGLTest : public MainMenuFixture {
 protected:
  // An ASSERT leaves just the function it stands in, so after a failed push the test body still
  // goes on, with the earlier state at the front.
  void PushHelp() {
    ASSERT_NE(Machine().PushState(IState::kHelpMenuState), nullptr);
    Frame();
  }
  // Element searches the front state's tree, so the help menu has to be in front; a null result
  // would be dereferenced here.
  ScrollWindow& Tutorials() const { return *dynamic_cast<ScrollWindow*>(Element("TutorialsScrollList")); }
  // A click at the element's centre, as the menu view's cursor sends it.
  void Click(const GUIElement& element) {
    NQ::EventManager& events = *core_->GetEventManager();
    NQ::BasicEvents::GUICursorMove move;
    move.x = element.GetCenter().x;
    move.y = element.GetCenter().y;
    // The move goes first because the button events below are given no position of their own.
    events.Publish(move, MenuStateMachine::kMenuEventMask);
    // Press and release are both published before the single Frame, so the click is complete when
    // the menus update.
    for (bool pressed : {true, false}) {
      NQ::BasicEvents::GUICursorButton button;
      button.pressed = pressed;
      events.Publish(button, MenuStateMachine::kMenuEventMask);
    }
    Frame();
  }
};

TEST_F(HelpMenuGLTest, TheTutorialsTabListsSixTutorialsAndItsLabelIsBold) {
  PushHelp();
  // Stops the test before the loop would index rows that are not there.
  ASSERT_EQ(Tutorials().GetChildCount(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    GUIElement* row = Tutorials().GetChild(i);
    // No expected offset is negative, so a row without a top anchor fails the comparison below.
    float top = -1.0f;
    for (const GUIAnchor& anchor : row->GetAnchors()) {
      if (anchor.kind == kAnchorTop) top = anchor.value;
    }
    // Rows sit at 0, 85, 170 and so on up to 425. These small whole numbers are exact in a float,
    // so plain equality is enough.
    EXPECT_EQ(top, 85.0f * static_cast<float>(i));
    const auto* button = dynamic_cast<GUIWidget*>(row->FindChild(HelpMenuState::kTutorials[i].label));
    ASSERT_NE(button, nullptr) << HelpMenuState::kTutorials[i].label;
    EXPECT_EQ(button->GetArgument(), std::string("training/") + HelpMenuState::kTutorials[i].fileName);
    EXPECT_EQ(button->GetAction(), "help_menu_action");
  }
  // Six rows of 85 units: 6 * 85 = 510.
  EXPECT_EQ(Tutorials().GetInternalLength(), 510.0f);
  EXPECT_EQ(Tutorials().GetItemSpacing(), 85.0f);
  EXPECT_EQ(dynamic_cast<ScrollWindow*>(Element("CommandsScrollList"))->GetItemSpacing(), MainMenuLayout::kGridSnap);
  // The selected tab is told by bold markup in its label's text, so the other label must be plain.
  EXPECT_EQ(LabelText(Element("TutorialsLabel")), "<b>Tutorials</b>");
  EXPECT_EQ(LabelText(Element("CommandsLabel")), "Commands");
  EXPECT_TRUE(Element("TutorialsTab")->IsVisible());
  EXPECT_FALSE(Element("CommandsTab")->IsVisible());
}

TEST_F(HelpMenuGLTest, TheCommandsTabTakesTheTutorialButtonsOffAndTheTutorialsTabPutsThemBack) {
  PushHelp();
  // Draw lays the tree out against the menu view's surface, which gives the element centres that
  // Click reads.
  Draw();
  // One element is kept through the whole test, so the click with the commands tab open goes to
  // the very button that worked before.
  GUIElement& first = *Tutorials().FindChild("Introduction");
  testing_support::LogCapture log;
  Click(first);
  EXPECT_TRUE(log.Contains("training/Introduction.vqp")) << "a tutorial button starts its tutorial: " << log.Text();

  Act("button_commandsTab");
  EXPECT_EQ(LabelText(Element("CommandsLabel")), "<b>Commands</b>");
  EXPECT_EQ(LabelText(Element("TutorialsLabel")), "Tutorials");
  // A capture of its own for this click, since the tutorial's name is already in the first one.
  testing_support::LogCapture hidden;
  Click(first);
  EXPECT_FALSE(hidden.Contains("training/Introduction.vqp")) << hidden.Text();

  Act("button_tutorialsTab");
  Draw();
  testing_support::LogCapture shown;
  Click(first);
  EXPECT_TRUE(shown.Contains("training/Introduction.vqp")) << shown.Text();
}

TEST_F(HelpMenuGLTest, OpenRunsXdgOpenOnceWithTheSitesAcademyPageAndCancelOpensNothing) {
  ASSERT_TRUE(boost::filesystem::exists("/usr/bin/xdg-open")) << "xdg-utils is one of the engine's packages";
  const boost::filesystem::path record = projects_.Path() / "opened.txt";
  const boost::filesystem::path browser = projects_.Path() / "browser.sh";
  // The script appends, so two calls would leave two lines. The temporary stream closes at the end
  // of the statement, which leaves the script complete on disk before anything runs it.
  std::ofstream(browser.string()) << "#!/bin/sh\necho \"$@\" >> \"" << record.string() << "\"\n";
  // Includes the execute bit, without which the script could not be started as a browser.
  boost::filesystem::permissions(browser, boost::filesystem::owner_all);
  // xdg-open takes its browser from BROWSER, so this is set before the first action that could
  // open a page.
  testing_support::ScopedEnvironmentVariable browserVariable("BROWSER", browser.string().c_str());
  ConfigManager::SetStringVariable("helpWebsiteBaseUrl", "https://help.velquor.example");
  PushHelp();

  Act("online_tutorials");
  GUIElement* prompt = Machine().GetPromptRoot();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(LabelText(prompt->FindChild("promptTitle")), "Open online tutorials?");
  EXPECT_EQ(LabelText(prompt->FindChild("promptLabel")), "A browser window will be opened outside of VR.");
  NQ::BasicEvents::GUIAction answer;
  answer.action = "promptOption1";
  // The prompt listens on its own mask, so Act, which publishes with the menu mask, is not used
  // for the answer.
  core_->GetEventManager()->Publish(answer, VD::GetMask(VD::kPrompt));
  // An opening wrongly queued by the cancel would run here and show up as an extra line in the
  // record.
  RunTasks();

  Act("online_tutorials");
  answer.action = "promptOption2";
  core_->GetEventManager()->Publish(answer, VD::GetMask(VD::kPrompt));
  RunTasks();
  std::string opened;
  // The browser runs as a separate process, so its record is polled. Until the file exists the
  // read yields an empty string, which counts as not yet.
  EXPECT_TRUE(testing_support::WaitUntil(
      [&] {
        std::ifstream in(record.string());
        std::stringstream text;
        text << in.rdbuf();
        opened = text.str();
        return !opened.empty();
      },
      std::chrono::milliseconds(10000), "the browser's record"));
  // Time for a second, wrong call to arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The file is read again because the text polled above dates from before the pause. One exact
  // line proves both the address, base plus "/academy", and the single call.
  std::ifstream in(record.string());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "https://help.velquor.example/academy\n");
}

}  // namespace
}  // namespace main_menu_test
