// What every exercise kind shares: the interface's defaults and answers
// per kind, creation by type, the JSON each kind accepts or refuses, and
// the exercise library holding one exercise of each kind.
#include "foundation/learningmodules/exercisekinds.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <string>
#include <vector>

#include "core.h"
#include "datalibraries/exerciselibrary.h"
#include "datalibraries/iexercise.h"
#include "foundation/learningmodules/labeldraggingexercise.h"
#include "foundation/learningmodules/meshselectionexercise.h"
#include "foundation/learningmodules/sceneexercise.h"
#include "interactiveobject/interactivepoint.h"
#include "foundation/learningmodules/recordingexerciseservices.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

using testing::ElementsAre;

namespace exercise_test {
namespace {

// Parses text that the test itself wrote. A failure is reported with EXPECT because gtest's ASSERT
// macros cannot be used in a function that returns a value.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::string errors;
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
  return value;
}

// Turns a value into text for comparison. JsonCpp keeps object members sorted by name, so the
// order in which they were set does not matter, nor does whether a whole number is stored as
// signed or unsigned.
std::string Text(const Json::Value& value) { return Json::writeString(Json::StreamWriterBuilder(), value); }

// An exercise of no kind: only what the interface requires.
class PlainExercise : public IExercise {
 public:
  // These four overrides are enough to create an object, so each other answer a test gets from
  // this class is the interface's own default.
  void Init(Core*) override {}
  bool GetIsFailable() const override { return false; }
  Json::Value GetAsJson() const override { return Json::Value(); }
  bool LoadFromJson(const Json::Value&) override { return false; }
};

// The helpers the scene kinds share, reached through a kind of the test's.
class HelperExercise : public SceneExercise {
 public:
  // Attaching the owner is all the setup the helpers get here; the tests call them without
  // starting the exercise.
  void Init(Core* owner) override { Attach(owner); }
  bool GetIsFailable() const override { return false; }
  Json::Value GetAsJson() const override { return Json::Value(); }
  bool LoadFromJson(const Json::Value&) override { return false; }
  using SceneExercise::ClearExerciseScene;
  using SceneExercise::CreateExerciseButton;
  using SceneExercise::DrawExerciseButton;
  using SceneExercise::OpenExerciseProject;
  using SceneExercise::ResetToolbars;
};

using ExerciseKindTest = ExerciseTest;

TEST_F(ExerciseKindTest, TheSharedHelpersOpenTheProjectRestoreTheToolbarsAndKeepTheExerciseScene) {
  HelperExercise exercise;
  exercise.Init(nullptr);
  // No project name is set yet, so there is nothing to open.
  exercise.OpenExerciseProject();
  exercise.SetProjectName("Brain");
  services_->currentProject = "Brain";
  exercise.OpenExerciseProject();
  EXPECT_TRUE(services_->openedProjects.empty()) << "no name, or the project already current";
  // With a different project current, the same call now opens the named one.
  services_->currentProject = "Heart";
  exercise.OpenExerciseProject();
  // One entry after three calls: the first two were left without effect.
  EXPECT_THAT(services_->openedProjects, ElementsAre("Brain"));

  exercise.ResetToolbars();
  // Each entry gives hand, slot and tool. ElementsAre also fixes the order, right hand before left
  // and slot 1 before slot 0.
  EXPECT_THAT(services_->toolbar, ElementsAre("right 1 CutplaneTool", "right 0 transformTool", "left 1 CutplaneTool",
                                              "left 0 transformTool"));

  int clicks = 0;
  const auto button = exercise.CreateExerciseButton([&clicks] { ++clicks; });
  // Creating the button also adds it to the "Exercise" scene. The size is asserted because the
  // next line indexes the list.
  ASSERT_EQ(services_->scenes["Exercise"].size(), 1u);
  services_->scenes["Exercise"][0]->Click();
  EXPECT_EQ(clicks, 1);
  services_->headPosition = glm::vec3(0.0f, 1.5f, 0.0f);
  exercise.DrawExerciseButton(*button, {});
  // The button is placed relative to the head: 0.16 below and 0.45 along negative z. With the head
  // at height 1.5 that is (0, 1.34, -0.45), compared with a tolerance because the position is
  // computed in floats.
  EXPECT_NEAR(glm::distance(button->GetPosition(), glm::vec3(0.0f, 1.5f - 0.16f, -0.45f)), 0.0f, 1e-6f);
  EXPECT_EQ(services_->spheres.back().second, glm::vec4(0.5f, 0.5f, 0.235f, 0.5f));
  exercise.ClearExerciseScene();
  // count() looks without creating, unlike operator[], so this shows that the scene's entry itself
  // is gone and not merely empty.
  EXPECT_EQ(services_->scenes.count("Exercise"), 0u);
}

TEST_F(ExerciseKindTest, EveryKindStartsFromTheInterfaceDefaultsAndAnswersForItsType) {
  // What differs between the kinds; everything else checked in the loop must be the same for each
  // of them.
  struct Case {
    int32_t type;
    bool requiresVR;
    int32_t possiblePoints;
  };
  const Case cases[] = {{LearningModuleRecord::Menu, true, 1},       {LearningModuleRecord::MultipleChoice, false, 1},
                        {LearningModuleRecord::Controller, true, 1}, {LearningModuleRecord::Prompt, true, 0},
                        {LearningModuleRecord::ToolSelection, true, 1}, {LearningModuleRecord::Voice, false, 1},
                        {LearningModuleRecord::Options, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(k_exerciseTypeNames[c.type]);
    const std::shared_ptr<IExercise> exercise = CreateExercise(c.type);
    ASSERT_NE(exercise, nullptr);
    const IExercise::Results fresh = exercise->GetResults();
    EXPECT_EQ(fresh.explanation, "N/A");
    EXPECT_EQ(fresh.elapsedTimeSeconds, 0.0f);
    EXPECT_EQ(fresh.earnedPoints, 0);
    // Fresh results say 1 for each kind, even for Prompt and Options, whose GetPossiblePoints is
    // 0. The two values are separate until the exercise fills in its results.
    EXPECT_EQ(fresh.possiblePoints, 1);
    EXPECT_EQ(fresh.selectedAnswer, "N/A");
    EXPECT_EQ(fresh.correctAnswer, "N/A");
    EXPECT_EQ(exercise->GetExerciseType(), c.type);
    EXPECT_EQ(exercise->RequiresVR(), c.requiresVR);
    EXPECT_EQ(exercise->GetPossiblePoints(), c.possiblePoints);
    EXPECT_FALSE(exercise->RequiresProject());
    EXPECT_FALSE(exercise->ContainsWorldState());
    EXPECT_FALSE(exercise->GetIsFailable());
    EXPECT_EQ(exercise->GetSupplementalFile(), "");
    // Null controllers are passed before Init, so a kind that does not use presses must answer
    // without touching either.
    EXPECT_FALSE(exercise->OnPress(nullptr, nullptr, 4));
    EXPECT_FALSE(exercise->OnUnpress(nullptr, nullptr, 4));

    exercise->Init(nullptr);
    // Time adds up from call to call, 0.5 + 0.5 = 1.0, and it does so before Start.
    exercise->ElapseTime(0.5f);
    exercise->ElapseTime(0.5f);
    EXPECT_FLOAT_EQ(exercise->GetResults().elapsedTimeSeconds, 1.0f);
    exercise->Start();
    EXPECT_TRUE(exercise->GetIsStarted());
    // The services are shared by all cases, so the count is taken just before completing. The
    // check then sees exactly one further clear.
    const int clears = services_->headUpClears;
    exercise->Complete();
    EXPECT_TRUE(exercise->GetIsCompleted());
    EXPECT_EQ(services_->headUpClears, clears + 1) << "completing clears the head-up text";
    // Reset has to take back both flags, or the exercise could not be run again.
    exercise->Reset();
    EXPECT_FALSE(exercise->GetIsStarted());
    EXPECT_FALSE(exercise->GetIsCompleted());
  }
}

// A module keeps the name its exercises' project had when they were made:
// a project removed from the library, or renamed since, never opens, and
// the student is told so in place of a prompt no scene could answer.
TEST_F(ExerciseKindTest, AnExerciseWhoseProjectIsNotInTheLibrarySaysSoInPlaceOfItsPrompt) {
  services_->hasProject = true;
  // Neither the current project nor a missing name can spare the exercises from opening "Gone".
  services_->currentProject = "Heart";
  services_->unavailableProjects = {"Gone"};
  const glm::vec3 target(0.5f);
  // Both kinds name the same unavailable project and have a prompt that must not be shown. The
  // label exercise's lists run in parallel, one element each for its single label.
  const std::shared_ptr<IExercise> kinds[] = {
      std::make_shared<MeshSelectionExercise>(nullptr, "Pick the cortex", "", 4, "cortex", "Gone",
                                              NarrationIndexEntry()),
      std::make_shared<LabelDraggingExercise>(nullptr, "Place them", "", 1, "Gone", std::vector<std::string>{"a"},
                                              std::vector<glm::vec3>{target}, std::vector<float>{1.0f},
                                              NarrationIndexEntry(), std::vector<glm::vec3>{target})};
  for (const std::shared_ptr<IExercise>& exercise : kinds) {
    SCOPED_TRACE(exercise->GetExerciseType());
    exercise->Init(nullptr);
    // A new capture for each exercise, made before Start, so the message found must come from this
    // exercise.
    testing_support::LogCapture log;
    exercise->Start();
    exercise->Update(0.1f);
    EXPECT_TRUE(log.Contains("The exercise's project \"Gone\" cannot open")) << log.Text();
    ASSERT_FALSE(services_->headUpTexts.empty());
    EXPECT_EQ(services_->headUpTexts.back().text, SceneExercise::UnavailableProjectText("Gone"));
    // The line above compares with the helper's own text; this one pins the part that tells the
    // student how to get on.
    EXPECT_THAT(services_->headUpTexts.back().text, testing::HasSubstr("To skip the exercise, press the"));
    exercise->Complete();
    // The selection exercise is worth 4 points, but completing it while its project is unavailable
    // earns none.
    EXPECT_EQ(exercise->GetResults().earnedPoints, 0);
    // The menu button must stay usable, because the student is told to press a button to skip.
    EXPECT_TRUE(services_->menuButtonEnabled);
  }
  // Neither exercise even asked for the project to be opened.
  EXPECT_TRUE(services_->openedProjects.empty());

  services_->unavailableProjects.clear();  // back in the library
  // The same object is used again. Availability must be looked up afresh after Reset, not
  // remembered from the failed run.
  kinds[0]->Reset();
  kinds[0]->Start();
  kinds[0]->Update(0.1f);
  EXPECT_THAT(services_->openedProjects, ElementsAre("Gone"));
  // The brackets mark the interim text: the project has been asked for but is not yet the current
  // one.
  EXPECT_EQ(services_->headUpTexts.back().text, "[Pick the cortex]") << "the prompt while it opens";
}

TEST_F(ExerciseKindTest, OnlyTheKindsOfThisEngineAreMadeByType) {
  // One number below the range, one just past the last name at index 8, and the interface's
  // default type. Each gives a null pointer and not a fallback kind.
  for (int32_t type : {-1, 9, 2048}) EXPECT_EQ(CreateExercise(type), nullptr) << type;
  PlainExercise plain;
  EXPECT_EQ(plain.GetExerciseType(), 2048);
  EXPECT_TRUE(plain.RequiresVR());
  EXPECT_EQ(plain.GetDetailedResultsHeader(), "");
  EXPECT_EQ(plain.GetDetailedResults(1), "");
  // The names are indexed by type number, so a kind added without a name would make lookups run
  // past the end. It is asserted because the next line indexes the list.
  ASSERT_EQ(k_exerciseTypeNames.size(), IExercise::NumberOfExerciseTypes);
  EXPECT_EQ(k_exerciseTypeNames[8], "Survey");
  // These numbers are written into saved JSON, so changing one changes what is stored.
  EXPECT_EQ(k_mutipleChoiceExerciseVersion, 2);
  EXPECT_EQ(k_LabelDraggingExerciseVersion, 4);
}

TEST_F(ExerciseKindTest, EachKindTakesItsOwnJsonAndRefusesWhatItCannotUseUnchanged) {
  struct Case {
    int32_t type;
    const char* json;
    bool accepted;
  };
  // Options must be a non-empty array of plain values: the number 1 and true are taken, an object
  // is not. A multiple choice prompt may be absent but not a number, and the version must be a
  // number. An empty string for tool2 is accepted, while leaving the member out is refused. The
  // top-level array that merely contains the member names as strings checks that the value's type
  // is tested before its members are looked up.
  const Case cases[] = {
      {LearningModuleRecord::MultipleChoice, R"({"version": 2, "prompt": "Q", "type": 3, "options": ["a", "b"], "answer": "b"})",
       true},
      {LearningModuleRecord::MultipleChoice, R"({"version": 2, "options": [1, true], "answer": "1"})", true},
      {LearningModuleRecord::MultipleChoice, R"({"version": 2, "prompt": "Q", "answer": "b"})", false},
      {LearningModuleRecord::MultipleChoice, R"({"version": 2, "prompt": "Q", "options": [], "answer": "b"})", false},
      {LearningModuleRecord::MultipleChoice, R"({"version": 2, "prompt": "Q", "options": ["a"]})", false},
      {LearningModuleRecord::MultipleChoice, R"({"version": 2, "prompt": "Q", "options": "a", "answer": "a"})", false},
      {LearningModuleRecord::MultipleChoice, R"({"version": 2, "prompt": 7, "options": ["a"], "answer": "a"})", false},
      {LearningModuleRecord::MultipleChoice, R"({"version": 2, "options": ["a", {"b": 1}], "answer": "a"})", false},
      {LearningModuleRecord::MultipleChoice, R"({"version": "2", "options": ["a"], "answer": "a"})", false},
      {LearningModuleRecord::MultipleChoice, R"(["version", "options", "answer"])", false},
      {LearningModuleRecord::Menu, R"({"version": 1, "events": [{"action": "open"}, {"action": "tick", "checked": "true"}]})",
       true},
      {LearningModuleRecord::Menu, R"({"version": 1})", false},
      {LearningModuleRecord::Menu, R"({"version": 1, "events": []})", false},
      {LearningModuleRecord::Menu, R"({"version": 1, "events": "open"})", false},
      {LearningModuleRecord::Menu, R"({"version": 1, "events": [{"action": 3}]})", false},
      {LearningModuleRecord::Menu, R"({"version": 1, "events": [["open"]]})", false},
      {LearningModuleRecord::Prompt, R"({"version": 1, "prompt": "Look up"})", true},
      {LearningModuleRecord::Prompt, R"({"version": 1})", false},
      {LearningModuleRecord::Prompt, R"({"version": 1, "prompt": 4})", false},
      {LearningModuleRecord::Options, R"({"version": 1, "prompt": "Rate", "options": ["fun", "hard"]})", true},
      {LearningModuleRecord::Options, R"({"version": 1, "prompt": "Rate", "options": []})", false},
      {LearningModuleRecord::Options, R"({"prompt": "Rate", "options": ["fun"]})", false},
      {LearningModuleRecord::ToolSelection, R"({"version": 1, "prompt": "Take", "tool1": "CutplaneTool", "tool2": ""})", true},
      {LearningModuleRecord::ToolSelection, R"({"version": 1, "prompt": "Take", "tool1": "CutplaneTool"})", false},
      {LearningModuleRecord::ToolSelection, R"({"version": 1, "prompt": "Take", "tool1": "CutplaneTool", "tool2": 5})", false},
      {LearningModuleRecord::Voice, R"({"version": 1, "prompt": "Say"})", true},
      {LearningModuleRecord::Voice, R"({"prompt": "Say"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const std::shared_ptr<IExercise> exercise = CreateExercise(c.type);
    // A new exercise's own JSON is the reference for "unchanged" after a refusal.
    const std::string before = Text(exercise->GetAsJson());
    // Starts as true so that a load that throws, and so never assigns, also fails the comparison
    // for a refused row.
    bool loaded = true;
    EXPECT_NO_THROW(loaded = exercise->LoadFromJson(Parse(c.json)));
    EXPECT_EQ(loaded, c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(Text(exercise->GetAsJson()), before);
      continue;
    }
    // The accepted value is not compared with the input, which may lack a member such as the
    // prompt. Instead, what was written is loaded into a second exercise, and writing it again
    // must give the same text.
    const Json::Value written = exercise->GetAsJson();
    const std::shared_ptr<IExercise> again = CreateExercise(c.type);
    ASSERT_TRUE(again->LoadFromJson(written));
    EXPECT_EQ(Text(again->GetAsJson()), Text(written));
  }
}

// Hosts hand over text another tool may have written: each refusal answers
// false with the exercise unchanged and says why in one line.
TEST_F(ExerciseKindTest, JsonTextThatIsNoExerciseOfTheKindIsRefusedWithItsCause) {
  struct Case {
    int32_t type;
    // A std::string and not a literal, because the first case is assembled at run time.
    std::string text;
    const char* cause;
  };
  // The first text nests 100000 arrays. JsonCpp throws when its nesting limit is passed, so the
  // loader has to turn an exception, as well as an ordinary parse error, into false. The last two
  // texts are valid JSON and fail only when the kind reads them.
  const Case cases[] = {
      {LearningModuleRecord::Prompt, std::string(100000, '[') + std::string(100000, ']'), "does not parse"},
      {LearningModuleRecord::Prompt, "{\"version\": 1, \"prompt\": ", "does not parse"},
      {LearningModuleRecord::Prompt, "", "does not parse"},
      {LearningModuleRecord::Prompt, R"({"version": 1, "prompt": 4})", "Prompt"},
      {LearningModuleRecord::SurfaceSelection, R"({"version": 3, "mesh": "m", "worldState": "AAAA"})",
       "IO Error"},
  };
  for (const Case& c : cases) {
    // Cut to 60 characters, since the first text is 200000 long.
    SCOPED_TRACE(c.text.substr(0, 60));
    testing_support::LogCapture log;
    const std::shared_ptr<IExercise> exercise = CreateExercise(c.type);
    // A value no case contains, so a refusal that had already stored or cleared the prompt would
    // show.
    exercise->SetPrompt("kept");
    bool loaded = true;
    EXPECT_NO_THROW(loaded = LoadExerciseFromJsonText(*exercise, c.text));
    EXPECT_FALSE(loaded);
    EXPECT_EQ(exercise->GetPrompt(), "kept");
    const std::string logged = log.Text();
    // Exactly one newline means one log line per refusal, even when the parser's own message has
    // several.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    EXPECT_THAT(logged, testing::HasSubstr(c.cause));
  }
  const std::shared_ptr<IExercise> prompt = CreateExercise(LearningModuleRecord::Prompt);
  // Files saved by editors may look like this: a UTF-8 byte order mark, Windows line ends and a
  // comment. All three must be accepted.
  EXPECT_TRUE(LoadExerciseFromJsonText(*prompt, "\xEF\xBB\xBF{\r\n\"prompt\": \"Look\", // a note\r\n\"version\": 1}"));
  EXPECT_EQ(prompt->GetPrompt(), "Look");
}

TEST_F(ExerciseKindTest, WithoutOptionsOrStepsTheJsonLeavesTheListOutAndIsRefusedBack) {
  for (int32_t type : {LearningModuleRecord::MultipleChoice, LearningModuleRecord::Options, LearningModuleRecord::Menu}) {
    // A new exercise of these kinds has an empty list. It can be written, but the result lacks a
    // required member, so here writing and loading do not round-trip.
    const Json::Value written = CreateExercise(type)->GetAsJson();
    EXPECT_FALSE(written.isMember("options")) << type;
    EXPECT_FALSE(written.isMember("events")) << type;
    EXPECT_FALSE(CreateExercise(type)->LoadFromJson(written)) << type;
  }
  const Json::Value prompt = CreateExercise(LearningModuleRecord::Prompt)->GetAsJson();
  // JsonCpp returns member names sorted, so this order says nothing about the order of writing.
  EXPECT_THAT(prompt.getMemberNames(), ElementsAre("prompt", "version"));
  EXPECT_EQ(Text(CreateExercise(LearningModuleRecord::Voice)->GetAsJson()), Text(prompt)) << "the voice kind writes a prompt";
}

TEST_F(ExerciseKindTest, TheLibraryReloadsOneExerciseOfEachKindUnderItsTypeName) {
  testing_support::RedirectedUserFolders folders;
  // Some rows use older layouts: surface selection in version 2 without a world state, and label
  // dragging in version 2 although the current version is 4. The library must still load them.
  const std::pair<int32_t, const char*> entries[] = {
      {LearningModuleRecord::Menu, R"({"version": 1, "events": [{"action": "open"}]})"},
      {LearningModuleRecord::MultipleChoice, R"({"version": 2, "prompt": "Q", "type": 1, "options": ["a"], "answer": "a"})"},
      {LearningModuleRecord::Controller, R"({"version": 1, "prompt": "C", "buttons": [0, 4]})"},
      {LearningModuleRecord::Prompt, R"({"version": 1, "prompt": "P"})"},
      {LearningModuleRecord::SurfaceSelection, R"({"version": 2, "prompt": "S", "project": "Brain", "mesh": "cortex"})"},
      {LearningModuleRecord::ToolSelection, R"({"version": 1, "prompt": "T", "tool1": "CutplaneTool", "tool2": ""})"},
      {LearningModuleRecord::LabelDragging,
       R"({"version": 2, "prompt": "L", "project": "Brain", "labels": [{"label": "a", "pos": {"x": 0, "y": 0, "z": 0}}]})"},
      {LearningModuleRecord::Voice, R"({"version": 1, "prompt": "V"})"},
      {LearningModuleRecord::Options, R"({"version": 1, "prompt": "S", "options": ["x"]})"},
  };
  ExerciseLibrary library;
  for (const auto& [type, json] : entries) {
    const std::shared_ptr<IExercise> exercise = CreateExercise(type);
    ASSERT_TRUE(exercise->LoadFromJson(Parse(json)));
    // Adding an entry has to write it to the library file, because the second library below shares
    // no memory with this one and can only read it from there.
    library.AddEntry(k_exerciseTypeNames[type] + " entry", exercise);
  }
  ExerciseLibrary reloaded;
  reloaded.ReloadLibrary();
  std::vector<std::string> titles;
  for (const auto& entry : reloaded.GetEntries()) {
    titles.push_back(entry.title);
    // The title was built from the type before saving. If an entry were filed under another kind's
    // name, the reloaded type and the title would no longer agree.
    EXPECT_EQ(entry.title, k_exerciseTypeNames[entry.exercise->GetExerciseType()] + " entry");
  }
  // All nine kinds come back, in this order. The Options kind is filed under the name "Survey".
  EXPECT_THAT(titles, ElementsAre("Menu entry", "Multiple Choice entry", "Controller entry", "Prompt entry",
                                  "Surface Selection entry", "Tool Selection entry", "Label Dragging entry",
                                  "Voice entry", "Survey entry"));
}

TEST_F(ExerciseKindTest, ACoreLoadsEveryKindAndDropsMistypedEntriesWithoutThrowing) {
  testing_support::RedirectedUserFolders folders;
  const boost::filesystem::path file = folders.Root() / "programdata" / "Velquor" / ExerciseLibrary::kFileName;
  // An output stream does not create missing folders; without this the file would silently not be
  // written.
  boost::filesystem::create_directories(file.parent_path());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the Core reads it. The text parses as a whole. Only "p" has members of the right types,
  // and the other five entries must be dropped one by one without losing it.
  std::ofstream(file.string()) << R"({"Version": "1.0",
      "Prompt": {"p": {"version": 1, "prompt": "P"}, "bad": {"version": 1, "prompt": ["P"]}},
      "Multiple Choice": {"m": {"version": 2, "options": "a", "answer": "a"}},
      "Menu": {"e": {"version": 1, "events": {"action": "open"}}},
      "Survey": {"s": {"version": 1, "options": [{"x": 1}]}},
      "Surface Selection": {"cut": {"version": 3, "mesh": "m", "worldState": "AAAA"}}})";
  // The kinds are registered in static state that outlives a single test. Clearing each one first
  // means that an entry can load only if the Core registers its kind itself.
  for (int32_t type = 0; type < static_cast<int32_t>(IExercise::NumberOfExerciseTypes); ++type) {
    ExerciseLibrary::SetExerciseKind(type, nullptr);
  }
  Core core;  // registers the kinds before it loads the library
  ASSERT_NE(core.GetExerciseLibrary(), nullptr);
  const auto& entries = core.GetExerciseLibrary()->GetEntries();
  // Asserted because the lines below read entry 0.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].title, "p");
  EXPECT_EQ(entries[0].exercise->GetExerciseType(), LearningModuleRecord::Prompt);
}

TEST_F(ExerciseKindTest, QuestionsBecomeOnePointMultipleChoiceExercisesThroughTheirJson) {
  testing_support::RedirectedUserFolders folders;
  ExerciseLibrary library;
  // The first question has two options and a list holding the one right answer; the second has
  // neither and must be left out, not turned into an exercise that refuses its own JSON.
  library.ConvertFromQuestionLibrary({{0, "q", "Which?", {"a", "b"}, {"b"}}, {0, "bare", "Nothing to pick", {}, {}}});
  ASSERT_EQ(library.GetEntries().size(), 1u) << "a question without options cannot be answered";
  const IExercise& exercise = *library.GetEntries()[0].exercise;
  EXPECT_EQ(exercise.GetExerciseType(), LearningModuleRecord::MultipleChoice);
  EXPECT_EQ(exercise.GetPossiblePoints(), 1);
  // The question gives no version or type, so the conversion supplies 2 and 1, and the list {"b"}
  // becomes the single answer "b". Both sides go through Text, so spacing and member order do not
  // matter.
  EXPECT_EQ(Text(exercise.GetAsJson()),
            Text(Parse(R"({"version": 2, "prompt": "Which?", "type": 1, "options": ["a", "b"], "answer": "b"})")));
}

}  // namespace
}  // namespace exercise_test
