// The surface-selection exercise and its recorder: scoring by the selected
// surface, the Continue button, putting the previous selection back when
// the meshes have come in, the JSON, and the exercise a teacher's
// selection records.
#include "foundation/learningmodules/meshselectionexercise.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "foundation/learningmodules/meshselectionexerciserecorder.h"
#include "foundation/learningmodules/recordingexerciseservices.h"

using testing::ElementsAre;

namespace exercise_test {
namespace {

// The constructor sets up the project and meshes the exercise needs. "Brain" has to equal the
// project name that Make passes, because an exercise of another project only shows its prompt.
class MeshSelectionExerciseTest : public ExerciseTest {
 protected:
  MeshSelectionExerciseTest() {
    services_->hasProject = true;
    services_->hasMeshes = true;
    services_->currentProject = "Brain";
  }

  // The snapshot is recognised by its image name alone: "scene" turns up in appliedImages when the
  // exercise restores it. The 4 is the possible points, so a right answer earns 4 rather than the
  // usual 1.
  std::shared_ptr<MeshSelectionExercise> Make() {
    NarrationIndexEntry snapshot;
    snapshot.state.ResetToDefaults();
    snapshot.state.SetSupplementalImageName("scene");
    auto exercise =
        std::make_shared<MeshSelectionExercise>(nullptr, "Pick the cortex", "", 4, "cortex", "Brain", snapshot);
    exercise->Init(nullptr);
    return exercise;
  }

