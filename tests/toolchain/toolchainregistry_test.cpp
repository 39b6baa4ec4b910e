// The tool class registry: the 85 classes in their order, the load log,
// creation by exact name, kinds and type ids, and which rows are still
// stand-ins.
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
#include "toolchain/standincomponent.h"
#include "toolchain/components/defaulttoolscene.h"
#include "toolchain/standinmenuhandler.h"
#include "toolchain/tool.h"
#include "toolchain/toolmenuhandler.h"
#include "toolchain/toolscene.h"

namespace {

enum RegistryRowKind { kLogic, kScene, kMenuHandler, kOther };

struct RegistryRow {
  const char* name;
  RegistryRowKind kind;
  // Created as its kind's stand-in until the class is built.
  bool standIn;
};

const std::vector<RegistryRow> kRegistryRows = {
    {"DefaultToolScene", kScene, false},
    {"DefaultToolDevices", kOther, false},
    {"DefaultToolMenuAction", kOther, false},
    {"DefaultToolObjectMover", kOther, false},
    {"BlockSelectorToolLogic", kLogic, false},
    {"BlockSelectorToolMenuHandler", kMenuHandler, false},
    {"TeleportComponent", kOther, false},
    {"LinePointerComponent", kOther, false},
    {"TransformationTool", kLogic, false},
    {"CutPlane", kLogic, false},
    {"CutPlaneToolScene", kScene, false},
    {"SWCToolScene", kScene, false},
    {"SWCToolLogic", kLogic, false},
    {"CountingToolScene", kScene, false},
    {"CountingToolLogic", kLogic, false},
    {"MeasuringToolLogic", kLogic, false},
    {"MeasuringToolScene", kScene, false},
    {"RoiToolLogic", kLogic, false},
    {"RoiToolScene", kScene, false},
    {"RoiToolMenuHandler", kMenuHandler, false},
    {"CoordinateReaderScene", kScene, false},
    {"OnionTrackerToolLogic", kLogic, false},
    {"OnionTrackerToolScene", kScene, false},
    {"DecoratorToolScene", kScene, false},
    {"DecoratorToolLogic", kLogic, false},
    {"MeshSelectorToolLogic", kLogic, false},
    {"MeshCorrectorToolLogic", kLogic, false},
    {"MeshCorrectorToolScene", kScene, false},
    {"PointTracerLogic", kLogic, false},
    {"PointTracerToolScene", kScene, false},
    {"CameraToolLogic", kLogic, false},
    {"CameraToolMenuHandler", kMenuHandler, false},
    {"MultivariateDataToolLogic", kLogic, false},
    {"MultivariateDataToolMenuHandler", kMenuHandler, false},
    {"VoiceRecorderToolLogic", kLogic, false},
    {"VoiceRecorderToolMenuHandler", kMenuHandler, false},
    {"HexaRadialMenuComponent", kOther, false},
    {"RadialMenuComponent", kOther, false},
    {"MultiplayerToolMenuHandler", kMenuHandler, false},
    {"MultiplayerToolLogic", kLogic, false},
    {"SwipeControlComponent", kOther, false},
    {"LabelToolLogic", kLogic, false},
    {"LabelToolMenuHandler", kMenuHandler, false},
    {"KeyFrameToolLogic", kLogic, false},
    {"KeyFrameToolScene", kScene, false},
    {"KeyFrameToolMenuHandler", kMenuHandler, false},
    {"ProofreadToolLogic", kLogic, false},
    {"ProofreadToolScene", kScene, false},
    {"MeshReviewToolLogic", kLogic, false},
    {"MeshReviewToolScene", kScene, false},
    {"MeshReviewToolMenuHandler", kMenuHandler, false},
    {"DVIDSliceToolLogic", kLogic, false},
    {"DVIDSliceToolScene", kScene, false},
    {"DVIDSliceToolMenuHandler", kMenuHandler, false},
    {"DroneDirectorToolLogic", kLogic, false},
    {"DroneDirectorToolScene", kScene, false},
    {"DroneDirectorToolMenuHandler", kMenuHandler, false},
    {"RayCasterToolLogic", kLogic, false},
    {"RayCasterToolMenuHandler", kMenuHandler, false},
    {"NarratorToolLogic", kLogic, false},
    {"NarratorToolMenuHandler", kMenuHandler, false},
    {"SWCToolMenuHandler", kMenuHandler, false},
    {"TransformationToolMenuHandler", kMenuHandler, false},
    {"TransformationToolScene", kScene, false},
    {"CutPlaneToolMenuHandler", kMenuHandler, false},
    {"CountingToolMenuHandler", kMenuHandler, false},
    {"MeasuringToolMenuHandler", kMenuHandler, false},
    {"CoordinateToolMenuHandler", kMenuHandler, false},
    {"OnionTrackerToolMenuHandler", kMenuHandler, false},
    {"DecoratorToolMenuHandler", kMenuHandler, false},
    {"MeshSelectorToolMenuHandler", kMenuHandler, false},
    {"MeshCorrectorToolMenuHandler", kMenuHandler, false},
    {"PointTracerToolMenuHandler", kMenuHandler, false},
    {"DrawingToolLogic", kLogic, false},
    {"DrawingToolMenuHandler", kMenuHandler, false},
    {"MovementComponent", kOther, false},
    {"ControllerExerciseComponent", kOther, false},
    {"MeshMover", kOther, false},
    {"VoiceControlComponent", kOther, false},
    {"ControllerExerciseRecorderComponent", kOther, false},
    {"ExerciseCreatorToolLogic", kLogic, false},
    {"ExerciseCreatorToolMenuHandler", kMenuHandler, false},
    {"AutoTrackingToolLogic", kLogic, false},
    {"AutoTrackingToolMenuHandler", kMenuHandler, false},
    {"AutoTrackingToolScene", kScene, false},
};

const char kRegistrationPrefix[] = "I: Registered toolchain class: ";

std::vector<std::string> RegistrationLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream stream(log);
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
  for (size_t id = 0; id < tool.GetComponents().size(); ++id)
    if (tool.GetComponents()[id].get() == component) return static_cast<int>(id);
  return -1;
}

