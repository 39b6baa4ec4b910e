// The tool class registry: the 85 classes in their order, the load log,
// creation by exact name, kinds and type ids, and a class of its own for
// every row.
#include "toolchain/toolchainregistry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "nqframework/nqbase/applog.h"
#include "nqframework/nqgui/guielement.h"
#include "support/logcapture.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/defaulttoolscene.h"
#include "toolchain/tool.h"
#include "toolchain/toolmenuhandler.h"
#include "toolchain/toolscene.h"

namespace {

// The values double as indexes into the four counters of the table test, so they have to run from
// 0 to 3 without a gap. A fifth kind needs a larger array there and a branch in the test that
// checks each row's kind.
enum RegistryRowKind { kLogic, kScene, kMenuHandler, kOther };

struct RegistryRow {
  const char* name;
  RegistryRowKind kind;
};

// The order of the rows matters: the names are compared element by element with the registry's
// name list and with the registration lines of the log. A class registered in a new place has to
// move here too, and a new row also changes the counts and the type id totals that the tests below
// expect.
const std::vector<RegistryRow> kRegistryRows = {
    {"DefaultToolScene", kScene},
    {"DefaultToolDevices", kOther},
    {"DefaultToolMenuAction", kOther},
    {"DefaultToolObjectMover", kOther},
    {"BlockSelectorToolLogic", kLogic},
    {"BlockSelectorToolMenuHandler", kMenuHandler},
    {"TeleportComponent", kOther},
    {"LinePointerComponent", kOther},
    {"TransformationTool", kLogic},
    {"CutPlane", kLogic},
    {"CutPlaneToolScene", kScene},
    {"SWCToolScene", kScene},
    {"SWCToolLogic", kLogic},
    {"CountingToolScene", kScene},
    {"CountingToolLogic", kLogic},
    {"MeasuringToolLogic", kLogic},
    {"MeasuringToolScene", kScene},
    {"RoiToolLogic", kLogic},
    {"RoiToolScene", kScene},
    {"RoiToolMenuHandler", kMenuHandler},
    {"CoordinateReaderScene", kScene},
    {"OnionTrackerToolLogic", kLogic},
    {"OnionTrackerToolScene", kScene},
    {"DecoratorToolScene", kScene},
    {"DecoratorToolLogic", kLogic},
    {"MeshSelectorToolLogic", kLogic},
    {"MeshCorrectorToolLogic", kLogic},
    {"MeshCorrectorToolScene", kScene},
    {"PointTracerLogic", kLogic},
    {"PointTracerToolScene", kScene},
    {"CameraToolLogic", kLogic},
    {"CameraToolMenuHandler", kMenuHandler},
    {"MultivariateDataToolLogic", kLogic},
    {"MultivariateDataToolMenuHandler", kMenuHandler},
    {"VoiceRecorderToolLogic", kLogic},
    {"VoiceRecorderToolMenuHandler", kMenuHandler},
    {"HexaRadialMenuComponent", kOther},
    {"RadialMenuComponent", kOther},
    {"MultiplayerToolMenuHandler", kMenuHandler},
    {"MultiplayerToolLogic", kLogic},
    {"SwipeControlComponent", kOther},
    {"LabelToolLogic", kLogic},
    {"LabelToolMenuHandler", kMenuHandler},
    {"KeyFrameToolLogic", kLogic},
    {"KeyFrameToolScene", kScene},
    {"KeyFrameToolMenuHandler", kMenuHandler},
    {"ProofreadToolLogic", kLogic},
    {"ProofreadToolScene", kScene},
    {"MeshReviewToolLogic", kLogic},
    {"MeshReviewToolScene", kScene},
    {"MeshReviewToolMenuHandler", kMenuHandler},
    {"DVIDSliceToolLogic", kLogic},
    {"DVIDSliceToolScene", kScene},
    {"DVIDSliceToolMenuHandler", kMenuHandler},
    {"DroneDirectorToolLogic", kLogic},
    {"DroneDirectorToolScene", kScene},
    {"DroneDirectorToolMenuHandler", kMenuHandler},
    {"RayCasterToolLogic", kLogic},
    {"RayCasterToolMenuHandler", kMenuHandler},
    {"NarratorToolLogic", kLogic},
    {"NarratorToolMenuHandler", kMenuHandler},
    {"SWCToolMenuHandler", kMenuHandler},
    {"TransformationToolMenuHandler", kMenuHandler},
    {"TransformationToolScene", kScene},
    {"CutPlaneToolMenuHandler", kMenuHandler},
    {"CountingToolMenuHandler", kMenuHandler},
    {"MeasuringToolMenuHandler", kMenuHandler},
    {"CoordinateToolMenuHandler", kMenuHandler},
    {"OnionTrackerToolMenuHandler", kMenuHandler},
    {"DecoratorToolMenuHandler", kMenuHandler},
    {"MeshSelectorToolMenuHandler", kMenuHandler},
    {"MeshCorrectorToolMenuHandler", kMenuHandler},
    {"PointTracerToolMenuHandler", kMenuHandler},
    {"DrawingToolLogic", kLogic},
    {"DrawingToolMenuHandler", kMenuHandler},
    {"MovementComponent", kOther},
    {"ControllerExerciseComponent", kOther},
    {"MeshMover", kOther},
    {"VoiceControlComponent", kOther},
    {"ControllerExerciseRecorderComponent", kOther},
    {"ExerciseCreatorToolLogic", kLogic},
    {"ExerciseCreatorToolMenuHandler", kMenuHandler},
    {"AutoTrackingToolLogic", kLogic},
    {"AutoTrackingToolMenuHandler", kMenuHandler},
    {"AutoTrackingToolScene", kScene},
};

// An array and not a pointer, because the parser takes the prefix length from sizeof, which would
// give the size of an address for a pointer.
const char kRegistrationPrefix[] = "I: Registered toolchain class: ";

// Reduces a log to the class names it registers, in log order and with repeats kept, so comparing
// the result with the table catches a missing, doubled or misplaced registration. Lines that start
// differently are dropped, so other messages in between do no harm.
std::vector<std::string> RegistrationLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream stream(log);
  // Searching backwards from position 0 can match at the start of the line and nowhere else. The
  // sizeof counts the terminating zero, hence the minus 1: a line with the prefix followed by
  // CutPlane yields exactly CutPlane.
  for (std::string line; std::getline(stream, line);)
    if (line.rfind(kRegistrationPrefix, 0) == 0) lines.push_back(line.substr(sizeof(kRegistrationPrefix) - 1));
  return lines;
}

