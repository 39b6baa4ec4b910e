// The label-dragging exercise and its recorder: scoring by the target
// nearest each placed label, the snap of dropped labels, what the scene
// draws, the Continue button, the results table, the JSON and the exercise
// a teacher's placed labels record.
#include "foundation/learningmodules/labeldraggingexercise.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/learningmodules/labeldraggingexerciserecorder.h"
#include "foundation/learningmodules/recordingexerciseservices.h"
#include "interactiveobject/interactivepoint.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace exercise_test {
namespace {

using Placed = ExerciseServices::PlacedLabel;

// The reader is created by a factory that hands over ownership, hence the unique_ptr. A parse
// error is reported with the text but does not stop the test, so the caller goes on with whatever
// value was filled in.
Json::Value LabelJson(const std::string& text) {
  Json::Value value;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
  return value;
}

// Both positions are the same, which means a label without a lead line. A test that wants a lead
// line sets secondPosition afterwards, as the recorder test does with its "cortex" label.
Placed At(const std::string& text, glm::vec3 position) {
  Placed label;
  label.text = text;
  label.position = position;
  label.secondPosition = position;
  label.scale = 1.0f;
  return label;
}

// The services start with an open project named "Brain", the same name Make gives its exercises.
// That match matters: an exercise started while another project is open does not lay out its
// labels and scores nothing, which some tests provoke by changing currentProject or hasProject.
class LabelDraggingExerciseTest : public ExerciseTest {
 protected:
  LabelDraggingExerciseTest() {
    services_->hasProject = true;
    services_->currentProject = "Brain";
  }

  // Targets for labels[i] at positions[i]; labels beyond are extras.
  std::shared_ptr<LabelDraggingExercise> Make(const std::vector<std::string>& labels,
                                              const std::vector<glm::vec3>& positions,
                                              std::vector<glm::vec3> seconds = {}) {
    // Second positions equal to the positions mean that no target gets a lead line.
    if (seconds.empty()) seconds = positions;
    // The possible points are the number of positions, not of labels. With labels {"A", "B",
    // "extra"} and two positions, "A" and "B" are targets worth two points together and "extra" is
    // merely offered.
    auto exercise = std::make_shared<LabelDraggingExercise>(
        nullptr, "Place them", "", static_cast<int32_t>(positions.size()), "Brain", labels, positions,
        std::vector<float>(positions.size(), 1.0f), NarrationIndexEntry(), seconds);
    exercise->Init(nullptr);
    return exercise;
  }