// Reports a failed check of a child process on its standard error.
bool ChildCheck(bool ok, const std::string& what) {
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
  EXPECT_EQ(ToolchainRegistry::GetInstance().GetNames(), RegistryRowNames());
}

// In a process of its own: the log as the library's load left it.
bool RegistrationLogIsTheTable() {
  const std::vector<std::string> lines = RegistrationLines(AppLog::GetInstance().GetText());
  const bool inOrder = ChildCheck(lines == RegistryRowNames(), "the registration lines");
  return ChildCheck(!lines.empty() && lines.front() == "DefaultToolScene" && lines.back() == "AutoTrackingToolScene",
                    "first and last") &&
         inOrder;
}

TEST(ToolchainRegistryTest, TheLogAfterLoadHoldsExactlyTheRegistrationsInTableOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(RegistrationLogIsTheTable() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(ToolchainRegistryTest, RegisterAllLogsEachClassOnceInOrder) {
  testing_support::LogCapture capture;
  ToolchainRegistry registry;
  registry.RegisterAll();
  EXPECT_EQ(RegistrationLines(capture.Text()), RegistryRowNames());
  EXPECT_EQ(registry.GetNames(), RegistryRowNames());
}

TEST(ToolchainRegistryTest, OnlyTheExactNameCreatesAndAnUnknownNameLeavesTheToolAlone) {
  const ToolchainRegistry& registry = ToolchainRegistry::GetInstance();
  Tool tool(nullptr, "t");
  testing_support::LogCapture capture;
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
  std::weak_ptr<ToolComponent> first = tool.GetComponents()[static_cast<size_t>(ToolScene::TypeId())];
  ToolComponent* const defaultScene = registry.Create(&tool, "DefaultToolScene");
  EXPECT_NE(defaultScene, counting);
  EXPECT_EQ(tool.GetScene(), defaultScene);
  EXPECT_TRUE(first.expired()) << "the replaced scene is released";

  ToolComponent* const pointer = registry.Create(&tool, "LinePointerComponent");
  ToolComponent* const again = registry.Create(&tool, "LinePointerComponent");
  EXPECT_NE(pointer, again);
  tool.RebuildDispatchList();
  ASSERT_EQ(tool.GetDispatchList().size(), 2u);
  const std::set<ToolComponent*> kept = {tool.GetDispatchList()[0].get(), tool.GetDispatchList()[1].get()};
  EXPECT_EQ(kept, (std::set<ToolComponent*>{defaultScene, again}));
}

// Each row makes a component of its kind: scenes and menu handlers under
// their shared ids, every other row under an id of its own. The rows whose
// classes are not built yet make their kind's stand-in.
TEST(ToolchainRegistryTest, EveryRowMakesItsKindAndTheRowsStillStandingInAreListed) {
  const ToolchainRegistry& registry = ToolchainRegistry::GetInstance();
  std::set<int> ownIds;
  std::vector<std::string> standIns;
  std::vector<std::string> expectedStandIns;
  for (const RegistryRow& row : kRegistryRows) {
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
      EXPECT_TRUE(ownIds.insert(id).second) << row.name << " shares id " << id;
    }
    // A tool's own scene class stands in as the default scene it derives
    // from; the default scene and the drone director's are that class.
    const bool ownSceneClass = std::string(row.name) == "DefaultToolScene" || std::string(row.name) == "DroneDirectorToolScene";
    const bool sceneStandIn = typeid(*component) == typeid(ToolScene) ||
                              (typeid(*component) == typeid(DefaultToolScene) && !ownSceneClass);
    const bool standIn = (row.kind == kScene && sceneStandIn) ||
                         dynamic_cast<StandInMenuHandler*>(component) != nullptr ||
                         dynamic_cast<StandInComponent*>(component) != nullptr;
    if (standIn) standIns.emplace_back(row.name);
    if (row.standIn) expectedStandIns.emplace_back(row.name);
  }
  EXPECT_EQ(standIns, expectedStandIns);
  EXPECT_EQ(ownIds.size(), 40u);
}

TEST(ToolchainRegistryTest, AStandInMenuHandlerHasNoMenu) {
  Tool tool(nullptr, "t");
  ToolMenuHandler* const handler = tool.AddComponent<StandInMenuHandler>();
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->LoadMenu(), nullptr);
  EXPECT_EQ(handler->LoadMenuCopy(), nullptr);
  EXPECT_EQ(handler->GetMenu(), nullptr);
}

