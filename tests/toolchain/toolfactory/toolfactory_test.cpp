// The tool factory: Toolchain.xml into two tools per definition in two
// sets, the lookups and the list, the first-use scene set-up, the missing
// file, and the shipped file read by a second reader.
#include "toolchain/toolfactory/toolfactory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "support/dataarchive.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/scopedmount.h"
#include "support/tempfolder.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/controllerexercisecomponent.h"
#include "toolchain/components/controllerexerciserecordercomponent.h"
#include "toolchain/components/exercisecreatortool/exercisecreatortoolmenuhandler.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqtexture/nqpvrformat.h"
#include "toolchain/tool.h"
#include "toolchain/toolscene.h"

namespace {

using testing::HasSubstr;

// A component that notes its set-up and spoils its input mode and priority
// there, which the factory must override.
template <int N>
class FactoryProbe : public ToolComponent {
 public:
  // Each N is a type of its own with its own component ID, so several probes can sit in one tool
  // without replacing one another.
  static int TypeId() { return ComponentTypeIdOf<FactoryProbe<N>>(); }
  explicit FactoryProbe(Tool* tool) : ToolComponent(tool) {}
  // The value 77 is neither an input mode nor a priority used in the fixture, so finding it later
  // would mean that the factory applied the element's settings before Init, or not at all.
  void Init(const pugi::xml_node& element) override {
    initClass = element.attribute("class").as_string();
    SetInputMode(77);
    SetPriority(77);
  }

  // Stays empty if Init was not called or was given an element without a class.
  std::string initClass;
};

// Counts its controller model loads and the hands they were for.
class FactorySpyScene : public ToolScene {
 public:
  explicit FactorySpyScene(Tool* tool) : ToolScene(tool) {}
  // Does not call the base, so no model is loaded and the tests run without a renderer.
  void LoadControllerModel(bool isRight) override { loads.push_back(isRight); }

  // One entry per scene set-up, true for the right hand, so the length tells how often a scene was
  // set up.
  std::vector<bool> loads;
};

// Each definition serves a case. Dup comes first and last with different contents. Alpha, Zeta and
// Mid are out of order, and Hex, Word and Huge have orders that are not plain small decimals.
// ToolSelector's -5 would put it at the front if it were listed. Twin and PremiumTwin differ in
// nothing but element and name. Unknown has a class whose name is wrong in the case of one letter,
// and the element named other is of a kind the factory skips.
const char kFactoryFixture[] = R"(<?xml version="1.0"?>
<tools>
  <tool name="Dup" displayName="first" order="40"><component class="ProbeA"/></tool>
  <tool name="Alpha" order="3"/>
  <tool name="Zeta" order="1"/>
  <tool name="Mid" order="2"/>
  <tool name="Hex" order="0x10"/>
  <tool name="Word" order="abc"/>
  <tool name="Huge" order="99999999999"/>
  <tool name="ToolSelector" order="-5"/>
  <tool name="Twin" icon="twin.pvr" displayName="Twin Tool" voiceCmd="twin" order="30">
    <description text="Two of a kind"/>
    <component class="ProbeA" inputmode="queue" priority="4"/>
    <component class="SpyScene"/>
  </tool>
  <premium_tool name="PremiumTwin" icon="twin.pvr" displayName="Twin Tool" voiceCmd="twin" order="30">
    <description text="Two of a kind"/>
    <component class="ProbeA" inputmode="queue" priority="4"/>
    <component class="SpyScene"/>
  </premium_tool>
  <tool name="Modes">
    <component class="ProbeA" inputmode="queue"/>
    <component class="ProbeB" inputmode="Queue"/>
    <component class="ProbeC" inputmode="always"/>
    <component class="ProbeD" inputmode=""/>
    <component class="ProbeE"/>
  </tool>
  <tool name="Unknown">
    <component class="ProbeA"/><component class="CountingToolscene"/><component class="ProbeB"/>
  </tool>
  <tool name="TwoScenes">
    <component class="DefaultToolScene" priority="1"/><component class="CountingToolScene" priority="2"/>
  </tool>
  <tool name="Twice"><component class="ProbeA" priority="1"/><component class="ProbeA" priority="2"/></tool>
  <other name="Ignored" order="9"/>
  <tool name="Dup" displayName="second" order="41"><component class="ProbeB"/></tool>
</tools>
)";

