#pragma once
// ExerciseServices: everything of the application that the exercise kinds
// touch, in the kinds' own terms: the head-up text, the GUI actions, the
// menu stack with the question and survey pages, the in-VR display's
// views, the voice prompt, files, the signed-in account and its cloud
// uploads, the object scene and the drawing of floating buttons.
//
// The engine's implementation (CoreExerciseServices) reaches them through
// a Core; a Core without a service, or no Core, makes the call do nothing
// and the query answer its idle value. For (Core*) hands the kinds the
// implementation to use: the engine's unless a test put its own in place.
//
// Thread: render thread, except AddUploadTask (any thread).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "nqframework/nqfilesystem/nqlocation.h"
#include "nqframework/nqrecords/staterecordtypes.h"

struct NarrationIndexEntry;

class Core;
class InteractiveObject;
class Toolchain;
namespace NQ {
class EventManager;
class Texture;
}  // namespace NQ

class ExerciseServices {
 public:
  using Factory = std::function<std::shared_ptr<ExerciseServices>(Core*)>;
  using AnswerCallback = std::function<void(const std::string&)>;
  using Callback = std::function<void()>;

  // The in-VR display's menu views that the menu exercises take over, and
  // the prompt view.
  static constexpr int kMenuViewCount = 6;
  static constexpr int kPromptView = 7;
  // Menu type ids of the question and survey pages.
  static constexpr int kQuestionMenu = 10;
  static constexpr int kSurveyMenu = 11;
  static constexpr int kNoMenu = -1;

  struct Label {
    std::shared_ptr<NQ::Texture> texture;
    glm::ivec2 size{0};
  };
  struct VoiceRequest {
    std::string prompt;
    std::string acceptLabel;
    std::string declineLabel;
    Callback accept;
    Callback decline;
    float silenceTimeout = 0.0f;
  };

  struct HeldTools {
    std::string first;   // the first hand's (the primary controller's)
    std::string second;  // the other hand's
  };

  virtual ~ExerciseServices() = default;

  // The implementation for `core`: the one a test installed, else the
  // engine's.
  static std::shared_ptr<ExerciseServices> For(Core* core);
  // Puts `factory` in place for the scope's lifetime (the engine's after).
  class Scoped {
   public:
    explicit Scoped(Factory factory);
    ~Scoped();
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

   private:
    Factory m_previous;
  };

  // Head-up display.
  virtual void ShowHeadUpText(const std::string& text, int durationMs, glm::vec2 offset, bool convertToUtf8) = 0;
  virtual void ClearHeadUpText() = 0;

  // The GUI actions' event manager; null without one.
  virtual NQ::EventManager* GetEventManager() = 0;

  // The menu stack and the menu button.
  virtual bool IsMenuOpen() = 0;
  // Without bringing the display back in front of the viewer.
  virtual void SetIsMenuOpen(bool open) = 0;
  virtual void PressMenuButton() = 0;
  virtual void SetMenuButtonEnabled(bool enabled) = 0;
  // The front state's type id; kNoMenu on an empty stack.
  virtual int GetFrontMenu() = 0;
  // Pushes the question (kQuestionMenu) or survey (kSurveyMenu) page.
  virtual void PushMenu(int id) = 0;
  virtual void PopMenu() = 0;
  // The front question page asks `prompt` (question `number` of `count`)
  // with `selected` picked; `answer` gets the submitted option's text.
  virtual void ShowQuestion(AnswerCallback answer, const std::vector<std::string>& options, const std::string& prompt,
                            int number, int count, const std::string& selected) = 0;
  // The front survey page shows `prompt` and one row per statement;
  // `submitted` runs after its answers were sent.
  virtual void ShowSurvey(Callback submitted, const std::vector<std::string>& statements,
                          const std::string& prompt) = 0;
  // Makes `slot` the hand's current tool slot and shows `tool` on its bar.
  virtual void ShowToolInSlot(bool right, size_t slot, const std::string& tool) = 0;
  // The names of the tools the hands of `toolchain` hold (empty for a
  // hand without one); false without a toolchain.
  virtual bool GetHeldTools(const Toolchain* toolchain, HeldTools& held) = 0;

  // The in-VR display.
  virtual bool IsViewVisible(int view) = 0;
  virtual void SetViewVisible(int view, bool visible) = 0;
  virtual void SetForcePromptFocus(bool force) = 0;

  // The voice prompt.
  virtual void ShowVoicePrompt(const VoiceRequest& request) = 0;
  virtual std::string GetVoicePromptText() = 0;
  virtual void SetVoicePromptStatus(const std::string& text) = 0;
  virtual void ResetVoicePrompt() = 0;
  // The dictation recording: an absolute path in the user-only audio folder.
  virtual std::string GetVoiceRecordingPath() = 0;

