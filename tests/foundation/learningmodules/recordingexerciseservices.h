/*
 * Lets the exercises run without the application: a test sets plain fields, the exercise reads
 * them through the overrides, and what it sends back is kept for the test to check. Lists grow
 * with each call and no override empties them except the menu stack and the scenes, so a test
 * clears a list or reads its end. Some calls feed later queries, such as pushing a menu, selecting
 * a mesh or loading labels; others are only logged or counted. ExerciseTest installs one instance
 * per test, and each exercise reaches it whatever Core it was given.
 */
#pragma once
// RecordingExerciseServices: the application as the exercise kinds see it,
// kept in plain fields: what the menu stack, the views, the head-up text,
// the voice prompt and the uploads were told, and what the pages and the
// prompt were handed (so a test can answer or submit). Installed for the
// fixture's lifetime, for every Core (the kinds run with none).
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/learningmodules/exercisekinds.h"
#include "foundation/learningmodules/exerciseservices.h"
#include "interactiveobject/interactiveobject.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqworldrecords/narrationrecords.h"

namespace exercise_test {

class RecordingExerciseServices : public ExerciseServices {
 public:
  struct HeadUpText {
    std::string text;
    int durationMs = 0;
    glm::vec2 offset{0.0f};
    bool convertToUtf8 = false;
  };
  // What a question page was handed. The texts are copies, so they stay valid after the exercise
  // has gone; calling answer acts as the user's choice.
  struct Question {
    AnswerCallback answer;
    std::vector<std::string> options;
    std::string prompt;
    int number = 0;
    int count = 0;
    std::string selected;
  };
  // What the survey page was handed; calling submitted acts as the user sending it in.
  struct Survey {
    Callback submitted;
    std::vector<std::string> statements;
    std::string prompt;
  };
  struct Copy {
    std::string source;
    NQ::Location::Type sourceLocation;
    std::string target;
    NQ::Location::Type targetLocation;
  };