  // Starts, prepares the scene, then completes with `placed` on the labels.
  int32_t Score(LabelDraggingExercise& exercise, const std::vector<Placed>& placed) {
    // The order matters. Update is what lays the labels out, and a run completed without that step
    // scores 0. The placements are set after it, so they stand for what the user did during the
    // run and not for what the run began with.
    exercise.Start();
    exercise.Update(0.1f);
    services_->placedLabels = placed;
    exercise.Complete();
    return exercise.GetResults().earnedPoints;
  }
};

// Each placed label is judged on its own: the nearest target is found first and its text compared
// afterwards. A label near its own target still earns nothing if another target is nearer or
// equally near and earlier in the list.
TEST_F(LabelDraggingExerciseTest, EachPlacedLabelScoresOnTheNearestTargetWithinOneUnit) {
  struct Case {
    const char* what;
    std::vector<std::string> labels;
    std::vector<glm::vec3> targets;
    std::vector<Placed> placed;
    int32_t earned;
  };
  const std::vector<std::string> abc = {"A", "B", "C", "extra"};
  const std::vector<glm::vec3> row = {glm::vec3(0.0f), glm::vec3(5.0f, 0.0f, 0.0f), glm::vec3(10.0f, 0.0f, 0.0f)};
  // In the first case "A" is 0.2 from its target, "B" stands exactly on the target of "C", and "C"
  // is 0.5 from its own. That makes two points, and the misplaced "B" does not take the target
  // away from "C". The cases at 0.9 and 1.0 show that the limit itself is already too far. In the
  // ties the label is 0.5 from both targets, so the list order decides.
  const Case cases[] = {
      {"two of three on targets of their text", abc, row,
       {At("A", {0.2f, 0.0f, 0.0f}), At("B", {10.0f, 0.0f, 0.0f}), At("C", {10.0f, 0.5f, 0.0f})}, 2},
      {"0.9 units from its only target", {"A"}, {glm::vec3(0.0f)}, {At("A", {0.9f, 0.0f, 0.0f})}, 1},
      {"1.0 unit from every target", {"A"}, {glm::vec3(0.0f)}, {At("A", {1.0f, 0.0f, 0.0f})}, 0},
      {"a tie goes to the first target", {"A", "B"}, {{-0.5f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}},
       {At("B", glm::vec3(0.0f))}, 0},
      {"the first target of a tie is its own", {"A", "B"}, {{-0.5f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}},
       {At("A", glm::vec3(0.0f))}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto exercise = Make(c.labels, c.targets);
    EXPECT_EQ(Score(*exercise, c.placed), c.earned);
    // The fourth label of the first case, "extra", has no target and adds nothing to the possible
    // points, which stay at 3.
    EXPECT_EQ(exercise->GetResults().possiblePoints, static_cast<int32_t>(c.targets.size()));
  }
}

TEST_F(LabelDraggingExerciseTest, TheSceneOffersSortedLabelsMarksFreeTargetsAndShowsContinueWhenAllArePlaced) {
  services_->sizeRatio = 0.5f;
  services_->worldScale = 2.0f;
  // "b" and "a" are the targets' texts, in that order, and "c" is the extra. The second target's
  // second position differs from its position, which is what gives it a lead line.
  const auto exercise = Make({"b", "a", "c"}, {glm::vec3(0.0f), glm::vec3(1.0f, 0.0f, 0.0f)},
                             {glm::vec3(0.0f), glm::vec3(1.0f, 1.0f, 0.0f)});
  EXPECT_EQ(exercise->GetPrompt(), "[Place them]");
  exercise->Start();
  EXPECT_THAT(services_->toolbar, testing::Contains("right 2 LabelTool"));
  EXPECT_FALSE(services_->menuButtonEnabled);
  exercise->Update(0.1f);
  ASSERT_EQ(services_->loadedLabels.size(), 1u);
  // The stored order is b, a, c, so this result shows that the texts are sorted for the label tool
  // while the targets keep their own order.
  EXPECT_THAT(services_->loadedLabels[0].first, ElementsAre("a", "b", "c"));
  ASSERT_EQ(services_->markers.size(), 2u);
  // Targets are stored in the exercise's own space and scaled for drawing: (1, 0, 0) times the
  // world scale of 2 gives (2, 0, 0). The far end of the lead line below is scaled alike, from (1,
  // 1, 0) to (2, 2, 0).
  EXPECT_EQ(services_->markers[1].position, glm::vec3(2.0f, 0.0f, 0.0f)) << "in world space";
  EXPECT_FLOAT_EQ(services_->markers[1].size, 0.005f);
  EXPECT_EQ(services_->markers[1].colour, glm::ivec4(100, 175, 100, 100));
  ASSERT_EQ(services_->leadLines.size(), 1u) << "only the second target has a lead line";
  EXPECT_EQ(services_->leadLines[0].second, glm::vec3(2.0f, 2.0f, 0.0f));
  EXPECT_TRUE(services_->billboards.empty()) << "no Continue before every target has a label";

  // The services keep adding to their lists, so the markers of the first Update must go before the
  // second one is counted.
  services_->markers.clear();
  // "c" is practically on the first target, whose text is "b". It still hides the marker, so the
  // display does not give away that the text is wrong. "a" is on no target at all but counts
  // toward Continue, which compares the number of placed labels with the number of targets.
  services_->placedLabels = {At("c", glm::vec3(0.001f, 0.0f, 0.0f)), At("a", glm::vec3(3.0f))};
  exercise->Update(0.1f);
  ASSERT_EQ(services_->markers.size(), 1u) << "a label on a target hides its marker";
  EXPECT_EQ(services_->markers[0].position, glm::vec3(2.0f, 0.0f, 0.0f));
  EXPECT_EQ(services_->billboards.size(), 1u) << "as many labels as targets, right or wrong";
  const auto button = std::static_pointer_cast<InteractivePoint>(services_->scenes.at("Exercise").front());
  EXPECT_TRUE(button->m_enabled);

  // One label for two targets is too few again. The billboard count below stays at the 1 from the
  // previous Update, which means this Update drew no further Continue button.
  services_->placedLabels.pop_back();
  exercise->Update(0.1f);
  EXPECT_EQ(services_->billboards.size(), 1u);
  EXPECT_FALSE(button->m_enabled) << "one removed hides Continue";
}

// The targets lie at (2, 0, 0) and (2, 0.03, 0) once scaled by 2, and the radius is 0.04 x 0.5 =
// 0.02 in that scaled space. A point 0.015 away snaps and one 0.025 away comes back unchanged.
// Measured before scaling, the latter would be 0.0125 away and would snap, so the space in which
// the distance is taken matters.
TEST_F(LabelDraggingExerciseTest, DroppedLabelsSnapToATargetWithinTheScaledRadius) {
  services_->sizeRatio = 0.5f;
  services_->worldScale = 2.0f;
  const auto exercise = Make({"A", "B"}, {glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(1.0f, 0.015f, 0.0f)});
  EXPECT_EQ(exercise->GetPositionCollision(glm::vec3(2.015f, 0.0f, 0.0f)), glm::vec3(2.0f, 0.0f, 0.0f));
  EXPECT_EQ(exercise->GetPositionCollision(glm::vec3(2.0f, 0.025f, 0.0f)), glm::vec3(2.0f, 0.03f, 0.0f))
      << "the nearer of two";
  EXPECT_EQ(exercise->GetPositionCollision(glm::vec3(2.025f, 0.0f, 0.0f)), glm::vec3(2.025f, 0.0f, 0.0f))
      << "beyond 0.04 x 0.5";
  services_->hasProject = false;
  EXPECT_EQ(exercise->GetPositionCollision(glm::vec3(2.0f, 0.0f, 0.0f)), glm::vec3(2.0f, 0.0f, 0.0f));

  // Making and initialising an exercise is not enough to register it. The pointer is static, set
  // by Start and cleared by Stop, so an exercise that is started has to be stopped before it goes
  // away.
  EXPECT_EQ(LabelDraggingExercise::GetRunning(), nullptr);
  exercise->Start();
  EXPECT_EQ(LabelDraggingExercise::GetRunning(), exercise.get()) << "what the label tool snaps to";
  exercise->Stop();
  EXPECT_EQ(LabelDraggingExercise::GetRunning(), nullptr);
}

// "a" is placed on the second target and "b" is left unplaced. Completing has to remember that
// placement before the project's labels replace the run's, because the repeat loads it as already
// placed and offers just "b".
TEST_F(LabelDraggingExerciseTest, CompletingGivesBackTheProjectsLabelsAndARepeatStartsFromThePlacements) {
  const auto exercise = Make({"b", "a"}, {glm::vec3(0.0f), glm::vec3(4.0f, 0.0f, 0.0f)});
  Score(*exercise, {At("a", glm::vec3(4.0f, 0.0f, 0.0f))});
  EXPECT_EQ(services_->labelsFromDB, 1);
  EXPECT_EQ(services_->scenes.count("Exercise"), 0u);
  EXPECT_TRUE(services_->menuButtonEnabled);
  // Start put the label tool into slot 2 of the right hand, and "right 2 None" empties that same
  // slot. The superset match allows for the other toolbar calls made during the run.
  EXPECT_THAT(services_->toolbar, testing::IsSupersetOf({"right 2 None", "right 0"}));

  exercise->Reset();
  exercise->Start();
  exercise->Update(0.1f);
  // The first entry comes from the run inside Score and the second from the repeat, so index 1
  // below is the repeat's layout.
  ASSERT_EQ(services_->loadedLabels.size(), 2u);
  EXPECT_THAT(services_->loadedLabels[1].first, ElementsAre("b")) << "the placed text is no longer offered";
  ASSERT_EQ(services_->loadedLabels[1].second.size(), 1u);
  EXPECT_EQ(services_->loadedLabels[1].second[0].text, "a");
}

// Skipped before its labels were laid out (waiting outside VR, in another
// project), or completed a second time after it gave the project its own
// labels back, the exercise must not score the project's labels, which
// stand where the teacher put them: the answers.
TEST_F(LabelDraggingExerciseTest, OnlyTheLabelsOfARunThatLaidThemOutAreScored) {
  const std::vector<glm::vec3> targets = {glm::vec3(0.0f), glm::vec3(4.0f, 0.0f, 0.0f)};
  // Both labels stand on their own targets. If they were scored by mistake the result would be 2,
  // which is why the zeros below mean something.
  const std::vector<Placed> answers = {At("a", targets[0]), At("b", targets[1])};
  const auto skipped = Make({"a", "b"}, targets);
  services_->placedLabels = answers;  // the project's own labels
  skipped->Complete();
  EXPECT_EQ(skipped->GetResults().earnedPoints, 0) << "never started";
  skipped->Reset();
  skipped->Start();
  // The project changes after Start but before the first Update, so the run is under way and its
  // labels have still not been laid out when it is completed.
  services_->currentProject = "Heart";
  skipped->Update(0.1f);
  skipped->Complete();
  EXPECT_EQ(skipped->GetResults().earnedPoints, 0) << "started in another project";
  services_->currentProject = "Brain";
  skipped->Reset();
  skipped->Start();
  skipped->Update(0.1f);
  ASSERT_EQ(services_->loadedLabels.size(), 1u);
  // Completing normally stores the placements for a repeat. Both texts on offer and an empty list
  // of placed labels show that the two earlier completions stored nothing from the project.
  EXPECT_THAT(services_->loadedLabels[0].first, ElementsAre("a", "b")) << "no placements taken from the project";
  EXPECT_TRUE(services_->loadedLabels[0].second.empty());

  const auto answered = Make({"a", "b"}, targets);
  EXPECT_EQ(Score(*answered, {At("a", targets[0])}), 1);
  // The project's own labels are back in the scene here and would earn 2. The score must stay at
  // the 1 that the run earned.
  services_->placedLabels = answers;
  answered->Complete();
  EXPECT_EQ(answered->GetResults().earnedPoints, 1) << "a second completion keeps the run's score";
}

TEST_F(LabelDraggingExerciseTest, CompletingWithoutAProjectScoresNothingButClearsItsScene) {
  const auto exercise = Make({"A"}, {glm::vec3(0.0f)});
  exercise->Start();
  // Start already creates the scene with the button, before any Update. Cleaning it up therefore
  // cannot depend on the labels having been laid out or on a project being open.
  ASSERT_EQ(services_->scenes.count("Exercise"), 1u);
  services_->hasProject = false;
  services_->placedLabels = {At("A", glm::vec3(0.0f))};
  services_->scenes.at("Exercise").front()->Click();
  EXPECT_TRUE(exercise->GetIsCompleted());
  EXPECT_EQ(exercise->GetResults().earnedPoints, 0);
  // With no project open there are no labels to give back, so the reload is skipped while the rest
  // of the clean-up still runs.
  EXPECT_EQ(services_->labelsFromDB, 0);
  EXPECT_EQ(services_->scenes.count("Exercise"), 0u) << "its Continue button must not outlive the exercise";
}

TEST_F(LabelDraggingExerciseTest, TheResultsRowPutsEachTargetOnALineOfItsOwn) {
  const auto exercise = Make({"A", "B", "extra"}, {glm::vec3(0.0f), glm::vec3(5.0f, 0.0f, 0.0f)});
  EXPECT_EQ(exercise->GetDetailedResultsHeader(),
            "\nLabel Dragging Exercises,Question Number,Prompt,Earned Points,Possible Points,Correct Labels,Placed "
            "Labels");
  // "A" is about 0.17 from its target and earns the point. "extra" is far from both targets, so it
  // appears nowhere in the row, and "B" gets an empty placed label.
  Score(*exercise, {At("A", glm::vec3(0.1f)), At("extra", glm::vec3(10.0f))});
  // The header has seven columns. The first stays empty under the kind's title, and the lines
  // after the first target leave five columns empty so that "B" lands under Correct Labels.
  EXPECT_EQ(exercise->GetDetailedResults(3), "\n,3,\"Place them\",1,2,\"A\",\"A\"\n,,,,,\"B\",\"\"");
}

TEST_F(LabelDraggingExerciseTest, JsonReadsTargetsByVersionAndRefusesWithoutLabels) {
  struct Case {
    const char* what;
    const char* json;
  };
  // The entry without a version would otherwise be valid, since a null position is allowed. A
  // number as position is different from null and refuses the whole exercise. After a refusal no
  // label texts may be left behind.
  const Case refused[] = {
      {"no labels", R"({"version": 2, "prompt": "P", "project": "Brain"})"},
      {"empty labels", R"({"version": 2, "labels": []})"},
      {"no version", R"({"labels": [{"label": "A", "pos": null}]})"},
      {"a position that is no point", R"({"version": 2, "labels": [{"label": "A", "pos": 3}]})"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    LabelDraggingExercise exercise;
    EXPECT_FALSE(exercise.LoadFromJson(LabelJson(c.json)));
    EXPECT_TRUE(exercise.GetLabelTexts().empty());
  }

  LabelDraggingExercise version3;
  ASSERT_TRUE(version3.LoadFromJson(LabelJson(
      R"({"version": 3, "prompt": "P", "project": "Brain", "labels": [
          {"label": "A", "pos": {"x": 1, "y": 2, "z": 3}, "size": 0.5},
          {"label": "B", "pos": null, "size": null}]})")));
  // A version 3 record carries a scene. Without one the exercise drops to version 2, so it neither
  // writes a "worldState" nor tries to restore one in Update.
  EXPECT_EQ(version3.GetVersion(), 2) << "a version 3 exercise without its scene restores none";
  EXPECT_THAT(version3.GetLabelTexts(), ElementsAre("A", "B"));
  EXPECT_THAT(version3.GetLabelPositions(), ElementsAre(glm::vec3(1.0f, 2.0f, 3.0f)));
  EXPECT_THAT(version3.GetLabelPositionSizes(), ElementsAre(0.5f));
  // "B" has a null position, so it is offered as a label but is not a target and earns no point.
  EXPECT_EQ(version3.GetPossiblePoints(), 1);
  EXPECT_FALSE(version3.GetAsJson().isMember("worldState"));
  services_->hasProject = true;
  services_->currentProject = "Brain";
  version3.Init(nullptr);
  version3.Start();
  version3.Update(0.1f);
  EXPECT_TRUE(services_->leadLines.empty()) << "second positions equal the positions";
  EXPECT_TRUE(services_->appliedImages.empty()) << "no scene to restore";
}

// A host may load the same exercise again, and a file another tool wrote
// may list a label offered without a target before a target.
TEST_F(LabelDraggingExerciseTest, JsonReplacesTheLabelsAndKeepsEachTargetWithItsOwnLabel) {
  // The first text leaves "pos" out and the second writes null, and both mean a label without a
  // target. Positions belong to labels by index, so in the second order "offered" would inherit
  // the position of "target" if the targets were not moved to the front.
  const char* orders[] = {
      R"({"version": 2, "project": "Brain", "labels": [
          {"label": "target", "pos": {"x": 1, "y": 2, "z": 3}, "size": 0.5}, {"label": "offered"}]})",
      R"({"version": 2, "project": "Brain", "labels": [
          {"label": "offered", "pos": null}, {"label": "target", "pos": {"x": 1, "y": 2, "z": 3}, "size": 0.5}]})",
  };
  for (const char* json : orders) {
    SCOPED_TRACE(json);
    LabelDraggingExercise exercise;
    // The second load must replace the first. Appending would leave four texts and two positions.
    for (int load = 0; load < 2; ++load) ASSERT_TRUE(exercise.LoadFromJson(LabelJson(json)));
    EXPECT_THAT(exercise.GetLabelTexts(), ElementsAre("target", "offered"));
    EXPECT_THAT(exercise.GetLabelPositions(), ElementsAre(glm::vec3(1.0f, 2.0f, 3.0f)));
    EXPECT_EQ(exercise.GetPossiblePoints(), 1);
    const Json::Value written = exercise.GetAsJson();
    ASSERT_EQ(written["labels"].size(), 2u);
    EXPECT_EQ(written["labels"][0]["label"].asString(), "target");
    EXPECT_EQ(written["labels"][0]["pos"]["z"].asFloat(), 3.0f);
    EXPECT_TRUE(written["labels"][1]["pos"].isNull());
    exercise.Init(nullptr);
    EXPECT_EQ(Score(exercise, {At("target", glm::vec3(1.0f, 2.0f, 3.0f))}), 1);
  }
}