// In a process of its own whose first touched component class is
// ToolScene: the ids every row is stored under.
bool TypeIdsAreDenseFromToolScene() {
  bool ok = ChildCheck(ToolScene::TypeId() == 0, "ToolScene first gets 0");
  std::set<int> ids;
  for (const RegistryRow& row : kRegistryRows) {
    Tool tool(nullptr, row.name);
    ids.insert(StoredTypeId(tool, ToolchainRegistry::GetInstance().Create(&tool, row.name)));
  }
  // One scene id, one menu handler id, 40 of their own.
  ok = ChildCheck(ids.size() == 42u, "42 ids") && ok;
  ok = ChildCheck(*ids.begin() == 0 && *ids.rbegin() == 41, "ids 0 to 41") && ok;
  Tool tool(nullptr, "t");
  ok = ChildCheck(tool.GetComponent<StandInComponentOf<-1>>() == nullptr, "an untouched class: null") && ok;
  return ChildCheck(StandInComponentOf<-1>::TypeId() == 42, "and a new id") && ok;
}

TEST(ToolchainRegistryTest, TypeIdsAreDenseFromZeroInTheOrderClassesAreFirstTouched) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(TypeIdsAreDenseFromToolScene() ? 0 : 1), testing::ExitedWithCode(0), "");
}

}  // namespace
