/*
 * Declares the Core-backed implementation of the services that exercises call through an
 * interface. An exercise sees only ExerciseServices, while this class holds a single Core pointer
 * and finds the rest from it on demand. Since no other state is kept here, what one call leaves
 * for the next lives in the Core's services or in shared singletons.
 */
#pragma once
// CoreExerciseServices: ExerciseServices over a Core's own services. Each
// operation does nothing (a query answers false, empty, kNoMenu or the
// identity) where the Core, or the service it needs, is absent.
//
// The classroom answers come from the Core's dashboard client (joined
// class, hardware class code), the automatic SteamVR binding from its VR
// selector, and the user folder and uploads go through its S3 handler.
//
// Thread: render thread (AddUploadTask from any).
#include "foundation/learningmodules/exerciseservices.h"

// Declarations are enough, as this header only names pointers to these classes; the full headers
// are needed in the source file alone.
class LabelManager;
class MeshManager;

class CoreExerciseServices final : public ExerciseServices {
 public:
  // The Core may be null and is not owned, so whoever creates this object must keep a given Core
  // alive for as long as it is used.
  explicit CoreExerciseServices(Core* core) : m_core(core) {}

  void ShowHeadUpText(const std::string& text, int durationMs, glm::vec2 offset, bool convertToUtf8) override;
  void ClearHeadUpText() override;
  NQ::EventManager* GetEventManager() override;
  bool IsMenuOpen() override;
  void SetIsMenuOpen(bool open) override;
  void PressMenuButton() override;
  void SetMenuButtonEnabled(bool enabled) override;
  int GetFrontMenu() override;
  void PushMenu(int id) override;
  void PopMenu() override;
  // The callback is taken by value and moved on to the page, so the caller need not keep its own
  // copy.
  void ShowQuestion(AnswerCallback answer, const std::vector<std::string>& options, const std::string& prompt,
                    int number, int count, const std::string& selected) override;
  void ShowSurvey(Callback submitted, const std::vector<std::string>& statements, const std::string& prompt) override;
  void ShowToolInSlot(bool right, size_t slot, const std::string& tool) override;
  // The result says whether the struct was filled.
  bool GetHeldTools(const Toolchain* toolchain, HeldTools& held) override;
  bool IsViewVisible(int view) override;
  void SetViewVisible(int view, bool visible) override;
  void SetForcePromptFocus(bool force) override;
  void ShowVoicePrompt(const VoiceRequest& request) override;
  std::string GetVoicePromptText() override;
  void SetVoicePromptStatus(const std::string& text) override;
  void ResetVoicePrompt() override;
  std::string GetVoiceRecordingPath() override;
  bool CopyFile(const std::string& source, NQ::Location::Type sourceLocation, const std::string& target,
                NQ::Location::Type targetLocation) override;
  std::string GetAbsolutePath(const std::string& path, NQ::Location::Type location) override;
  // The job is deferred through the task manager and not called directly, so anything it captures
  // must still be valid after this call returns.
  void RunAfterTask(Callback job) override;
  bool IsLoggedIn() override;
  std::string GetAdminID() override;
  bool GetAutoBindSteamVR() override;
  bool GetHasJoinedClass() override;
  std::string GetHardwareClassCode() override;
  std::string GetUserFolder() override;
  void AddUploadTask(const std::string& source, const std::string& key) override;
  void AddSceneObject(const std::string& scene, std::shared_ptr<InteractiveObject> object) override;
  void ClearScene(const std::string& scene) override;
  std::string WordWrap(const std::string& text, int width, const std::string& style) override;
  // The caller keeps the returned label and can pass it to DrawBillboard repeatedly, which avoids
  // measuring the text again for each draw.
  Label MakeLabel(const std::string& text) override;
  glm::mat4 GetHeadMatrix() override;
  glm::vec3 GetHeadPosition() override;
  void DrawSphere(const glm::mat4& transform, const glm::vec4& colour) override;
  void DrawBillboard(const glm::vec3& position, const Label& label, float vertexSize) override;
  std::string GetCurrentProjectName() override;
  bool OpenProjectOfCard(const std::string& projectName) override;
  bool IsOculusActive() override;
  std::string GetControllerModelNumber(bool secondHand) override;
  bool UsesVirtualDisplay() override;
  void SelectToolSlot(bool right, size_t slot) override;
  void ShowTool(bool right, const std::string& tool) override;
  void MarkExerciseCreatorMenusDirty() override;
  bool HasProject() override;
  // At most 1, and exactly 1 where there is no project, so a caller can use it directly as a
  // shrinking factor.
  float GetProjectSizeRatio() override;
  glm::vec3 ProjectToWorld(const glm::vec3& point) override;
  std::vector<std::string> GetAvailableLabels() override;
  std::vector<PlacedLabel> GetPlacedLabels() override;
  void LoadLabels(const std::vector<std::string>& texts, const std::vector<PlacedLabel>& placed) override;
  void LoadLabelsFromDB() override;
  bool HasMeshes() override;
  bool HasIncomingMeshes() override;
  // The name is written only when the answer is true.
  bool GetSelectedMeshName(std::string& name) override;
  void SelectMesh(const std::string& name) override;
  void DrawMarker(const glm::vec3& position, float size, const glm::ivec4& colour) override;
  void DrawLeadLine(const glm::vec3& from, const glm::vec3& to) override;
  void CaptureWorldState(NarrationIndexEntry& snapshot) override;
  void ApplyWorldState(const NarrationIndexEntry& snapshot) override;

 private:
  // Null without a Core or a current project, so each use tests the result first. The same holds
  // for Meshes().
  LabelManager* Labels() const;
  MeshManager* Meshes() const;
  // Set once by the constructor and never reassigned; there is no destructor here that would
  // release it.
  Core* m_core;
};