// Loads a small tool list through a registry of its own that also knows the probe classes. Tools
// are then looked up in selector_, which keeps them after the folder is unmounted.
class ToolFactoryTest : public testing::Test {
 protected:
  ToolFactoryTest() {
    // The real classes are registered as well, because the fixture's TwoScenes definition uses two
    // of them.
    registry_.RegisterAll();
    registry_.Register<FactoryProbe<0>>("ProbeA");
    registry_.Register<FactoryProbe<1>>("ProbeB");
    registry_.Register<FactoryProbe<2>>("ProbeC");
    registry_.Register<FactoryProbe<3>>("ProbeD");
    registry_.Register<FactoryProbe<4>>("ProbeE");
    registry_.Register<FactorySpyScene>("SpyScene");
    // Starts with nothing mounted, so a Toolchain.xml from elsewhere cannot be found in place of
    // the fixture. mounts_ was constructed before this body runs and so has already noted the
    // earlier mounts.
    NQ::FileSystem::RestoreMounts(NQ::FileSystem::Mounts{});
  }
  // Loads the fixture (or, when `file` is empty, nothing) as the only
  // resource.
  void Load(const std::string& file = kFactoryFixture) {
    if (!file.empty()) folder_.WriteFile("Toolchain.xml", file);
    // Mounted until the function returns, so it covers the reading and nothing after it.
    testing_support::ScopedMount mount(folder_.Path());
    selector_.LoadTools(nullptr);
  }
  // The cast is unchecked, so this is for tools whose scene is a SpyScene: Twin and PremiumTwin in
  // the fixture.
  static std::vector<bool> SpyLoads(const std::shared_ptr<Tool>& tool) {
    return static_cast<FactorySpyScene*>(tool->GetScene())->loads;
  }

  testing_support::RestoredMounts mounts_;
  testing_support::TempFolder folder_;
  ToolchainRegistry registry_;
  // Declared after registry_, which it is given by reference, so the registry is constructed
  // before the selector and destroyed after it.
  ToolSelector selector_{nullptr, registry_};
};

TEST_F(ToolFactoryTest, EveryDefinitionGivesTwoToolsInEachSetAndALaterNameWins) {
  Load();
  // The same name in four places: the local right and left hand, then the participant's right and
  // left hand.
  const std::vector<std::shared_ptr<Tool>> dups = {selector_.FindTool("Dup"), selector_.FindOtherHandTool("Dup"),
                                                   selector_.GetRemoteTool("Dup", true),
                                                   selector_.GetRemoteTool("Dup", false)};
  // Collects the addresses; four different ones show that no tool is shared between hands or
  // between the two sets.
  std::set<Tool*> distinct;
  for (const std::shared_ptr<Tool>& tool : dups) {
    ASSERT_NE(tool, nullptr);
    distinct.insert(tool.get());
    EXPECT_EQ(tool->GetDisplayName(), "second");
    EXPECT_EQ(tool->GetOrder(), 41);
    // The later definition replaces the earlier one whole. Were the two merged, the first one's
    // ProbeA would still be here beside ProbeB.
    EXPECT_EQ(tool->GetComponent<FactoryProbe<0>>(), nullptr);
    EXPECT_NE(tool->GetComponent<FactoryProbe<1>>(), nullptr);
  }
  EXPECT_EQ(distinct.size(), 4u);
  EXPECT_TRUE(dups[0]->GetIsRight());
  EXPECT_FALSE(dups[1]->GetIsRight());
  EXPECT_TRUE(dups[2]->GetIsRight());
  EXPECT_FALSE(dups[3]->GetIsRight());
  // The components are separate for each hand as well, so the state of one hand's component does
  // not reach the other's.
  EXPECT_NE(dups[0]->GetComponent<FactoryProbe<1>>(), dups[1]->GetComponent<FactoryProbe<1>>());
  EXPECT_EQ(selector_.FindTool("Ignored"), nullptr) << "only tool and premium_tool elements";
  EXPECT_EQ(selector_.FindTool("Nothing"), nullptr);
  // GetTool also sets up the scene of the tool it finds, so it has to cope with a name that is not
  // there.
  EXPECT_EQ(selector_.GetTool("Nothing"), nullptr);
  EXPECT_EQ(selector_.GetRemoteTool("Nothing", true), nullptr);
}