  // Writes the fields directly instead of calling SelectMesh, so the selections list holds nothing
  // but the calls made by the code under test.
  void Select(const std::string& name) {
    services_->meshSelected = true;
    services_->selectedMesh = name;
  }
};

TEST_F(MeshSelectionExerciseTest, ContinueAfterTheExpectedSurfaceEarnsThePointsAndAnotherNone) {
  for (const char* chosen : {"cortex", "stem"}) {
    SCOPED_TRACE(chosen);
    const auto exercise = Make();
    EXPECT_EQ(exercise->GetResults().correctAnswer, "\"cortex\"");
    exercise->Start();
    EXPECT_THAT(services_->toolbar, testing::Contains("right 2 MeshSelectorTool"));
    // The first Update after Start restores the scene and clears the selection, so a surface has
    // to be selected after it; one selected earlier would be lost.
    exercise->Update(0.1f);
    EXPECT_EQ(services_->appliedImages.back(), "scene") << "the recorded scene is restored";
    Select(chosen);
    // Billboards pile up over the frames. Clearing them here makes the count below that of a
    // single Update.
    services_->billboards.clear();
    exercise->Update(0.1f);
    EXPECT_EQ(services_->billboards.size(), 1u) << "Continue floats while a surface is selected";
    services_->scenes.at("Exercise").front()->Click();
    EXPECT_TRUE(exercise->GetIsCompleted());
    // The std::string on the right makes this a comparison of text; two const char pointers would
    // be compared by address.
    EXPECT_EQ(exercise->GetResults().earnedPoints, chosen == std::string("cortex") ? 4 : 0);
    EXPECT_EQ(exercise->GetResults().selectedAnswer, "\"" + std::string(chosen) + "\"");
    // Both passes share services_, so the scene has to be gone here, or front() would return the
    // first pass's button in the second pass.
    EXPECT_EQ(services_->scenes.count("Exercise"), 0u);
    EXPECT_TRUE(services_->menuButtonEnabled);
  }
}

TEST_F(MeshSelectionExerciseTest, DeselectingHidesContinueAndSteppingBackSelectsThePreviousSurfaceOnceLoaded) {
  const auto exercise = Make();
  exercise->Start();
  exercise->Update(0.1f);
  Select("stem");
  exercise->Update(0.1f);
  // Only the flag changes and selectedMesh still says "stem". GetSelectedMeshName then returns
  // false without writing a name, so the empty answer below comes from the exercise itself.
  services_->meshSelected = false;
  services_->billboards.clear();
  exercise->Update(0.1f);
  EXPECT_TRUE(services_->billboards.empty());
  exercise->Complete();
  EXPECT_EQ(exercise->GetResults().selectedAnswer, "\"\"") << "the selected name was emptied";

  // The second run exists to leave "stem" as the previous answer. The third run, after the next
  // Reset, is the one that has to bring it back.
  exercise->Reset();
  exercise->Start();
  exercise->Update(0.1f);
  Select("stem");
  exercise->Update(0.1f);
  exercise->Complete();
  exercise->Reset();
  exercise->Start();
  services_->selections.clear();
  services_->incomingMeshes = true;
  exercise->Update(0.1f);
  EXPECT_THAT(services_->selections, ElementsAre("")) << "the scene starts without a selection";
  EXPECT_EQ(services_->appliedImages.size(), 3u) << "every run restores the scene";
  exercise->Update(0.1f);
  EXPECT_THAT(services_->selections, ElementsAre("")) << "meshes still coming in";
  services_->incomingMeshes = false;
  // The first of these two updates selects "stem"; the second shows that the selection is not
  // repeated on later frames.
  exercise->Update(0.1f);
  exercise->Update(0.1f);
  EXPECT_THAT(services_->selections, ElementsAre("", "stem")) << "once, after the meshes came in";
}

TEST_F(MeshSelectionExerciseTest, AnotherProjectOnlyShowsThePrompt) {
  const auto exercise = Make();
  // Changed after Make has run Init, so the project is compared with the current one later than
  // Init.
  services_->currentProject = "Heart";
  exercise->Start();
  exercise->Update(0.1f);
  EXPECT_TRUE(services_->appliedImages.empty());
  EXPECT_EQ(services_->headUpTexts.back().text, "[Pick the cortex]");
}

TEST_F(MeshSelectionExerciseTest, JsonNeedsAMeshNameAndKeepsTheSceneFromVersionThree) {
  MeshSelectionExercise exercise;
  Json::Value value(Json::objectValue);
  value["version"] = 3;
  value["prompt"] = "P";
  value["project"] = "Brain";
  EXPECT_FALSE(exercise.LoadFromJson(value)) << "no mesh";
  value["mesh"] = "";
  ASSERT_TRUE(exercise.LoadFromJson(value)) << "an empty mesh name loads";
  EXPECT_EQ(exercise.GetVersion(), 2) << "without its scene";

  const Json::Value recorded = Make()->GetAsJson();
  EXPECT_EQ(recorded["mesh"], "cortex");
  // Loads into the object that already holds the earlier values, so version, scene and mesh name
  // must all be replaced.
  ASSERT_TRUE(exercise.LoadFromJson(recorded));
  EXPECT_EQ(exercise.GetVersion(), 3);
  EXPECT_EQ(exercise.GetSupplementalFile(), "scene");
  EXPECT_EQ(exercise.GetMeshName(), "cortex");
}

TEST_F(MeshSelectionExerciseTest, TheRecorderMakesAnExerciseOfTheSelectedSurface) {
  MeshSelectionExerciseRecorder recorder;
  // The arguments come back at the end as "left 2 CutplaneTool": false is the left hand and 2 the
  // slot.
  recorder.SetPreviousTool("CutplaneTool", false, 2);
  recorder.Init(nullptr);
  EXPECT_THAT(services_->selections, ElementsAre("")) << "the teacher starts without a selection";
  recorder.Start();
  EXPECT_THAT(services_->toolbar, ElementsAre("left MeshSelectorTool"));
  recorder.Update(0.1f);
  EXPECT_EQ(services_->headUpTexts.back().text, "Select a surface");
  EXPECT_EQ(services_->billboards.size(), 1u) << "only Cancel while nothing is selected";
  Select("cortex");
  recorder.Update(0.1f);
  // Not cleared since the last check: one billboard from the first Update plus Cancel and Complete
  // from the second make 3.
  EXPECT_EQ(services_->billboards.size(), 3u);
  services_->scenes.at(ExerciseRecorder::kRecorderScene).back()->Click();  // Complete
  EXPECT_TRUE(recorder.IsFinished());
  EXPECT_EQ(services_->captures, 1);
  EXPECT_EQ(services_->toolbar.back(), "left 2 CutplaneTool");
  EXPECT_EQ(services_->headUpTexts.back().text, "[Selected surface cortex]");

  // The recorder hands out a base pointer. The cast gives null for another kind of exercise, and
  // the ASSERT stops the test before it is dereferenced.
  const auto exercise = std::dynamic_pointer_cast<MeshSelectionExercise>(recorder.GetExercise());
  ASSERT_NE(exercise, nullptr);
  EXPECT_EQ(exercise->GetPrompt(), "Select surface cortex");
  EXPECT_EQ(exercise->GetExplanation(), "Surface Selection Exercise");
  EXPECT_EQ(exercise->GetPossiblePoints(), 1);
  EXPECT_EQ(exercise->GetMeshName(), "cortex");
  EXPECT_EQ(exercise->GetProjectName(), "Brain");
}

TEST_F(MeshSelectionExerciseTest, TheRecorderRefusesProjectsWithoutSurfaces) {
  services_->hasMeshes = false;
  MeshSelectionExerciseRecorder recorder;
  recorder.Init(nullptr);
  EXPECT_TRUE(recorder.IsCancelled());
  EXPECT_EQ(services_->headUpTexts.back().text, "A project with surfaces is required for this exercise");
  // Now both the project and the meshes are lacking, and the message is about the project, so that
  // check comes first.
  services_->hasProject = false;
  MeshSelectionExerciseRecorder without;
  without.Init(nullptr);
  EXPECT_EQ(services_->headUpTexts.back().text, "A project is required for this exercise");
}

}  // namespace
}  // namespace exercise_test