TEST_F(LabelDraggingExerciseTest, TheRecorderTurnsPlacedLabelsIntoTargetsAndKeepsTheScene) {
  services_->availableLabels = {"x", "y", "z"};
  LabelDraggingExerciseRecorder recorder;
  // The tool is stored before anything else happens, and completing puts it back: true is the
  // right hand and 1 the slot, hence "right 1 CutplaneTool" below.
  recorder.SetPreviousTool("CutplaneTool", true, 1);
  recorder.Init(nullptr);
  ASSERT_EQ(services_->loadedLabels.size(), 1u);
  EXPECT_THAT(services_->loadedLabels[0].first, ElementsAre("x", "y", "z"));
  EXPECT_TRUE(services_->loadedLabels[0].second.empty()) << "the teacher starts from no placed labels";
  EXPECT_THAT(services_->labels, ElementsAre("Complete", "Cancel"));
  recorder.Start();
  EXPECT_THAT(services_->toolbar, ElementsAre("right LabelTool"));
  EXPECT_EQ(recorder.GetExerciseType(), 6);

  Placed led = At("cortex", glm::vec3(1.0f));
  led.secondPosition = glm::vec3(2.0f);
  services_->placedLabels = {led, At("stem", glm::vec3(-1.0f))};
  recorder.Update(0.1f);
  EXPECT_EQ(services_->headUpTexts.back().text, "Place labels");
  // The buttons are made in the order Complete, Cancel, so the front of the scene is Complete
  // here, unlike in a recorder that has just Cancel.
  services_->scenes.at(ExerciseRecorder::kRecorderScene).front()->Click();  // Complete
  EXPECT_TRUE(recorder.IsFinished());
  EXPECT_EQ(services_->captures, 1);
  EXPECT_EQ(services_->labelsFromDB, 1);
  EXPECT_EQ(services_->toolbar.back(), "right 1 CutplaneTool");

  const auto exercise = std::dynamic_pointer_cast<LabelDraggingExercise>(recorder.GetExercise());
  ASSERT_NE(exercise, nullptr);
  // The placed labels come first because positions are matched by index, followed by the project's
  // available labels as extras. Five texts and two placed labels give two possible points.
  EXPECT_THAT(exercise->GetLabelTexts(), ElementsAre("cortex", "stem", "x", "y", "z"));
  EXPECT_EQ(exercise->GetPossiblePoints(), 2);
  EXPECT_EQ(exercise->GetPrompt(), "Place the labels in the correct locations");
  EXPECT_EQ(exercise->GetExplanation(), "Label Dragging Exercise");
  EXPECT_EQ(exercise->GetProjectName(), "Brain");
  EXPECT_EQ(exercise->GetSupplementalFile(), "captured");

  const Json::Value json = exercise->GetAsJson();
  ASSERT_EQ(json["labels"].size(), 5u);
  // Indices 0 and 1 are the placed labels and have a position; 2 to 4 are the extras and are
  // written with null.
  for (Json::ArrayIndex i = 0; i < 5; ++i) EXPECT_EQ(json["labels"][i]["pos"].isNull(), i >= 2) << i;
  EXPECT_EQ(json["labels"][0]["pos2"]["x"].asFloat(), 2.0f);
  EXPECT_TRUE(json["worldState"].isString());

  LabelDraggingExercise loaded;
  ASSERT_TRUE(loaded.LoadFromJson(json));
  EXPECT_EQ(loaded.GetVersion(), 4);
  EXPECT_EQ(loaded.GetAsJson(), json) << "the scene and the lead lines come back";
  EXPECT_EQ(loaded.GetSupplementalFile(), "captured");

  // Half of the scene's text is still a string, so it passes as a "worldState" and the failure
  // comes from reading the scene. That ends in an exception, not in the false that malformed
  // labels give.
  Json::Value cut = json;
  const std::string text = json["worldState"].asString();
  cut["worldState"] = text.substr(0, text.size() / 2);
  try {
    LabelDraggingExercise shortened;
    shortened.LoadFromJson(cut);
    ADD_FAILURE() << "a cut scene is refused";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("IO Error. Failed on"));
  }
}

