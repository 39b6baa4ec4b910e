/*
 * Forwards the narration services to the Core's subsystems, looked up afresh on each call so that
 * none of their pointers is held between calls. Where a subsystem is missing, commands do nothing
 * and queries give a neutral answer such as false, 0 or an empty list. Besides the Core pointer
 * the only state is a cache of learning modules, which running a module and listing its exercises
 * share. The cache is keyed by record address, so ForgetPresentationModules has to run before
 * those records are destroyed or replaced.
 */
#include "narration/corenarrationservices.h"

#include <map>

#include "aws/s3handler.h"
#include "capture/dronecamera.h"
#include "core.h"
#include "foundation/drawings/manager/drawingmanager.h"
#include "foundation/learningmodules/learningmodulestate.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "menustates/configmenustate.h"
#include "menustates/istate.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqtextengine/textengine.h"
#include "presentations/presentationmanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "scene/roommanager.h"
#include "toolchain/components/cameratool/cameraphotoupload.h"
#include "vrselector/vrselector.h"

namespace {

class CoreNarrationServiceForms : public NarrationServices {
 public:
  // The Core is borrowed and dereferenced without a null check: it must exist and outlive this
  // object.
  explicit CoreNarrationServiceForms(Core* core) : m_core(core) {}

  void ShowPrompt(const std::string& message, const std::string& title, const std::vector<std::string>& options,
                  const std::vector<PromptAction>& actions) override {
    MenuStateMachine* machine = Menus();
    // Without menus the prompt is dropped and none of its actions runs here, so a caller cannot
    // count on an answer.
    if (machine == nullptr) return;
    // The machine takes exactly three options, so short lists are padded with empty strings and
    // empty actions, and entries past the third are dropped: {"Yes", "No"} arrives as "Yes", "No"
    // and "".
    const auto text = [&options](size_t i) { return i < options.size() ? options[i] : std::string(); };
    const auto action = [&actions](size_t i) { return i < actions.size() ? actions[i] : PromptAction(); };
    machine->ShowPrompt(message, title, text(0), text(1), text(2), action(0), action(1), action(2), nullptr);
  }
  void SetIsMenuOpen(bool open, bool resetPosition) override {
    if (MenuStateMachine* machine = Menus()) machine->SetIsMenuOpen(open, resetPosition);
  }
  bool IsMenuOpen() const override { return Menus() != nullptr && Menus()->IsMenuOpen(); }
  void ReloadViewerPodium() override {
    if (MenuStateMachine* machine = Menus()) machine->ReloadViewerPodium();
  }
  void UpdateNarrationMenuState(uint16_t state) override {
    if (MenuStateMachine* machine = Menus()) machine->UpdateNarrationMenuState(state);
  }
  void UpdatePlaybackSpeed() override {
    if (MenuStateMachine* machine = Menus()) machine->UpdatePlaybackSpeed();
  }
  void SetTool(bool right, const std::string& name) override {
    if (MenuStateMachine* machine = Menus()) machine->SetTool(right, name);
  }
  int32_t GetFrontStateId() const override {
    const IState* front = Menus() != nullptr ? Menus()->GetFrontState() : nullptr;
    // The result is 0 both without a machine and with a machine that has no front state.
    return front != nullptr ? static_cast<int32_t>(front->GetID()) : 0;
  }

  void RefreshConfigMenu() override {
    IState* front = Menus() != nullptr ? Menus()->GetFrontState() : nullptr;
    // Only a config menu in front is refreshed; other states are left alone. The dynamic_cast
    // guards against a state that reports this ID without being a ConfigMenuState.
    if (front != nullptr && front->GetID() == IState::kConfigMenuState) {
      if (auto* config = dynamic_cast<ConfigMenuState*>(front)) config->RefreshGUI();
    }
  }

  bool IsRoomOn() const override { return m_core->GetRoom() != nullptr && m_core->GetRoom()->GetRoomVisibilityState(); }
  bool GetKeepTVAndFloor() const override {
    return m_core->GetRoom() != nullptr && m_core->GetRoom()->GetKeepTVandFloor();
  }
  uint8_t GetTableMode() const override { return m_core->GetRoom() != nullptr ? m_core->GetRoom()->GetTableMode() : 0; }
  uint8_t GetChairCount() const override {
    // The count is narrowed to one byte, so it has to stay within 0 to 255 to arrive unchanged.
    return m_core->GetRoom() != nullptr ? static_cast<uint8_t>(m_core->GetRoom()->GetChairCount()) : 0;
  }