std::vector<std::string> RegistryRowNames() {
  std::vector<std::string> names;
  for (const RegistryRow& row : kRegistryRows) names.emplace_back(row.name);
  return names;
}

// The type id under which the component was stored in the tool.
int StoredTypeId(const Tool& tool, const ToolComponent* component) {
  // The component vector is indexed by type id, so the position found is the id itself. The result
  // is -1 when the tool does not hold the component, for instance after another one has taken its
  // slot.
  for (size_t id = 0; id < tool.GetComponents().size(); ++id)
    if (tool.GetComponents()[id].get() == component) return static_cast<int>(id);
  return -1;
}

// Reports a failed check of a child process on its standard error.
bool ChildCheck(bool ok, const std::string& what) {
  // The child tells its parent no more than an exit code, so the text on standard error is what
  // shows which check failed. The result is handed back to let callers combine several checks.
  if (!ok) std::fprintf(stderr, "failed: %s\n", what.c_str());
  return ok;
}

TEST(ToolchainRegistryTest, TheTableHasItsFourKindsInTheirNumbers) {
  int counts[4] = {0, 0, 0, 0};
  for (const RegistryRow& row : kRegistryRows) ++counts[row.kind];
  EXPECT_EQ(kRegistryRows.size(), 85u);
  EXPECT_EQ(counts[kLogic], 27);
  EXPECT_EQ(counts[kScene], 18);
  EXPECT_EQ(counts[kMenuHandler], 27);
  EXPECT_EQ(counts[kOther], 13);
  // Ties the hand-kept table to the registry of the running process. The counts above cover the
  // table alone: 27 + 18 + 27 + 13 = 85.
  EXPECT_EQ(ToolchainRegistry::GetInstance().GetNames(), RegistryRowNames());
}

// In a process of its own: the log as the library's load left it.
bool RegistrationLogIsTheTable() {
  const std::vector<std::string> lines = RegistrationLines(AppLog::GetInstance().GetText());
  // The result is stored and joined at the end instead of returning here, so a wrong order does
  // not keep the check of the first and last names from reporting as well.
  const bool inOrder = ChildCheck(lines == RegistryRowNames(), "the registration lines");
  return ChildCheck(!lines.empty() && lines.front() == "DefaultToolScene" && lines.back() == "AutoTrackingToolScene",
                    "first and last") &&
         inOrder;
}