TEST_F(ToolFactoryTest, APremiumToolIsBuiltLikeATool) {
  Load();
  for (const bool right : {true, false}) {
    const std::shared_ptr<Tool> plain = selector_.GetRemoteTool("Twin", right);
    const std::shared_ptr<Tool> premium = selector_.GetRemoteTool("PremiumTwin", right);
    ASSERT_NE(premium, nullptr);
    EXPECT_EQ(premium->GetNameList(), plain->GetNameList());
    // The list holds the icon, the display name and the description text, in that order.
    EXPECT_EQ(premium->GetNameList(), (std::vector<std::string>{"twin.pvr", "Twin Tool", "Two of a kind"}));
    EXPECT_EQ(premium->GetVoiceCmd(), "twin");
    EXPECT_EQ(premium->GetOrder(), plain->GetOrder());
    EXPECT_EQ(premium->GetIsRight(), right);
    // ProbeA and the scene; the description element is no component.
    ASSERT_EQ(premium->GetDispatchList().size(), 2u);
    auto* probe = premium->GetComponent<FactoryProbe<0>>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->initClass, "ProbeA") << "set up with its own element";
    // Init left 77 in both the mode and the priority, so queue and 4 show that the element's
    // attributes are applied after it.
    EXPECT_EQ(probe->GetInputMode(), ToolComponent::kQueue);
    EXPECT_EQ(probe->GetPriority(), 4);
    EXPECT_EQ(probe->GetTool(), premium.get());
  }
}

TEST_F(ToolFactoryTest, OrdersReadAsTheXmlLibraryReadsIntegersAndAreListedAscending) {
  Load();
  // "0x10" is read as hexadecimal 16, "abc" gives 0, and 99999999999 is held at the largest 32-bit
  // integer instead of wrapping round.
  const std::map<std::string, int> orders = {{"Hex", 16}, {"Word", 0}, {"Huge", 2147483647}, {"Zeta", 1}};
  for (const auto& [name, order] : orders) EXPECT_EQ(selector_.FindTool(name)->GetOrder(), order) << name;

  const std::vector<std::pair<std::string, int32_t>> listed = selector_.ListTools();
  // Compares the orders alone, so tools with equal orders may stand in either sequence here.
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; }));
  std::vector<std::string> names;
  for (const auto& entry : listed) names.push_back(entry.first);
  EXPECT_THAT(names, testing::Not(testing::Contains("ToolSelector")));
  EXPECT_NE(selector_.FindTool("ToolSelector"), nullptr) << "found, never listed";
  const auto zeta = std::find(names.begin(), names.end(), "Zeta");
  ASSERT_NE(zeta, names.end());
  ASSERT_LE(zeta + 2, names.end());
  // The file has Alpha 3, Zeta 1, Mid 2. No other definition has an order from 1 to 3, so after
  // sorting the three stand side by side as Zeta, Mid, Alpha.
  EXPECT_EQ(*(zeta + 1), "Mid");
  EXPECT_EQ(*(zeta + 2), "Alpha");
  // The fixture has fourteen different names, with Dup counted once; leaving out ToolSelector
  // makes thirteen.
  EXPECT_EQ(names.size(), 13u) << "every definition but ToolSelector";
  EXPECT_EQ(names.back(), "Huge");
}

TEST_F(ToolFactoryTest, OnlyTheExactTextQueueQueuesAComponent) {
  Load();
  const std::shared_ptr<Tool> tool = selector_.FindTool("Modes");
  // ProbeA is the one component of this tool with the exact lower-case text.
  EXPECT_EQ(tool->GetComponent<FactoryProbe<0>>()->GetInputMode(), ToolComponent::kQueue);
  // These four have "Queue", "always", an empty text and no attribute at all.
  for (ToolComponent* component : std::vector<ToolComponent*>{
           tool->GetComponent<FactoryProbe<1>>(), tool->GetComponent<FactoryProbe<2>>(),
           tool->GetComponent<FactoryProbe<3>>(), tool->GetComponent<FactoryProbe<4>>()}) {
    // The default mode and priority are written even where the element gives none; otherwise the
    // 77 from Init would still stand.
    EXPECT_EQ(component->GetInputMode(), ToolComponent::kAlways);
    EXPECT_EQ(component->GetPriority(), 0);
  }
}