  // Tells whether a drawing manager exists, not whether anything is drawn. GetCurrentUserDrawings
  // cannot show the difference, as it gives an empty list without a manager and may give one with
  // it.
  bool HasDrawings() const override { return Drawings() != nullptr; }
  StrokeList GetCurrentUserDrawings() const override {
    DrawingManager* drawings = Drawings();
    return drawings != nullptr ? drawings->GetCurrentUserDrawings() : StrokeList();
  }
  void SetCurrentUserDrawings(const StrokeList& strokes) override {
    if (DrawingManager* drawings = Drawings()) drawings->SetCurrentUserDrawings(strokes);
  }
  void ReceiveWorldStateDrawings() override {
    if (DrawingManager* drawings = Drawings()) drawings->ReceiveWorldStateDrawings();
  }
  // Both open projects: a narration shows and a recording shares the
  // attached project's annotations too.
  void InjectCurrentProjectDB() override {
    // The two projects are tested separately, so an attached project is injected even when the
    // main one yields no voxel project.
    if (VoxelProject* project = BaseProject::ToVoxelProject(m_core->GetProject())) project->InjectAnnotations();
    if (VoxelProject* attached = m_core->GetAttachedProject()) attached->InjectAnnotations();
  }
  void ClearMasks() override {
    VoxelProject* project = m_core->GetCurrentProject();
    if (project == nullptr) return;
    // GetDVR hands out a weak reference. Locking it keeps the renderer alive for the call and
    // skips the step once the renderer is gone.
    if (std::shared_ptr<DenseVoxelRenderer> renderer = project->GetDVR().lock()) renderer->CreateMaskVolume(false);
  }

  bool IsLearningModuleRunning() const override { return Modules() != nullptr && Modules()->IsRunning(); }
  void StopLearningModule() override {
    if (LearningModuleState* modules = Modules()) modules->Stop();
  }
  void RunPresentationLearningModule(const LearningModuleRecord& record) override {
    if (LearningModuleState* modules = Modules()) modules->RunPresentationLearningModule(PresentationModule(record));
  }
  void GoToNextExercise() override {
    if (LearningModuleState* modules = Modules()) modules->GoToNextExercise();
  }
  void GoToPreviousExercise(bool stopAtFirst) override {
    if (LearningModuleState* modules = Modules()) modules->GoToPreviousExercise(stopAtFirst);
  }
  std::vector<std::shared_ptr<IExercise>> GetModuleExercises(const LearningModuleRecord& record) const override {
    std::vector<std::shared_ptr<IExercise>> exercises;
    // The returned pointers share ownership with the cached module, so the exercises stay alive
    // for the caller even after ForgetPresentationModules empties the cache.
    for (const LearningModule::ExerciseInfo& entry : PresentationModule(record).GetExercises()) {
      exercises.push_back(entry.exercise);
    }
    return exercises;
  }
  // Ends the validity of each reference PresentationModule returned; the next request for a record
  // builds its module anew with a fresh lookup. Without this, a new record placed at an old
  // address would be given the old record's module.
  void ForgetPresentationModules() override { m_presentationModules.clear(); }

  // A saved narration goes to the same cloud folders as a photo.
  void UploadFile(const std::string& absoluteFile, const std::string& fileName) override {
    S3Handler* storage = m_core->GetS3Handler();
    if (storage == nullptr) return;
    // The account read from the Core helps decide the keys, and one task is queued per key for the
    // same local file. With no keys nothing is uploaded.
    for (const std::string& key : CameraPhotoUpload::Keys(fileName, CameraPhotoUpload::ReadAccount(*m_core)))
      storage->AddUploadTask(absoluteFile, key);
  }

  int32_t GetPresentationState() const override {
    return Presentations() != nullptr ? Presentations()->GetState() : 0;
  }
  void ClearPresentationState() override {
    if (PresentationManager* presentations = Presentations()) presentations->ClearState();
  }
  float GetPresentationElapsedSeconds() const override {
    return Presentations() != nullptr ? Presentations()->GetElapsedSeconds() : 0.0f;
  }
  std::string GetCurrentPresentationFilePath() const override {
    return Presentations() != nullptr ? Presentations()->GetCurrentPresentationFilePath().string() : std::string();
  }
  bool WillNarrationChangeProjects() const override {
    return Presentations() != nullptr && Presentations()->WillNarrationChangeProjects();
  }
  void UpdateCurrentPresentationNarration(const PresentationFile::Narration& narration) override {
    if (PresentationManager* presentations = Presentations()) presentations->UpdateCurrentNarration(narration);
  }

