// The button actors and their registration while the library loads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "nqframework/nqgui/buttonactors.h"
#include "nqframework/nqgui/guiactorregistry.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqscene/nqrenderproxy.h"
#include "support/logcapture.h"

namespace {

// The two values an actor may change in place; comparing them with the starting values in Apply
// shows what the actor did.
struct Layout {
  glm::vec2 size;
  glm::vec2 position;
};

// Starts from the same size and position on each call, so results of successive calls on one actor
// do not add up. The proxy is null, which means that actors used through this helper, the colour
// ones included, have to work without one.
Layout Apply(GUIActor& actor, bool highlighted, bool selected = false) {
  Layout layout{glm::vec2(0.2f, 0.1f), glm::vec2(1.0f, 0.5f)};
  actor.Apply(nullptr, layout.size, layout.position, highlighted, false, selected);
  return layout;
}

// Order and spelling both count: the list is compared as a whole with GetNames and drives the
// search through the log.
const std::vector<std::string> kButtonActors = {"SlidingButton", "HighlightGrowButton", "VRSelectorButtom",
                                                "NavBarButton", "TransparentBackgroundButton"};

// The process's registry tells what came at load whatever ran since; a
// registry of the test's own shows the lines the registrations log.
TEST(GUIActorRegistryTest, TheFiveButtonActorsAreRegisteredInOrderAtLoad) {
  EXPECT_EQ(GUIActorRegistry::GetInstance().GetNames(), kButtonActors);
  for (const std::string& name : kButtonActors) EXPECT_TRUE(GUIActorRegistry::GetInstance().IsRegistered(name));

  // Must exist before the registrations below, as it is their log lines that are examined.
  testing_support::LogCapture capture;
  GUIActorRegistry registry;
  registry.RegisterButtonActors();
  const std::string log = capture.Text();
  size_t at = 0;
  for (const std::string& name : kButtonActors) {
    const std::string line = "I: Registered GUI actor " + name + " class\n";
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line;
    // The next search starts behind this line, so a name logged too early is not found and the
    // order is checked along with the presence.
    at = found + line.size();
    EXPECT_TRUE(registry.IsRegistered(name));
  }
  EXPECT_EQ(registry.GetNames(), kButtonActors);
}

TEST(GUIActorRegistryTest, ARegistrationAgainReplacesThePrototypeInItsFirstPlace) {
  GUIActorRegistry registry;
  EXPECT_TRUE(registry.GetNames().empty());
  EXPECT_FALSE(registry.IsRegistered("SlidingButton"));
  testing_support::LogCapture capture;
  registry.Register("Grows", std::make_unique<HighlightGrowButtonActor>());
  registry.Register("Slides", std::make_unique<SlidingButtonActor>());
  // Takes the place of the growing actor but keeps its position: the names stay Grows, Slides
  // instead of gaining a third entry or moving Grows to the end.
  registry.Register("Grows", std::make_unique<SlidingButtonActor>());
  EXPECT_EQ(registry.GetNames(), (std::vector<std::string>{"Grows", "Slides"}));
  EXPECT_TRUE(capture.Contains("I: Registered GUI actor Grows class\nI: Registered GUI actor Slides class\n"
                               "I: Registered GUI actor Grows class\n"));
  std::unique_ptr<GUIActor> actor = registry.Create("Grows");
  // A slide adds 30 % of the width: 1.0 + 0.3 * 0.2 = 1.06. The growing actor registered first
  // would have left x at 1.0.
  EXPECT_FLOAT_EQ(Apply(*actor, true).position.x, 1.06f) << "the later prototype, sliding";
}

TEST(GUIActorRegistryTest, SlidingButtonMovesBy30PercentOfItsWidthWhileHighlighted) {
  std::unique_ptr<GUIActor> actor = GUIActorRegistry::GetInstance().Create("SlidingButton");
  const Layout highlighted = Apply(*actor, true);
  EXPECT_FLOAT_EQ(highlighted.position.x, 1.06f);
  EXPECT_FLOAT_EQ(highlighted.position.y, 0.5f);
  EXPECT_EQ(highlighted.size, glm::vec2(0.2f, 0.1f));
  // The same actor without the highlight gives the starting position, so the slide leaves nothing
  // behind in the actor.
  EXPECT_EQ(Apply(*actor, false).position, glm::vec2(1.0f, 0.5f));
}

TEST(GUIActorRegistryTest, GrowingActorsGrowBy3PercentWhileHighlighted) {
  for (const char* name : {"HighlightGrowButton", "VRSelectorButtom", "NavBarButton", "TransparentBackgroundButton"}) {
    std::unique_ptr<GUIActor> actor = GUIActorRegistry::GetInstance().Create(name);
    const Layout grown = Apply(*actor, true);
    EXPECT_FLOAT_EQ(grown.size.x, 0.2f * 1.03f) << name;
    EXPECT_FLOAT_EQ(grown.size.y, 0.1f * 1.03f) << name;
    EXPECT_EQ(grown.position, glm::vec2(1.0f, 0.5f)) << name;
    // Selected but not highlighted: selection alone does not make these actors grow.
    EXPECT_EQ(Apply(*actor, false, true).size, glm::vec2(0.2f, 0.1f)) << name;
  }
}

TEST(GUIActorRegistryTest, ADisabledActorNeverChangesItsElementAndClonesStartEnabled) {
  std::unique_ptr<GUIActor> actor = GUIActorRegistry::GetInstance().Create("SlidingButton");
  // Affects this instance alone; the registry's prototype stays enabled for later Create calls.
  actor->SetEnabled(false);
  for (bool highlighted : {false, true})
    for (bool selected : {false, true}) {
      const Layout layout = Apply(*actor, highlighted, selected);
      EXPECT_EQ(layout.position, glm::vec2(1.0f, 0.5f));
      EXPECT_EQ(layout.size, glm::vec2(0.2f, 0.1f));
    }
  // Cloned from the disabled actor on purpose: the enabled flag is not carried over, while the
  // sliding behaviour is.
  std::unique_ptr<GUIActor> clone(actor->Clone());
  EXPECT_TRUE(clone->IsEnabled());
  EXPECT_FLOAT_EQ(Apply(*clone, true).position.x, 1.06f);
}

TEST(GUIActorRegistryTest, AnUnknownNameGivesTheDefaultActor) {
  std::unique_ptr<GUIActor> actor = GUIActorRegistry::GetInstance().Create("NoSuchActor");
  // Asserted, not just expected, because the next line dereferences the actor.
  ASSERT_NE(actor, nullptr);
  const Layout layout = Apply(*actor, true, true);
  EXPECT_EQ(layout.position, glm::vec2(1.0f, 0.5f));
  EXPECT_EQ(layout.size, glm::vec2(0.2f, 0.1f));
  // Asking for an unknown name must not add it to the registry.
  EXPECT_FALSE(GUIActorRegistry::GetInstance().IsRegistered("NoSuchActor"));
}

// The colour actors paint the element's proxy from the GUI palette.
TEST(GUIActorRegistryTest, ColourActorsTakeThePalettesButtonAndTransparentColours) {
  // The palette belongs to the process-wide loader, so it is shared with whatever else runs in
  // this process.
  GUILoader::GetInstance().ParseColorVariables(
      R"(<c><color name="Button" value="51,102,153,204"/><color name="Transparent" value="0,0,0,0"/></c>)");
  // Read back from the loader, so the expectations below do not depend on how it scales the 0 to
  // 255 values.
  const glm::vec4 button = GUILoader::GetInstance().GetColorVariable("Button");
  // Colour channels are raised to the power 2.2; alpha is passed on unchanged.
  const auto linear = [](const glm::vec4& c) {
    return glm::vec4(std::pow(c.r, 2.2f), std::pow(c.g, 2.2f), std::pow(c.b, 2.2f), c.a);
  };
  // Each call uses a new proxy, so an actor that paints nothing leaves the proxy's initial white,
  // which the NavBarButton checks rely on.
  const auto colourAfter = [](GUIActor& actor, bool highlighted, bool selected) {
    NQ::RenderProxy proxy;
    glm::vec2 size(0.2f, 0.1f);
    glm::vec2 position(1.0f, 0.5f);
    actor.Apply(&proxy, size, position, highlighted, false, selected);
    return proxy.GetColor();
  };
  // Compares by component with a tolerance, since the powers are rounded.
  const auto near = [](const glm::vec4& a, const glm::vec4& b) { return glm::all(glm::lessThan(glm::abs(a - b), glm::vec4(1e-5f))); };

  std::unique_ptr<GUIActor> transparent = GUIActorRegistry::GetInstance().Create("TransparentBackgroundButton");
  EXPECT_TRUE(near(colourAfter(*transparent, false, false), glm::vec4(0.0f)));
  EXPECT_TRUE(near(colourAfter(*transparent, false, true), linear(button)));
  // The factor 1.25 applies to all four components and before the power: alpha 204 of 255 becomes
  // 255. Scaling after the power would give a darker colour, as 1.25 to the power 2.2 is about
  // 1.63.
  EXPECT_TRUE(near(colourAfter(*transparent, true, false), linear(button * 1.25f)));

  std::unique_ptr<GUIActor> navBar = GUIActorRegistry::GetInstance().Create("NavBarButton");
  EXPECT_TRUE(near(colourAfter(*navBar, true, false), linear(button * 1.25f)));
  EXPECT_EQ(colourAfter(*navBar, false, true), glm::vec4(1.0f)) << "idle: the proxy keeps its colour";
  navBar->SetEnabled(false);
  // Highlighted, yet still white: disabling stops the painting as well as the change of layout.
  EXPECT_EQ(colourAfter(*navBar, true, false), glm::vec4(1.0f));
  GUILoader::GetInstance().ParseColorVariables("");
}

}  // namespace