TEST(ToolchainRegistryTest, TheLogAfterLoadHoldsExactlyTheRegistrationsInTableOrder) {
  // The threadsafe style starts the test program again for the child, so static initialisation
  // runs anew and the log holds what loading wrote. A plain fork would inherit the log of this
  // process, with whatever earlier tests had added to it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(RegistrationLogIsTheTable() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(ToolchainRegistryTest, RegisterAllLogsEachClassOnceInOrder) {
  testing_support::LogCapture capture;
  // A registry separate from the shared instance, filled while the capture is already listening.
  // The captured lines therefore come from this one call and not from the registrations made at
  // load.
  ToolchainRegistry registry;
  registry.RegisterAll();
  EXPECT_EQ(RegistrationLines(capture.Text()), RegistryRowNames());
  EXPECT_EQ(registry.GetNames(), RegistryRowNames());
}

TEST(ToolchainRegistryTest, OnlyTheExactNameCreatesAndAnUnknownNameLeavesTheToolAlone) {
  const ToolchainRegistry& registry = ToolchainRegistry::GetInstance();
  Tool tool(nullptr, "t");
  testing_support::LogCapture capture;
  // The near misses differ from a real name by case, by a trailing space or by a leading space, so
  // a lookup that trims or ignores case would fail here.
  for (const char* name : {"defaulttoolscene", "DefaultToolScene ", " DefaultToolScene", "", "Nothing"}) {
    EXPECT_EQ(registry.Create(&tool, name), nullptr) << '"' << name << '"';
    EXPECT_TRUE(tool.GetComponents().empty()) << name;
  }
  EXPECT_EQ(capture.Text(), "");
  ToolComponent* const scene = registry.Create(&tool, "DefaultToolScene");
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(tool.GetScene(), scene);
  EXPECT_TRUE(tool.GetDispatchList().empty()) << "the factory rebuilds the dispatch list, not the registry";
}

TEST(ToolchainRegistryTest, ASecondSceneReplacesTheFirstAndTheSameClassTwiceKeepsTheSecond) {
  const ToolchainRegistry& registry = ToolchainRegistry::GetInstance();
  Tool tool(nullptr, "t");
  ToolComponent* const counting = registry.Create(&tool, "CountingToolScene");
  // Both scenes are stored under the type id of ToolScene, which is why the second displaces the
  // first. The weak pointer watches the first scene without keeping it alive; a shared pointer
  // would make the expiry check below fail.
  std::weak_ptr<ToolComponent> first = tool.GetComponents()[static_cast<size_t>(ToolScene::TypeId())];
  ToolComponent* const defaultScene = registry.Create(&tool, "DefaultToolScene");
  EXPECT_NE(defaultScene, counting);
  EXPECT_EQ(tool.GetScene(), defaultScene);
  EXPECT_TRUE(first.expired()) << "the replaced scene is released";

  ToolComponent* const pointer = registry.Create(&tool, "LinePointerComponent");
  ToolComponent* const again = registry.Create(&tool, "LinePointerComponent");
  EXPECT_NE(pointer, again);
  // Create leaves the dispatch list untouched, so it has to be rebuilt before it can show what the
  // tool holds. Four components were created, but two were replaced: one scene and one pointer
  // remain.
  tool.RebuildDispatchList();
  ASSERT_EQ(tool.GetDispatchList().size(), 2u);
  // Compared as sets because the order of dispatch is not what this test is about.
  const std::set<ToolComponent*> kept = {tool.GetDispatchList()[0].get(), tool.GetDispatchList()[1].get()};
  EXPECT_EQ(kept, (std::set<ToolComponent*>{defaultScene, again}));
}