  void ShowHeadUpText(const std::string& text, int durationMs, glm::vec2 offset, bool convertToUtf8) override {
    headUpTexts.push_back({text, durationMs, offset, convertToUtf8});
  }
  // Counts the call but leaves headUpTexts alone, so its last entry is the last text shown, even
  // if it has been cleared since.
  void ClearHeadUpText() override { ++headUpClears; }
  // The manager belongs to this object, so the pointer is good only as long as the services live.
  NQ::EventManager* GetEventManager() override { return &events; }
  bool IsMenuOpen() override { return menuOpen; }
  void SetIsMenuOpen(bool open) override { menuOpen = open; }
  // A toggle like a real button: pressing it with the menu closed opens the menu.
  void PressMenuButton() override {
    ++menuButtonPresses;
    menuOpen = !menuOpen;
  }
  void SetMenuButtonEnabled(bool enabled) override { menuButtonEnabled = enabled; }
  // The end of the vector is the front of the stack, and kNoMenu stands for an empty one.
  int GetFrontMenu() override { return menus.empty() ? kNoMenu : menus.back(); }
  void PushMenu(int id) override { menus.push_back(id); }
  // Counts every call, including one on an empty stack, where pop_back would be undefined. That
  // lets a test notice a pop too many.
  void PopMenu() override {
    ++pops;
    if (!menus.empty()) menus.pop_back();
  }
  // Leaves the menu stack alone: the exercise has to push the page itself, so tests can check
  // showing a question and opening its page separately.
  void ShowQuestion(AnswerCallback answer, const std::vector<std::string>& options, const std::string& prompt,
                    int number, int count, const std::string& selected) override {
    questions.push_back({std::move(answer), options, prompt, number, count, selected});
  }
  void ShowSurvey(Callback submitted, const std::vector<std::string>& statements, const std::string& prompt) override {
    surveys.push_back({std::move(submitted), statements, prompt});
  }
  // Three calls write to toolbar in different forms: "right 2 Tool" here, "right 2" from
  // SelectToolSlot and "right Tool" from ShowTool. The form tells a test which one was used.
  void ShowToolInSlot(bool right, size_t slot, const std::string& tool) override {
    toolbar.push_back(std::string(right ? "right " : "left ") + std::to_string(slot) + " " + tool);
  }
  // Fills in held even when it returns false, so a caller that ignores the result is caught using
  // tools it should not see.
  bool GetHeldTools(const Toolchain*, HeldTools& held) override {
    held = heldTools;
    return hasToolchain;
  }
  // Views are numbered 0 to 7; at() throws for any other number instead of reading outside the
  // array.
  bool IsViewVisible(int view) override { return views.at(view); }
  void SetViewVisible(int view, bool visible) override { views.at(view) = visible; }
  void SetForcePromptFocus(bool force) override { forcePromptFocus = force; }
  // Only the latest request is kept, while voiceShows counts them all. The prompt's view becomes
  // visible as part of showing it, so later visibility queries see it.
  void ShowVoicePrompt(const VoiceRequest& request) override {
    voice = request;
    ++voiceShows;
    views.at(kPromptView) = true;
  }
  std::string GetVoicePromptText() override { return voiceText; }
  void SetVoicePromptStatus(const std::string& text) override { voiceStatus = text; }
  // Only counts: the text, the status and the view's visibility stay as they were.
  void ResetVoicePrompt() override { ++voiceResets; }
  std::string GetVoiceRecordingPath() override { return "/audio/voicePrompt.wav"; }
  // The attempt is logged before the result is given, so copies also lists the ones that fail when
  // copiesSucceed is false.
  bool CopyFile(const std::string& source, NQ::Location::Type sourceLocation, const std::string& target,
                NQ::Location::Type targetLocation) override {
    copies.push_back({source, sourceLocation, target, targetLocation});
    return copiesSucceed;
  }
  // Puts the location's number into the path, so that the same file in two locations gives two
  // different strings: location 2 and "a.wav" give "/location2/a.wav".
  std::string GetAbsolutePath(const std::string& path, NQ::Location::Type location) override {
    return "/location" + std::to_string(static_cast<int>(location)) + "/" + path;
  }
  // The job is stored and not run. A test has to call it from afterTasks, and can check the state
  // before and after.
  void RunAfterTask(Callback job) override { afterTasks.push_back(std::move(job)); }
  bool IsLoggedIn() override { return loggedIn; }
  std::string GetAdminID() override { return adminId; }
  bool GetAutoBindSteamVR() override { return autoBind; }
  bool GetHasJoinedClass() override { return joinedClass; }
  std::string GetHardwareClassCode() override { return classCode; }
  std::string GetUserFolder() override { return userFolder; }
  void AddUploadTask(const std::string& source, const std::string& key) override { uploads.emplace_back(source, key); }
  // Creates the scene on first use and shares ownership of the object, which therefore lives at
  // least until the scene is cleared or the services go.
  void AddSceneObject(const std::string& scene, std::shared_ptr<InteractiveObject> object) override {
    scenes[scene].push_back(std::move(object));
  }
  // Removes the entry itself, so count() gives 0 afterwards. Clearing an unknown scene does
  // nothing.
  void ClearScene(const std::string& scene) override { scenes.erase(scene); }
  // Marks the text, so that a test sees where the wrapped form went.
  std::string WordWrap(const std::string& text, int width, const std::string& style) override {
    wraps.push_back(std::to_string(width) + " " + style);
    return "[" + text + "]";
  }
  // There is no picture, only a size that depends on the text: "Continue" has 8 characters and so
  // measures 80 by 20.
  Label MakeLabel(const std::string& text) override {
    labels.push_back(text);
    return {nullptr, glm::ivec2(static_cast<int>(text.size()) * 10, 20)};
  }
  glm::mat4 GetHeadMatrix() override { return headMatrix; }
  glm::vec3 GetHeadPosition() override { return headPosition; }
  void DrawSphere(const glm::mat4& transform, const glm::vec4& colour) override {
    spheres.emplace_back(transform, colour);
  }
  // The label is not kept, so tests tell billboards apart by their number, order and position.
  void DrawBillboard(const glm::vec3& position, const Label&, float vertexSize) override {
    billboards.push_back(position);
    billboardSizes.push_back(vertexSize);
  }
  std::string GetCurrentProjectName() override { return currentProject; }
  // An unavailable project returns false and is not logged. Opening one does not change
  // currentProject; a test that needs that sets it itself.
  bool OpenProjectOfCard(const std::string& projectName) override {
    if (unavailableProjects.count(projectName) != 0) return false;
    openedProjects.push_back(projectName);
    return true;
  }
  bool IsOculusActive() override { return oculus; }
  std::string GetControllerModelNumber(bool secondHand) override { return modelNumbers[secondHand ? 1 : 0]; }
  bool UsesVirtualDisplay() override { return virtualDisplay; }
  void SelectToolSlot(bool right, size_t slot) override {
    toolbar.push_back(std::string(right ? "right " : "left ") + std::to_string(slot));
  }
  void ShowTool(bool right, const std::string& tool) override {
    toolbar.push_back(std::string(right ? "right " : "left ") + tool);
  }
  void MarkExerciseCreatorMenusDirty() override { ++creatorMenusDirtied; }
  bool HasProject() override { return hasProject; }
  // Without a project the ratio is 1 whatever sizeRatio holds, just as ProjectToWorld then returns
  // its point unchanged.
  float GetProjectSizeRatio() override { return hasProject ? sizeRatio : 1.0f; }
  // World space is project space scaled by `worldScale`.
  glm::vec3 ProjectToWorld(const glm::vec3& point) override { return hasProject ? point * worldScale : point; }
  std::vector<std::string> GetAvailableLabels() override { return availableLabels; }
  std::vector<PlacedLabel> GetPlacedLabels() override { return placedLabels; }
  // Logs the call and also replaces the current labels, so the two getters above return what was
  // loaded.
  void LoadLabels(const std::vector<std::string>& texts, const std::vector<PlacedLabel>& placed) override {
    loadedLabels.emplace_back(texts, placed);
    availableLabels = texts;
    placedLabels = placed;
  }
  // Only counted; the available and placed labels stay as they are.
  void LoadLabelsFromDB() override { ++labelsFromDB; }
  bool HasMeshes() override { return hasMeshes; }
  bool HasIncomingMeshes() override { return incomingMeshes; }
  // With nothing selected, name is left untouched, so the caller keeps whatever it held before.
  bool GetSelectedMeshName(std::string& name) override {
    if (!meshSelected) return false;
    name = selectedMesh;
    return true;
  }
  // An empty name deselects. It is logged like any other, which is why tests expect "" in
  // selections.
  void SelectMesh(const std::string& name) override {
    selections.push_back(name);
    meshSelected = !name.empty();
    selectedMesh = name;
  }
  void DrawMarker(const glm::vec3& position, float size, const glm::ivec4& colour) override {
    markers.push_back({position, size, colour});
  }
  void DrawLeadLine(const glm::vec3& from, const glm::vec3& to) override { leadLines.emplace_back(from, to); }
  // Overwrites the caller's snapshot with defaults plus capturedImage, the name by which a test
  // recognises it later.
  void CaptureWorldState(NarrationIndexEntry& snapshot) override {
    ++captures;
    snapshot.state.ResetToDefaults();
    snapshot.fileOffset = 0;
    snapshot.state.SetSupplementalImageName(capturedImage);
  }
  // Only notes which snapshot was applied; the selection and labels do not change, so an exercise
  // has to reset those through their own calls.
  void ApplyWorldState(const NarrationIndexEntry& snapshot) override {
    appliedImages.push_back(snapshot.state.GetSupplementalImageName());
  }