  // Files and render-thread jobs.
  // False when the target does not hold the whole copy.
  virtual bool CopyFile(const std::string& source, NQ::Location::Type sourceLocation, const std::string& target,
                        NQ::Location::Type targetLocation) = 0;
  virtual std::string GetAbsolutePath(const std::string& path, NQ::Location::Type location) = 0;
  // `job` runs on the render thread after a task worker's turn.
  virtual void RunAfterTask(Callback job) = 0;

  // The account, the class and cloud storage.
  virtual bool IsLoggedIn() = 0;
  virtual std::string GetAdminID() = 0;
  virtual bool GetAutoBindSteamVR() = 0;
  virtual bool GetHasJoinedClass() = 0;
  virtual std::string GetHardwareClassCode() = 0;
  virtual std::string GetUserFolder() = 0;
  virtual void AddUploadTask(const std::string& source, const std::string& key) = 0;

  // The object scene and what the floating buttons draw with.
  virtual void AddSceneObject(const std::string& scene, std::shared_ptr<InteractiveObject> object) = 0;
  virtual void ClearScene(const std::string& scene) = 0;
  // Line breaks inserted so that no line of `style` is wider than `width`
  // pixels; the text unchanged without fonts.
  virtual std::string WordWrap(const std::string& text, int width, const std::string& style) = 0;
  // White text in the "Medium" style at 72 dots per inch.
  virtual Label MakeLabel(const std::string& text) = 0;
  // The head's pose in world space (its first three columns the axes).
  virtual glm::mat4 GetHeadMatrix() = 0;
  virtual glm::vec3 GetHeadPosition() = 0;
  virtual void DrawSphere(const glm::mat4& transform, const glm::vec4& colour) = 0;
  // One opaque white billboard of `label` (its texture parameter half
  // its size) with vertices of `vertexSize`.
  virtual void DrawBillboard(const glm::vec3& position, const Label& label, float vertexSize) = 0;

  // The name of the current project; empty without one.
  virtual std::string GetCurrentProjectName() = 0;
  // Restores the card in hand with its project name replaced (which opens
  // that project). False, opening nothing, when the project library has no
  // project of that name (it was removed, or renamed since).
  virtual bool OpenProjectOfCard(const std::string& projectName) = 0;

  // The VR back end: whether the Oculus one runs, the model number the
  // back end reports for a hand's controller (empty where it reports
  // none) and whether menus go to the in-VR display.
  virtual bool IsOculusActive() = 0;
  virtual std::string GetControllerModelNumber(bool secondHand) = 0;
  virtual bool UsesVirtualDisplay() = 0;
  // Makes `slot` the hand's current tool slot, its bar unchanged.
  virtual void SelectToolSlot(bool right, size_t slot) = 0;
  // Shows `tool` on the hand's bar, its slot unchanged.
  virtual void ShowTool(bool right, const std::string& tool) = 0;
  // Both hands' exercise-creator menus rebuild.
  virtual void MarkExerciseCreatorMenusDirty() = 0;

  // The current project as the scene exercises see it.
  virtual bool HasProject() = 0;
  // The project's scale over its normalising scale, at most 1; 1 without
  // a project.
  virtual float GetProjectSizeRatio() = 0;
  // A project point in world space; unchanged without a project.
  virtual glm::vec3 ProjectToWorld(const glm::vec3& point) = 0;

  // The project's label manager; empty lists and nothing done without one.
  using PlacedLabel = StateRecords::PlacedLeaderLabelInfo;
  virtual std::vector<std::string> GetAvailableLabels() = 0;
  virtual std::vector<PlacedLabel> GetPlacedLabels() = 0;
  virtual void LoadLabels(const std::vector<std::string>& texts, const std::vector<PlacedLabel>& placed) = 0;
  // Gives the project its own labels back.
  virtual void LoadLabelsFromDB() = 0;

  // The project's surfaces: any in its mesh set (or still expected), any
  // still on their way in, the selected one's name (false with none) and
  // the selection by name (none for an empty or unknown name).
  virtual bool HasMeshes() = 0;
  virtual bool HasIncomingMeshes() = 0;
  virtual bool GetSelectedMeshName(std::string& name) = 0;
  virtual void SelectMesh(const std::string& name) = 0;

  // Scene marks in world space, colours 0 to 255: a sphere of `size`, and
  // a lead line with a point at its end.
  virtual void DrawMarker(const glm::vec3& position, float size, const glm::ivec4& colour) = 0;
  virtual void DrawLeadLine(const glm::vec3& from, const glm::vec3& to) = 0;

  // The shared world state of the current project's scene and the user's
  // drawings, captured (offset 0) and put back.
  virtual void CaptureWorldState(NarrationIndexEntry& snapshot) = 0;
  virtual void ApplyWorldState(const NarrationIndexEntry& snapshot) = 0;
};