TEST_F(ToolFactoryTest, UnknownClassesAreLeftOutAndALaterComponentOfTheSameIdWins) {
  Load();
  const std::shared_ptr<Tool> unknown = selector_.FindOtherHandTool("Unknown");
  // The unknown class costs the tool just that one component: ProbeB, which comes after it in the
  // file, is still built.
  EXPECT_EQ(unknown->GetDispatchList().size(), 2u);
  EXPECT_NE(unknown->GetComponent<FactoryProbe<0>>(), nullptr);
  EXPECT_NE(unknown->GetComponent<FactoryProbe<1>>(), nullptr);
  // The name is written with a small s in "scene" and is not found, so class names have to match
  // in case and the tool is left without a scene.
  EXPECT_EQ(unknown->GetScene(), nullptr);

  // TwoScenes has two different classes and Twice has one class twice, yet both end with a single
  // component. Scenes therefore share one component ID, whatever their class.
  for (const char* name : {"TwoScenes", "Twice"}) {
    const std::shared_ptr<Tool> tool = selector_.FindTool(name);
    ASSERT_EQ(tool->GetDispatchList().size(), 1u) << name;
    // The first element has priority 1 and the second 2, so the priority tells which of them was
    // kept.
    EXPECT_EQ(tool->GetDispatchList()[0]->GetPriority(), 2) << name << ": the second element's component";
  }
}

TEST_F(ToolFactoryTest, LocalScenesAreSetUpOnTheFirstGetAndParticipantScenesWhileLoading) {
  Load();
  // Nothing has been asked of these tools before, so the one entry was made during loading, with
  // the hand the tool is for.
  EXPECT_EQ(SpyLoads(selector_.GetRemoteTool("Twin", true)), std::vector<bool>{true});
  EXPECT_EQ(SpyLoads(selector_.GetRemoteTool("Twin", false)), std::vector<bool>{false});

  // Looking a tool up with the Find methods does not set up its scene, so these checks have to
  // come before the first GetTool.
  EXPECT_TRUE(SpyLoads(selector_.FindTool("Twin")).empty());
  EXPECT_TRUE(SpyLoads(selector_.FindOtherHandTool("Twin")).empty());
  EXPECT_TRUE(selector_.FindTool("Twin")->GetSceneSetUpPending());
  // The first get sets the scene up. The second, on the next line, must not do it again, so one
  // entry is expected and not two.
  selector_.GetTool("Twin");
  EXPECT_EQ(SpyLoads(selector_.GetTool("Twin")), std::vector<bool>{true});
  // The left hand's tool is set up by its own first get, not along with the right hand's.
  EXPECT_EQ(SpyLoads(selector_.GetOtherHandTool("Twin")), std::vector<bool>{false});
  // Getting Twin leaves the other tools alone: the set-up is put off for each tool separately.
  EXPECT_TRUE(SpyLoads(selector_.FindTool("PremiumTwin")).empty());

  EXPECT_TRUE(selector_.GetTool("Alpha")->GetSceneSetUpPending()) << "no scene: the set-up stays pending";
}

TEST_F(ToolFactoryTest, AMissingFileIsSilentForParticipantsAndReportedForTheLocalSet) {
  // Begins capturing before the load, so a message about the participant set would be in the text
  // as well.
  testing_support::LogCapture capture;
  Load("");
  const std::string log = capture.Text();
  // Searching backwards from position 0 can only match at the start, so this asks that the text
  // begins with these lines. A line about the participant set ahead of them would fail it.
  EXPECT_EQ(log.rfind("I: Reading tools list: Toolchain.xml\nE: Missing file: Toolchain.xml\nFile:", 0), 0u) << log;
  // The report ends with the source file and a line number, which is matched by pattern so that
  // edits to the factory do not break the test.
  EXPECT_THAT(log, testing::MatchesRegex(".*File:.*sources/toolchain/toolfactory/toolfactory\\.cpp\nline:[0-9]+\n"));
  EXPECT_TRUE(selector_.ListTools().empty());
  EXPECT_EQ(selector_.GetRemoteTool("None", true), nullptr);
}

TEST_F(ToolFactoryTest, MalformedXmlGivesWhatTheParserBuilt) {
  testing_support::LogCapture capture;
  // The text stops inside the second tool's name. The parser keeps the elements it completed
  // before the error, so Kept is still there to be found.
  Load("<tools><tool name=\"Kept\" order=\"1\"/><tool name=\"Cut");
  EXPECT_NE(selector_.FindTool("Kept"), nullptr);
  // An exact comparison: the parse error leaves no message of its own in the log.
  EXPECT_EQ(capture.Text(), "I: Reading tools list: Toolchain.xml\n");
}