  struct Marker {
    glm::vec3 position;
    float size;
    glm::ivec4 colour;
  };

  NQ::EventManager events;
  std::vector<HeadUpText> headUpTexts;
  int headUpClears = 0;
  bool menuOpen = false;
  bool menuButtonEnabled = true;
  int menuButtonPresses = 0;
  std::vector<int> menus;
  int pops = 0;
  std::vector<Question> questions;
  std::vector<Survey> surveys;
  std::vector<std::string> toolbar;
  bool hasToolchain = true;
  HeldTools heldTools;
  // The braces start all eight views as hidden.
  std::array<bool, 8> views{};
  // Starts as true, so a test that finds it false knows that the exercise switched it off.
  bool forcePromptFocus = true;
  VoiceRequest voice;
  int voiceShows = 0;
  int voiceResets = 0;
  std::string voiceText;
  std::string voiceStatus;
  std::vector<Copy> copies;
  bool copiesSucceed = true;
  std::vector<Callback> afterTasks;
  bool loggedIn = false;
  bool autoBind = false;
  bool joinedClass = false;
  std::string adminId;
  std::string classCode;
  std::string userFolder = "FOLDER";
  std::vector<std::pair<std::string, std::string>> uploads;
  std::map<std::string, std::vector<std::shared_ptr<InteractiveObject>>> scenes;
  std::vector<std::string> wraps;
  std::vector<std::string> labels;
  glm::mat4 headMatrix{1.0f};
  glm::vec3 headPosition{0.0f};
  // One entry per draw call, transform first and colour second, so the index follows the order of
  // drawing across frames.
  std::vector<std::pair<glm::mat4, glm::vec4>> spheres;
  std::vector<glm::vec3> billboards;
  std::vector<float> billboardSizes;
  std::string currentProject;
  std::vector<std::string> openedProjects;
  // Projects the library lacks: they never open.
  std::set<std::string> unavailableProjects;
  bool oculus = false;
  // Index 0 is the first hand's controller and index 1 the second's.
  std::array<std::string, 2> modelNumbers;
  bool virtualDisplay = true;
  int creatorMenusDirtied = 0;
  bool hasProject = false;
  float sizeRatio = 1.0f;
  float worldScale = 1.0f;
  std::vector<std::string> availableLabels;
  std::vector<PlacedLabel> placedLabels;
  std::vector<std::pair<std::vector<std::string>, std::vector<PlacedLabel>>> loadedLabels;
  int labelsFromDB = 0;
  bool hasMeshes = false;
  bool incomingMeshes = false;
  bool meshSelected = false;
  std::string selectedMesh;
  std::vector<std::string> selections;
  std::vector<Marker> markers;
  std::vector<std::pair<glm::vec3, glm::vec3>> leadLines;
  int captures = 0;
  // Snapshots are told apart by their supplemental image name.
  std::string capturedImage = "captured";
  std::vector<std::string> appliedImages;
};

// Every exercise of the test talks to `services_`.
class ExerciseTest : public testing::Test {
 protected:
  // gtest builds a new fixture for each test, so the registration is repeated within one process.
  ExerciseTest() { RegisterExerciseKinds(); }

  // Must stay declared before scope_: members are initialised in this order, and the lambda below
  // copies the pointer. In reverse, the scope is removed before the fixture gives up its services.
  std::shared_ptr<RecordingExerciseServices> services_ = std::make_shared<RecordingExerciseServices>();
  // The lambda ignores the Core it is given, so exercises initialised with nullptr reach the same
  // services. Its own copy of the pointer keeps them alive while the scope holds it.
  ExerciseServices::Scoped scope_{[services = services_](Core*) { return services; }};
};

}  // namespace exercise_test
