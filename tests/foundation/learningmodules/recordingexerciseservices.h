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
#include <string>
#include <utility>
#include <vector>

#include "foundation/learningmodules/exercisekinds.h"
#include "foundation/learningmodules/exerciseservices.h"
#include "interactiveobject/interactiveobject.h"
#include "nqframework/nqgui/nqeventmanager.h"

namespace exercise_test {

class RecordingExerciseServices : public ExerciseServices {
 public:
  struct HeadUpText {
    std::string text;
    int durationMs = 0;
    glm::vec2 offset{0.0f};
    bool convertToUtf8 = false;
  };
  struct Question {
    AnswerCallback answer;
    std::vector<std::string> options;
    std::string prompt;
    int number = 0;
    int count = 0;
    std::string selected;
  };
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
  void ClearHeadUpText() override { ++headUpClears; }
  NQ::EventManager* GetEventManager() override { return &events; }
  bool IsMenuOpen() override { return menuOpen; }
  void SetIsMenuOpen(bool open) override { menuOpen = open; }
  void PressMenuButton() override {
    ++menuButtonPresses;
    menuOpen = !menuOpen;
  }
  void SetMenuButtonEnabled(bool enabled) override { menuButtonEnabled = enabled; }
  int GetFrontMenu() override { return menus.empty() ? kNoMenu : menus.back(); }
  void PushMenu(int id) override { menus.push_back(id); }
  void PopMenu() override {
    ++pops;
    if (!menus.empty()) menus.pop_back();
  }
  void ShowQuestion(AnswerCallback answer, const std::vector<std::string>& options, const std::string& prompt,
                    int number, int count, const std::string& selected) override {
    questions.push_back({std::move(answer), options, prompt, number, count, selected});
  }
  void ShowSurvey(Callback submitted, const std::vector<std::string>& statements, const std::string& prompt) override {
    surveys.push_back({std::move(submitted), statements, prompt});
  }
  void ShowToolInSlot(bool right, size_t slot, const std::string& tool) override {
    toolbar.push_back(std::string(right ? "right " : "left ") + std::to_string(slot) + " " + tool);
  }
  bool GetHeldTools(const Toolchain*, HeldTools& held) override {
    held = heldTools;
    return hasToolchain;
  }
  bool IsViewVisible(int view) override { return views.at(view); }
  void SetViewVisible(int view, bool visible) override { views.at(view) = visible; }
  void SetForcePromptFocus(bool force) override { forcePromptFocus = force; }
  void ShowVoicePrompt(const VoiceRequest& request) override {
    voice = request;
    ++voiceShows;
    views.at(kPromptView) = true;
  }
  std::string GetVoicePromptText() override { return voiceText; }
  void SetVoicePromptStatus(const std::string& text) override { voiceStatus = text; }
  void ResetVoicePrompt() override { ++voiceResets; }
  std::string GetVoiceRecordingPath() override { return "/audio/voicePrompt.wav"; }
  void CopyFile(const std::string& source, NQ::Location::Type sourceLocation, const std::string& target,
                NQ::Location::Type targetLocation) override {
    copies.push_back({source, sourceLocation, target, targetLocation});
  }
  std::string GetAbsolutePath(const std::string& path, NQ::Location::Type location) override {
    return "/location" + std::to_string(static_cast<int>(location)) + "/" + path;
  }
  void RunAfterTask(Callback job) override { afterTasks.push_back(std::move(job)); }
  bool IsLoggedIn() override { return loggedIn; }
  std::string GetAdminID() override { return adminId; }
  bool GetAutoBindSteamVR() override { return autoBind; }
  bool GetHasJoinedClass() override { return joinedClass; }
  std::string GetHardwareClassCode() override { return classCode; }
  std::string GetUserFolder() override { return userFolder; }
  void AddUploadTask(const std::string& source, const std::string& key) override { uploads.emplace_back(source, key); }
  void AddSceneObject(const std::string& scene, std::shared_ptr<InteractiveObject> object) override {
    scenes[scene].push_back(std::move(object));
  }
  void ClearScene(const std::string& scene) override { scenes.erase(scene); }
  // Marks the text, so that a test sees where the wrapped form went.
  std::string WordWrap(const std::string& text, int width, const std::string& style) override {
    wraps.push_back(std::to_string(width) + " " + style);
    return "[" + text + "]";
  }
  Label MakeLabel(const std::string& text) override {
    labels.push_back(text);
    return {nullptr, glm::ivec2(static_cast<int>(text.size()) * 10, 20)};
  }
  glm::mat4 GetHeadMatrix() override { return headMatrix; }
  glm::vec3 GetHeadPosition() override { return headPosition; }
  void DrawSphere(const glm::mat4& transform, const glm::vec4& colour) override {
    spheres.emplace_back(transform, colour);
  }
  void DrawBillboard(const glm::vec3& position, const Label&) override { billboards.push_back(position); }
  std::string GetCurrentProjectName() override { return currentProject; }
  void OpenProjectOfCard(const std::string& projectName) override { openedProjects.push_back(projectName); }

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
  std::array<bool, 8> views{};
  bool forcePromptFocus = true;
  VoiceRequest voice;
  int voiceShows = 0;
  int voiceResets = 0;
  std::string voiceText;
  std::string voiceStatus;
  std::vector<Copy> copies;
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
  std::vector<std::pair<glm::mat4, glm::vec4>> spheres;
  std::vector<glm::vec3> billboards;
  std::string currentProject;
  std::vector<std::string> openedProjects;
};

// Every exercise of the test talks to `services_`.
class ExerciseTest : public testing::Test {
 protected:
  ExerciseTest() { RegisterExerciseKinds(); }

  std::shared_ptr<RecordingExerciseServices> services_ = std::make_shared<RecordingExerciseServices>();
  ExerciseServices::Scoped scope_{[services = services_](Core*) { return services; }};
};

}  // namespace exercise_test
