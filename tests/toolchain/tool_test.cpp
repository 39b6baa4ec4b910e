// Tools: the dispatch order and rules over their components, components by
// type id, the first-use scene set-up, and the menu handler base.
#include "toolchain/tool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "nqframework/nqgui/guielement.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/toolmenuhandler.h"
#include "toolchain/toolscene.h"

namespace {

using Button = NQ::VR::IController::Button;

// Records, by its label, each press it is offered; handles it when told.
template <int N>
class DispatchRecorderComponent : public ToolComponent {
 public:
  // Each N makes a separate class with its own type id, which lets one tool hold several recorders
  // and GetComponent tell them apart.
  static int TypeId() { return ComponentTypeIdOf<DispatchRecorderComponent<N>>(); }
  explicit DispatchRecorderComponent(Tool* tool) : ToolComponent(tool) {}
  bool OnButtonPress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr, Button) override {
    seen->push_back(label);
    return handles;
  }

  // Borrowed from the test, and dereferenced by OnButtonPress without a check, so it must be set
  // before a press is offered.
  std::vector<char>* seen = nullptr;
  char label = '?';
  bool handles = false;
};

// Adds a recorder and sets it up, but leaves the dispatch list alone: mode and priority are set
// after the component joins the tool, so the caller rebuilds the list once the last recorder is in
// place. The returned pointer is for setting `handles`; the tool keeps the component.
template <int N>
DispatchRecorderComponent<N>* AddDispatchRecorder(Tool& tool, std::vector<char>& seen, char label, int mode,
                                                  int priority) {
  auto* component = tool.AddComponent<DispatchRecorderComponent<N>>();
  component->seen = &seen;
  component->label = label;
  component->SetInputMode(mode);
  component->SetPriority(priority);
  return component;
}

// The lambda's result tells Dispatch whether the component handled the press. Null controllers
// will do here because the recorders ignore their arguments.
bool OfferPress(const Tool& tool) {
  return tool.Dispatch([](std::shared_ptr<ToolComponent> component) {
    return component->OnButtonPress(nullptr, nullptr, Button::Trigger);
  });
}

struct DispatchCase {
  const char* handler;  // which component handles the press, if any
  std::vector<char> seen;
  bool handled;
};

// A ("always"), B ("queue", 5) and C ("queue", 10), added in the order
// B, A, C so that neither the type ids nor the adding order give the
// answer.
TEST(ToolDispatchTest, AlwaysComponentsFirstThenQueueByPriorityUntilOneHandles) {
  // With C as the handler, A is offered the press first and declines, C comes next with priority
  // 10 and handles it, and B with priority 5 is never asked, which leaves A, C in `seen`.
  const std::vector<DispatchCase> cases = {
      {"", {'A', 'C', 'B'}, false},
      {"A", {'A'}, true},
      {"C", {'A', 'C'}, true},
      {"B", {'A', 'C', 'B'}, true},
  };
  for (const DispatchCase& test : cases) {
    // A new tool and an empty record for each case, so no presses or components carry over.
    std::vector<char> seen;
    Tool tool(nullptr, "t");
    auto* b = AddDispatchRecorder<1>(tool, seen, 'B', ToolComponent::kQueue, 5);
    auto* a = AddDispatchRecorder<2>(tool, seen, 'A', ToolComponent::kAlways, 0);
    auto* c = AddDispatchRecorder<3>(tool, seen, 'C', ToolComponent::kQueue, 10);
    // The first character of `handler` is compared with each label, so at most one component
    // handles the press.
    b->handles = *test.handler == 'B';
    a->handles = *test.handler == 'A';
    c->handles = *test.handler == 'C';
    tool.RebuildDispatchList();
    EXPECT_EQ(OfferPress(tool), test.handled) << "handler " << test.handler;
    EXPECT_EQ(seen, test.seen) << "handler " << test.handler;
  }
}

TEST(ToolDispatchTest, AnAlwaysComponentSeesEventsThatAnotherAlwaysComponentHandled) {
  std::vector<char> seen;
  Tool tool(nullptr, "t");
  AddDispatchRecorder<1>(tool, seen, 'A', ToolComponent::kAlways, 0)->handles = true;
  AddDispatchRecorder<2>(tool, seen, 'B', ToolComponent::kAlways, 0);
  tool.RebuildDispatchList();
  // One handler among the always components is enough for a true result, although the other one
  // declines.
  EXPECT_TRUE(OfferPress(tool));
  // Only the count is checked: both have the same mode and priority, and the test leaves their
  // order open.
  EXPECT_EQ(seen.size(), 2u);
}

TEST(ToolDispatchTest, AComponentOfAnyOtherInputModeIsSkipped) {
  std::vector<char> seen;
  Tool tool(nullptr, "t");
  // Mode 2 stands for a mode that is neither kAlways nor kQueue. With priority 100 and `handles`
  // set, this component would come before Q and turn the result true if it were treated as queued.
  AddDispatchRecorder<1>(tool, seen, 'X', 2, 100)->handles = true;
  AddDispatchRecorder<2>(tool, seen, 'Q', ToolComponent::kQueue, 1);
  tool.RebuildDispatchList();
  EXPECT_EQ(tool.GetDispatchList().size(), 2u) << "listed, but never offered anything";
  EXPECT_FALSE(OfferPress(tool));
  EXPECT_EQ(seen, std::vector<char>{'Q'});
}