// The shipped file, loaded from the packed data archive, against its source
// as Debian's python3 ElementTree reads it: one line per
// definition (a later name replacing an earlier one), name, order and the
// component classes, tab-separated.
const char kShippedToolsReader[] = R"(import sys
import xml.etree.ElementTree as ET
tools = {}
for element in ET.parse(sys.argv[1]).getroot():
    if element.tag in ('tool', 'premium_tool'):
        classes = [c.get('class', '') for c in element.findall('component')]
        tools[element.get('name', '')] = [element.get('order', '0'), element.get('displayName', '')] + classes
for name, fields in tools.items():
    print('\t'.join([name] + fields))
)";

// One definition as the second reader sees it, with the component classes in file order and
// repeated ones kept.
struct ShippedTool {
  int order;
  std::string displayName;
  std::vector<std::string> classes;
};

// Runs the script and gives its lines back by tool name. If the process cannot be started or
// prints nothing, the map is empty, which the caller has to check for.
std::map<std::string, ShippedTool> ReadShippedToolsWithPython(const testing_support::TempFolder& folder) {
  const std::string command = "/usr/bin/python3 " + folder.WriteFile("read.py", kShippedToolsReader).string() +
                              " " VELQUOR_TEST_RESOURCES "/Toolchain.xml";
  std::map<std::string, ShippedTool> tools;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return tools;
  std::string output;
  char buffer[4096];
  // Gathers the whole output before splitting it, since a block of 4096 bytes can end in the
  // middle of a line.
  for (size_t got; (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) output.append(buffer, got);
  pclose(pipe);
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name, order, displayName;
    // The first three fields come in the order the script prints them. An empty display name still
    // has its tab, so it does not move the classes forward.
    std::getline(fields, name, '\t');
    std::getline(fields, order, '\t');
    std::getline(fields, displayName, '\t');
    ShippedTool& tool = tools[name];
    tool.order = std::stoi(order);
    tool.displayName = displayName;
    // Whatever is left on the line is a component class; a tool without components leaves the list
    // empty.
    for (std::string field; std::getline(fields, field, '\t');) tool.classes.push_back(field);
  }
  return tools;
}

bool IsSceneClassName(const std::string& name) {
  // More than the ending is required, so the bare word "Scene" does not count. The comparison is
  // case-sensitive: DefaultToolScene counts, a name ending in "scene" does not.
  return name.size() > 5 && name.compare(name.size() - 5, 5, "Scene") == 0;
}

TEST(ShippedToolchainTest, TheShippedFileReadsTheSameWithASecondReader) {
  // Declared first and so destroyed last: the earlier mounts come back after the archive has been
  // unmounted.
  testing_support::RestoredMounts mounts;
  // Nothing else is mounted, so the list can only come from the archive.
  NQ::FileSystem::RestoreMounts(NQ::FileSystem::Mounts{});
  const std::unique_ptr<testing_support::ScopedMount> archive = testing_support::MountTestDataArchive();
  ASSERT_NE(archive, nullptr);
  ToolSelector selector(nullptr);
  selector.LoadTools(nullptr);

  testing_support::TempFolder folder;
  const std::map<std::string, ShippedTool> shipped = ReadShippedToolsWithPython(folder);
  ASSERT_FALSE(shipped.empty()) << "python3 could not read the file";
  std::vector<std::pair<std::string, int32_t>> expected;
  for (const auto& [name, tool] : shipped) expected.emplace_back(name, tool.order);
  // The map hands the names over alphabetically and the stable sort keeps that among equal orders.
  // As the lists are compared whole, ListTools has to put ties in alphabetical order too.
  std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  EXPECT_EQ(selector.ListTools(), expected);

  bool keyFrameTool = false;
  for (const auto& [name, tool] : shipped) {
    EXPECT_THAT(tool.classes, testing::Contains("DefaultToolDevices")) << name;
    // With two scenes in a definition the later would silently replace the earlier, and with none
    // the tool's scene set-up would stay pending.
    EXPECT_EQ(std::count_if(tool.classes.begin(), tool.classes.end(), IsSceneClassName), 1) << name;
    for (const std::string& className : tool.classes)
      EXPECT_TRUE(ToolchainRegistry::GetInstance().IsRegistered(className)) << name << ": " << className;
    // Gathered over the whole loop because the tool is known here by its display name, not by the
    // name it is looked up with.
    keyFrameTool = keyFrameTool || tool.displayName == "KeyFrame Tool";
  }
  EXPECT_TRUE(keyFrameTool);
  for (const char* name : {"None", "transformTool", "CutplaneTool", "MeshSelectorTool", "SWCTool", "RoiTool",
                           "MeshCorrectorTool", "CountingTool"}) {
    // Tools found by name elsewhere have to be there for both hands and in both sets.
    EXPECT_NE(selector.FindTool(name), nullptr) << name;
    EXPECT_NE(selector.FindOtherHandTool(name), nullptr) << name;
    EXPECT_NE(selector.GetRemoteTool(name, true), nullptr) << name;
    EXPECT_NE(selector.GetRemoteTool(name, false), nullptr) << name;
    for (const char* className : {"DefaultToolDevices", "DefaultToolMenuAction", "LinePointerComponent"})
      EXPECT_THAT(shipped.at(name).classes, testing::Contains(className)) << name;
  }
  // Scene exercises hand the student the default tool, so a running
  // controller exercise hears its presses; a teacher records one with the
  // exercise creator, whose presses go to the recorder.
  for (const std::shared_ptr<Tool>& tool : {selector.FindTool("None"), selector.FindOtherHandTool("None")})
    EXPECT_NE(tool->GetComponent<ControllerExerciseComponent>(), nullptr);
  for (const std::shared_ptr<Tool>& tool :
       {selector.FindTool("ExerciseCreatorTool"), selector.FindOtherHandTool("ExerciseCreatorTool")}) {
    // Stops here if the tool is missing, since the next lines dereference it.
    ASSERT_NE(tool, nullptr);
    EXPECT_NE(dynamic_cast<ExerciseCreatorToolMenuHandler*>(tool->GetMenuHandler()), nullptr);
    EXPECT_NE(tool->GetComponent<ControllerExerciseRecorderComponent>(), nullptr);
    EXPECT_EQ(tool->GetComponent<ControllerExerciseComponent>(), nullptr);
  }
}