// Each row makes a component of its kind: scenes and menu handlers under
// their shared ids, every other row under an id of its own, and every
// scene row but two a class of its own, not the default scene.
TEST(ToolchainRegistryTest, EveryRowMakesItsKindAndAClassOfItsOwn) {
  const ToolchainRegistry& registry = ToolchainRegistry::GetInstance();
  std::set<int> ownIds;
  std::vector<std::string> defaultScenes;
  for (const RegistryRow& row : kRegistryRows) {
    // A new tool for each row: scenes share one slot and menu handlers another, so in a common
    // tool a later row would replace the component of an earlier one.
    Tool tool(nullptr, row.name);
    ToolComponent* const component = registry.Create(&tool, row.name);
    ASSERT_NE(component, nullptr) << row.name;
    const int id = StoredTypeId(tool, component);
    const bool isScene = dynamic_cast<ToolScene*>(component) != nullptr;
    const bool isMenuHandler = dynamic_cast<ToolMenuHandler*>(component) != nullptr;
    EXPECT_EQ(isScene, row.kind == kScene) << row.name;
    EXPECT_EQ(isMenuHandler, row.kind == kMenuHandler) << row.name;
    if (row.kind == kScene) {
      EXPECT_EQ(id, ToolScene::TypeId()) << row.name;
      EXPECT_FALSE(component->IsHidden()) << row.name;
    } else if (row.kind == kMenuHandler) {
      EXPECT_EQ(id, ToolMenuHandler::TypeId()) << row.name;
      EXPECT_TRUE(component->IsHidden()) << row.name;
    } else {
      // The insert reports false when the id is already in the set, which means that two rows
      // outside the scenes and menu handlers share a type id and would displace each other in a
      // tool.
      EXPECT_TRUE(ownIds.insert(id).second) << row.name << " shares id " << id;
    }
    // A tool's own scene class stands in as the default scene it derives
    // from; the default scene and the drone director's are that class.
    const bool ownSceneClass = std::string(row.name) == "DefaultToolScene" || std::string(row.name) == "DroneDirectorToolScene";
    // Compares the exact dynamic class. A dynamic_cast would not do, since it also accepts classes
    // derived from the default scene, and those are what the other scene rows are expected to
    // make.
    const bool defaultScene = typeid(*component) == typeid(ToolScene) ||
                              (typeid(*component) == typeid(DefaultToolScene) && !ownSceneClass);
    if (row.kind == kScene && defaultScene) defaultScenes.emplace_back(row.name);
  }
  EXPECT_THAT(defaultScenes, testing::IsEmpty());
  // The 27 logic rows and the 13 other rows, each with an id of its own.
  EXPECT_EQ(ownIds.size(), 40u);
}

// A component class no row names.
class UntouchedComponent final : public ToolComponent {
 public:
  // The id is handed out when it is first asked for, so nothing may touch this class before the
  // end of the dense id check, where it has to receive the next free number.
  static int TypeId() { return ComponentTypeIdOf<UntouchedComponent>(); }
  explicit UntouchedComponent(Tool* tool) : ToolComponent(tool) {}
};

// In a process of its own whose first touched component class is
// ToolScene: the ids every row is stored under.
bool TypeIdsAreDenseFromToolScene() {
  // Has to be the first step: ids follow the order of first use, and any component class touched
  // earlier would take 0.
  bool ok = ChildCheck(ToolScene::TypeId() == 0, "ToolScene first gets 0");
  std::set<int> ids;
  for (const RegistryRow& row : kRegistryRows) {
    Tool tool(nullptr, row.name);
    ids.insert(StoredTypeId(tool, ToolchainRegistry::GetInstance().Create(&tool, row.name)));
  }
  // One scene id, one menu handler id, 40 of their own.
  ok = ChildCheck(ids.size() == 42u, "42 ids") && ok;
  // With 42 distinct ids, a smallest of 0 and a largest of 41 leave no room for a gap. A component
  // missing from its tool would add -1 and fail here.
  ok = ChildCheck(*ids.begin() == 0 && *ids.rbegin() == 41, "ids 0 to 41") && ok;
  Tool tool(nullptr, "t");
  // Looking up a class that the tool does not hold has to give null even though its id, 42, lies
  // beyond the ids stored so far.
  ok = ChildCheck(tool.GetComponent<UntouchedComponent>() == nullptr, "an untouched class: null") && ok;
  return ChildCheck(UntouchedComponent::TypeId() == 42, "and a new id") && ok;
}

TEST(ToolchainRegistryTest, TypeIdsAreDenseFromZeroInTheOrderClassesAreFirstTouched) {
  // Tests that ran earlier in this process have already used up ids in their own order, so the
  // numbering can be checked only in a newly started program.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(TypeIdsAreDenseFromToolScene() ? 0 : 1), testing::ExitedWithCode(0), "");
}

}  // namespace