TEST_F(LabelDraggingExerciseTest, TheRecorderRefusesProjectsItCannotUse) {
  struct Case {
    bool project;
    const char* reason;
  };
  // The first case has no labels either, yet the message is about the project, so the project is
  // checked first. The second case has a project and leaves availableLabels empty.
  for (const Case& c : {Case{false, "A project is required for this exercise"},
                        Case{true, "The current project does not contain any labels"}}) {
    SCOPED_TRACE(c.reason);
    services_->hasProject = c.project;
    services_->headUpTexts.clear();
    LabelDraggingExerciseRecorder recorder;
    recorder.Init(nullptr);
    EXPECT_TRUE(recorder.IsCancelled());
    ASSERT_FALSE(services_->headUpTexts.empty());
    EXPECT_EQ(services_->headUpTexts.back().text, c.reason);
    EXPECT_EQ(services_->headUpTexts.back().durationMs, 5000);
    EXPECT_EQ(services_->headUpTexts.back().offset, glm::vec2(0.0f, 0.03f));
    // A running recorder shows "Place labels" in Update. The reason still being the last text
    // shows that the refused recorder did not reach that step.
    recorder.Update(0.1f);
    EXPECT_EQ(services_->headUpTexts.back().text, c.reason) << "a cancelled recorder does nothing";
  }
}

}  // namespace
}  // namespace exercise_test