  void ShowText(const std::string& text, int durationMs) override {
    if (HUD* hud = m_core->GetHUD()) hud->ShowText(text, durationMs, true);
  }
  void ShowAvatarInMirror(int durationMs) override {
    if (HUD* hud = m_core->GetHUD()) hud->ShowAvatarInMirror(durationMs);
  }
  std::string WordWrap(const std::string& text, int maxWidth) const override {
    // Without fonts (no display) the text keeps its own lines.
    TextEngine& engine = TextEngine::GetInstance();
    return engine.IsInitialised() ? engine.GetWordWrappedString(text, maxWidth, 0) : text;
  }
  void ShowPlacedText(const std::string& text, int durationMs, glm::vec2 placement) override {
    if (HUD* hud = m_core->GetHUD()) hud->ShowText(text, durationMs, placement, true);
  }
  bool IsHeadsetActive() const override {
    // This relies on the enumerator order in VRSelector: a state whose value lies above
    // SelectDevice counts as an active headset, so reordering the enum changes the answer.
    return m_core->GetVRSelector() != nullptr && m_core->GetVRSelector()->GetCurrentState() > VRSelector::SelectDevice;
  }
  bool IsMessageShowing() const override { return m_core->GetHUD() != nullptr && m_core->GetHUD()->IsMessageShowing(); }
  void DrawFadeOverlay(float opacity) override {
    if (HUD* hud = m_core->GetHUD()) hud->DrawFade(opacity);
  }

  bool IsDroneEnabled() const override { return Drone() != nullptr && Drone()->GetIsDroneEnabled(); }
  // A missing drone reads as the origin, which cannot be told from a real position by its value;
  // IsDroneEnabled is false in that case.
  glm::vec3 GetDronePosition() const override { return Drone() != nullptr ? Drone()->GetDronePosition() : glm::vec3(0.0f); }
  glm::vec3 GetDroneFocusPoint() const override { return Drone() != nullptr ? Drone()->GetFocusPoint() : glm::vec3(0.0f); }
  void SetDronePosition(const glm::vec3& position) override {
    if (DroneCamera* drone = Drone()) drone->SetDronePosition(position);
  }
  void SetDroneEnabled(bool enabled) override {
    if (DroneCamera* drone = Drone()) drone->SetDroneEnabled(enabled);
  }

 private:
  MenuStateMachine* Menus() const { return m_core->GetMenuStateMachine(); }
  PresentationManager* Presentations() const { return m_core->GetPresentationManager(); }
  DroneCamera* Drone() const { return m_core->GetDroneCamera(); }
  // Null covers both no current project and a project without a manager, so callers need just one
  // test.
  DrawingManager* Drawings() const {
    VoxelProject* project = m_core->GetCurrentProject();
    return project != nullptr ? project->GetDrawingManager() : nullptr;
  }

  LearningModuleState* Modules() const { return m_core->GetLearningModuleState(); }
  // The module of a record of the presentation being played, made once, so
  // that its score report reads the exercises the student ran.
  const LearningModule& PresentationModule(const LearningModuleRecord& record) const {
    // The lookup is by address, not by name: two records of the same name get separate modules,
    // and a copy of a record gets a module of its own.
    const auto found = m_presentationModules.find(&record);
    if (found != m_presentationModules.end()) return found->second;
    // This module, with a name but nothing read from the record, is what remains if FromRecord
    // throws, because the assignment then does not take place.
    LearningModule module(record.name);
    try {
      module = LearningModule::FromRecord(record);
    } catch (const std::exception& error) {
      // The fallback is cached like a good module, so later calls stop at the lookup above and the
      // error is logged once per record until the cache is cleared.
      LOG_ERROR("The learning module %s of the presentation cannot run: %s", record.name.c_str(), error.what());
    }
    // Map entries do not move when others are inserted, so the returned reference stays valid
    // until the cache is cleared.
    return m_presentationModules.emplace(&record, std::move(module)).first->second;
  }

  Core* m_core;
  // Mutable because the const GetModuleExercises also fills the cache on a record's first use. The
  // keys do not own their records.
  mutable std::map<const LearningModuleRecord*, LearningModule> m_presentationModules;
};

}  // namespace

std::unique_ptr<NarrationServices> CoreNarrationServices(Core* core) {
  return std::make_unique<CoreNarrationServiceForms>(core);
}