// A PVR file of the archive's textures with at least one pixel drawn: an
// icon that would not show blank.
bool IsDrawnIcon(const std::string& name) {
  // The handle stays open for the whole function, because the bytes below are read straight from
  // its memory.
  const NQ::FileHandle file = NQ::FileSystem::OpenFile("Textures/" + name);
  if (!file.Valid()) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.GetPointerConst());
  NQ::PVRFileHeader header;
  // The version is looked at once Decode has accepted the header; a file too short or of another
  // kind counts as not drawn.
  if (!header.Decode(bytes, file.GetSize()) || header.version != NQ::PVRFileHeader::kVersion) return false;
  // The pixels follow the fixed header and a metadata block whose length the header gives.
  const size_t begin = NQ::PVRFileHeader::kSize + header.metadataSize;
  // Takes four bytes to a pixel with alpha last, so it looks at bytes 3, 7, 11 and so on from the
  // start of the pixels. One alpha above zero is enough, and a file that ends at its header gives
  // false.
  for (size_t alpha = begin + 3; alpha < file.GetSize(); alpha += 4)
    if (bytes[alpha] != 0) return true;
  return false;
}

TEST(ShippedToolchainTest, EveryToolHasAnIconOfItsOwnInTheArchive) {
  testing_support::RestoredMounts mounts;
  NQ::FileSystem::RestoreMounts(NQ::FileSystem::Mounts{});
  // The archive has to stay mounted for the whole test, since the icons are opened from it after
  // the tools have been loaded.
  const std::unique_ptr<testing_support::ScopedMount> archive = testing_support::MountTestDataArchive();
  ASSERT_NE(archive, nullptr);
  ToolSelector selector(nullptr);
  selector.LoadTools(nullptr);
  // With an empty list the loop would check nothing and the last comparison would be 0 against 0.
  ASSERT_FALSE(selector.ListTools().empty());
  std::set<std::string> icons;
  for (const auto& [name, order] : selector.ListTools()) {
    // Both hands are checked, as each has a tool of its own built from the definition.
    for (const std::shared_ptr<Tool>& tool : {selector.FindTool(name), selector.FindOtherHandTool(name)}) {
      ASSERT_NE(tool, nullptr) << name;
      EXPECT_TRUE(IsDrawnIcon(tool->GetIcon())) << name << ": \"" << tool->GetIcon() << "\"";
    }
    icons.insert(selector.FindTool(name)->GetIcon());
  }
  // The set drops repeated names, so with three tools and one shared icon it would hold two
  // entries against three.
  EXPECT_EQ(icons.size(), selector.ListTools().size()) << "two tools share an icon";
}

}  // namespace