TEST(ToolTest, AComponentOfAClassTheToolLacksIsNullEvenPastTheEnd) {
  Tool tool(nullptr, "t");
  // This first request must come before class 8 is added: class 7 then has the lower id, so the
  // later lookup meets a gap below the end of the component list and not an index beyond it.
  EXPECT_EQ(tool.GetComponent<DispatchRecorderComponent<7>>(), nullptr);
  tool.AddComponent<DispatchRecorderComponent<8>>();
  EXPECT_EQ(tool.GetComponent<DispatchRecorderComponent<7>>(), nullptr) << "an empty entry below the end";
  EXPECT_EQ(tool.GetComponent<DispatchRecorderComponent<9>>(), nullptr) << "a new id past the end";
  EXPECT_EQ(tool.GetComponent(-1), nullptr);
  EXPECT_NE(tool.GetComponent<DispatchRecorderComponent<8>>(), nullptr);
  EXPECT_EQ(tool.GetScene(), nullptr);
}

// Counts its model loads; hidden when told.
class SetUpCountingScene : public ToolScene {
 public:
  explicit SetUpCountingScene(Tool* tool) : ToolScene(tool) {}
  void LoadControllerModel(bool isRight) override { loads.push_back(isRight); }
  bool IsHidden() const override { return hidden; }

  // One entry per load, holding the hand asked for: the length counts the set-ups and the values
  // show which model was wanted.
  std::vector<bool> loads;
  bool hidden = false;
};

TEST(ToolTest, TheSceneIsSetUpOnceWithTheToolsHandWhileItIsNotHidden) {
  Tool tool(nullptr, "t");
  EXPECT_TRUE(tool.GetSceneSetUpPending());
  // A call that finds no scene must leave the mark standing, or a scene added later would never be
  // set up.
  tool.SetUpScene();
  EXPECT_TRUE(tool.GetSceneSetUpPending()) << "no scene: still pending";

  auto* scene = tool.AddComponent<SetUpCountingScene>();
  scene->hidden = true;
  tool.SetUpScene();
  EXPECT_TRUE(scene->loads.empty());
  EXPECT_TRUE(tool.GetSceneSetUpPending()) << "a hidden scene: still pending";

  scene->hidden = false;
  // The hand is chosen before the set-up, since LoadControllerModel gets the tool's hand at that
  // moment.
  tool.SetIsRight(true);
  tool.SetUpScene();
  // The second call finds the mark cleared and must not load again.
  tool.SetUpScene();
  EXPECT_EQ(scene->loads, std::vector<bool>{true});
  EXPECT_FALSE(tool.GetSceneSetUpPending());
  EXPECT_EQ(scene->GetMaterialFactory(), nullptr) << "a tool without a Core";

  tool.SetSceneSetUpPending(true);
  tool.SetIsRight(false);
  tool.SetUpScene();
  EXPECT_EQ(scene->loads, (std::vector<bool>{true, false})) << "marked again: the other hand's model";
}

// Loads a fresh menu each time.
class CopyingMenuHandler : public ToolMenuHandler {
 public:
  explicit CopyingMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}
  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction&) override {}
  std::unique_ptr<GUIElement> LoadMenu() override {
    auto menu = std::make_unique<GUIElement>();
    // The handler notes a plain pointer while the caller receives ownership, so the menu must be
    // kept alive for as long as GetMenu is used.
    SetMenu(menu.get());
    return menu;
  }
};

TEST(ToolMenuHandlerTest, ACopyOfTheMenuLeavesTheHandlerWithItsFirstMenu) {
  Tool tool(nullptr, "t");
  auto* handler = tool.AddComponent<CopyingMenuHandler>();
  EXPECT_EQ(tool.GetMenuHandler(), handler);
  // LoadMenu makes each new menu the handler's current one. Loading a copy must therefore end with
  // the first menu current again, which the last check compares by address.
  const std::unique_ptr<GUIElement> first = handler->LoadMenu();
  const std::unique_ptr<GUIElement> copy = handler->LoadMenuCopy();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.get(), first.get());
  EXPECT_EQ(handler->GetMenu(), first.get());
}

TEST(ToolMenuHandlerTest, DefaultsAndThePaletteOfSevenNamedColours) {
  Tool tool(nullptr, "t");
  auto* handler = tool.AddComponent<CopyingMenuHandler>();
  EXPECT_TRUE(handler->IsHidden());
  EXPECT_FALSE(handler->IsUnavailable());
  EXPECT_FALSE(handler->UsesMaskBit20());
  EXPECT_FALSE(handler->UsesMaskBit01());
  EXPECT_EQ(handler->GetColorNames(),
            (std::vector<std::string>{"Red", "Orange", "Yellow", "Green", "Cyan", "Blue", "Violet"}));
  const std::vector<glm::vec4> colors = handler->GetColors();
  ASSERT_EQ(colors.size(), 7u);
  // Channels are given on a scale of 0 to 255 and divided down to 0 to 1, so red's 200 becomes
  // about 0.784. First and last colour line up with "Red" and "Violet" in the name list.
  EXPECT_EQ(colors.front(), glm::vec4(200.0f, 10.0f, 10.0f, 255.0f) / 255.0f);
  EXPECT_EQ(colors.back(), glm::vec4(140.0f, 80.0f, 215.0f, 255.0f) / 255.0f);
}

}  // namespace
