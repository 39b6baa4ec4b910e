/*
 * Carries out what exercises ask for by passing each request to the service responsible. Most
 * calls fetch that service from the Core, or from its current project, at the moment of the call
 * and keep no pointer to it, so a changed project is picked up by the next call. File paths, word
 * wrapping and deferred jobs go through static functions or singletons and work without a Core.
 * Some calls depend on earlier ones: a question or survey page must be at the front before it is
 * filled, and a label must be made before it is drawn.
 */
#include "foundation/learningmodules/coreexerciseservices.h"

#include <algorithm>
#include <cmath>

#include "aws/s3handler.h"
#include "cards/cardmanager.h"
#include "cloudxr/cloudxrconcierge.h"
#include "core.h"
#include "datalibraries/volumelibrary.h"
#include "foundation/labels/manager/labelmanager.h"
#include "foundation/learningmodules/learningmodulerecorderstate.h"
#include "foundation/learningmodules/worldstatesnapshot.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshset/surfacemesh.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/objectscene.h"
#include "menustates/menustatemachine.h"
#include "menustates/multiplechoicemenustate.h"
#include "menustates/surveymenustate.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqtextengine/textengine.h"
#include "nqframework/nqvr/vrbackend.h"
#include "online/authenticator/userauthenticator.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "scene/labeltexturefactory.h"
#include "scene/primativemeshrenderer.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/virtualdisplay.h"
#include "virtualdisplay/voiceprompt.h"
#include "vrselector/vrselector.h"

namespace {

// Labels are measured at this fixed resolution, whatever the text engine is set to at the time.
constexpr int kExerciseLabelDpi = 72;
constexpr float kLeadLineSize = 0.002f;
// Twice the size of the line, so the dot stands out at its end.
constexpr float kLeadEndSize = 0.004f;
const glm::ivec4 kLeadLineColour(14, 12, 12, 255);
const glm::ivec4 kLeadEndColour(255, 255, 255, 255);
// The normalising scale of a project whose bounds have no finite extent.
constexpr float kFallbackNormalizingScale = 0.01f;
// Floats on a scale of 0 to 255, not 0 to 1, so MakeLabel can cast the same value to integers for
// measuring.
const glm::vec4 kExerciseLabelText(255.0f, 255.0f, 255.0f, 255.0f);

// Calls the given getter on the Core, or answers null without one. Callers still test the result,
// because the getter itself may return null. T is named by the caller, since it cannot be deduced
// from the arguments.
template <class T, class Getter>
T* Service(Core* core, Getter getter) {
  return core != nullptr ? (core->*getter)() : nullptr;
}

// Converts one wide character to one char, which keeps plain ASCII text as it is.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace

void CoreExerciseServices::ShowHeadUpText(const std::string& text, int durationMs, glm::vec2 offset,
                                          bool convertToUtf8) {
  if (HUD* hud = Service<HUD>(m_core, &Core::GetHUD)) hud->ShowText(text, durationMs, offset, convertToUtf8);
}

void CoreExerciseServices::ClearHeadUpText() {
  if (HUD* hud = Service<HUD>(m_core, &Core::GetHUD)) hud->ShowText(std::string(), 0, true);
}

NQ::EventManager* CoreExerciseServices::GetEventManager() {
  return Service<NQ::EventManager>(m_core, &Core::GetEventManager);
}

bool CoreExerciseServices::IsMenuOpen() {
  MenuStateMachine* menus = Service<MenuStateMachine>(m_core, &Core::GetMenuStateMachine);
  return menus != nullptr && menus->IsMenuOpen();
}

void CoreExerciseServices::SetIsMenuOpen(bool open) {
  if (auto* menus = Service<MenuStateMachine>(m_core, &Core::GetMenuStateMachine)) menus->SetIsMenuOpen(open, false);
}

void CoreExerciseServices::PressMenuButton() {
  if (auto* menus = Service<MenuStateMachine>(m_core, &Core::GetMenuStateMachine)) menus->OnMenuButton();
}

void CoreExerciseServices::SetMenuButtonEnabled(bool enabled) {
  if (auto* menus = Service<MenuStateMachine>(m_core, &Core::GetMenuStateMachine)) {
    menus->SetMenuButtonEnabled(enabled);
  }
}

// A missing state machine and a machine with no front state both answer kNoMenu, so the caller has
// a single case to handle.
int CoreExerciseServices::GetFrontMenu() {
  MenuStateMachine* menus = Service<MenuStateMachine>(m_core, &Core::GetMenuStateMachine);
  IState* front = menus != nullptr ? menus->GetFrontState() : nullptr;
  return front != nullptr ? static_cast<int>(front->GetID()) : kNoMenu;
}

// Only the question and survey pages can be opened this way; another id changes nothing. The page
// opens without content, which ShowQuestion or ShowSurvey supplies afterwards.
void CoreExerciseServices::PushMenu(int id) {
  MenuStateMachine* menus = Service<MenuStateMachine>(m_core, &Core::GetMenuStateMachine);
  if (menus == nullptr) return;
  if (id == kQuestionMenu) {
    menus->PushState<MultipleChoiceMenuState>();
  } else if (id == kSurveyMenu) {
    menus->PushState<SurveyMenuState>();
  }
}

void CoreExerciseServices::PopMenu() {
  if (auto* menus = Service<MenuStateMachine>(m_core, &Core::GetMenuStateMachine)) menus->PopState();
}

void CoreExerciseServices::ShowQuestion(AnswerCallback answer, const std::vector<std::string>& options,
                                        const std::string& prompt, int number, int count,
                                        const std::string& selected) {
  MenuStateMachine* menus = Service<MenuStateMachine>(m_core, &Core::GetMenuStateMachine);
  // The page must already be the front state. If another menu is there, the cast gives null and
  // both the question and its callback are dropped.
  auto* page = menus != nullptr ? dynamic_cast<MultipleChoiceMenuState*>(menus->GetFrontState()) : nullptr;
  if (page == nullptr) return;
  // The callback is set before the options are shown, so an answer to the new question cannot
  // reach the previous question's callback.
  page->SetAnswerCallback(std::move(answer));
  page->ShowQuestion(options, prompt, number, count, selected);
}

void CoreExerciseServices::ShowSurvey(Callback submitted, const std::vector<std::string>& statements,
                                      const std::string& prompt) {
  MenuStateMachine* menus = Service<MenuStateMachine>(m_core, &Core::GetMenuStateMachine);
  // As with the question page, the survey is filled only while it is the front state; otherwise
  // the submit callback is never stored.
  auto* page = menus != nullptr ? dynamic_cast<SurveyMenuState*>(menus->GetFrontState()) : nullptr;
  if (page == nullptr) return;
  page->SetSubmitCallback(std::move(submitted));
  page->SetQuestions(statements, prompt);
}

void CoreExerciseServices::ShowToolInSlot(bool right, size_t slot, const std::string& tool) {
  MenuStateMachine* menus = Service<MenuStateMachine>(m_core, &Core::GetMenuStateMachine);
  if (menus == nullptr) return;
  // The slot is selected before the tool is set, so SetTool runs with the requested slot current.
  // Without a toolchain the slot step is skipped and the tool is still set.
  if (const std::shared_ptr<Toolchain>& toolchain = menus->GetToolchain()) {
    right ? toolchain->SetRightSlotIndex(slot) : toolchain->SetLeftSlotIndex(slot);
  }
  menus->SetTool(right, tool);
}

// Reads the toolchain passed in, not the one of the Core's menus. On null it answers false and
// leaves the caller's struct unchanged.
bool CoreExerciseServices::GetHeldTools(const Toolchain* toolchain, HeldTools& held) {
  if (toolchain == nullptr) return false;
  held.first = toolchain->GetToolName();
  held.second = toolchain->GetOtherHandToolName();
  return true;
}

bool CoreExerciseServices::IsViewVisible(int view) {
  VirtualDisplay* display = Service<VirtualDisplay>(m_core, &Core::GetVirtualDisplay);
  return display != nullptr && display->IsViewVisible(view);
}

void CoreExerciseServices::SetViewVisible(int view, bool visible) {
  if (auto* display = Service<VirtualDisplay>(m_core, &Core::GetVirtualDisplay)) display->SetViewVisible(view, visible);
}

void CoreExerciseServices::SetForcePromptFocus(bool force) {
  if (auto* display = Service<VirtualDisplay>(m_core, &Core::GetVirtualDisplay)) display->SetForcePromptFocus(force);
}

void CoreExerciseServices::ShowVoicePrompt(const VoiceRequest& request) {
  VoicePrompt* prompt = Service<VoicePrompt>(m_core, &Core::GetVoicePrompt);
  if (prompt == nullptr) return;
  // The prompt is one object shared by successive requests, so every text, callback and timeout is
  // replaced before Show. A value left out here would carry over from the request before.
  prompt->SetAcceptText(request.acceptLabel);
  prompt->SetDefaultText(request.declineLabel);
  prompt->SetPromptText(request.prompt);
  prompt->SetAcceptCallback(request.accept);
  prompt->SetDeclineCallback(request.decline);
  prompt->SetSilenceTimeout(request.silenceTimeout);
  prompt->Show();
}

std::string CoreExerciseServices::GetVoicePromptText() {
  VoicePrompt* prompt = Service<VoicePrompt>(m_core, &Core::GetVoicePrompt);
  return prompt != nullptr ? prompt->GetText() : std::string();
}

void CoreExerciseServices::SetVoicePromptStatus(const std::string& text) {
  if (auto* prompt = Service<VoicePrompt>(m_core, &Core::GetVoicePrompt)) prompt->SetStatusText(text);
}

void CoreExerciseServices::ResetVoicePrompt() {
  if (auto* prompt = Service<VoicePrompt>(m_core, &Core::GetVoicePrompt)) prompt->Reset();
}

// The path comes from a static function, so it is available even where the Core has no voice
// prompt.
std::string CoreExerciseServices::GetVoiceRecordingPath() { return Narrow(VoicePrompt::GetRecordingPath()); }

bool CoreExerciseServices::CopyFile(const std::string& source, NQ::Location::Type sourceLocation,
                                    const std::string& target, NQ::Location::Type targetLocation) {
  return NQ::FileSystem::Copy(source, sourceLocation, target, targetLocation);
}

std::string CoreExerciseServices::GetAbsolutePath(const std::string& path, NQ::Location::Type location) {
  return NQ::FileSystem::GetAbsolutePath(path, location).string();
}

void CoreExerciseServices::RunAfterTask(Callback job) {
  // The task itself does nothing; the job is attached as its completion and so runs once the task
  // manager has dealt with the task. The raw pointer is handed to AddTask and is neither kept nor
  // deleted here.
  auto* task = new TaskManager::Task([] {});
  task->SetCompletion(std::move(job));
  TaskManager::GetInstance().AddTask(task);
}

bool CoreExerciseServices::IsLoggedIn() {
  UserAuthenticator* account = Service<UserAuthenticator>(m_core, &Core::GetUserAuthenticator);
  return account != nullptr && account->IsLoggedIn();
}

std::string CoreExerciseServices::GetAdminID() {
  UserAuthenticator* account = Service<UserAuthenticator>(m_core, &Core::GetUserAuthenticator);
  return account != nullptr ? account->GetAdminID() : std::string();
}

void CoreExerciseServices::AddUploadTask(const std::string& source, const std::string& key) {
  if (auto* storage = Service<S3Handler>(m_core, &Core::GetS3Handler)) storage->AddUploadTask(source, key);
}

bool CoreExerciseServices::GetAutoBindSteamVR() {
  const VRSelector* selector = Service<VRSelector>(m_core, &Core::GetVRSelector);
  return selector != nullptr && selector->GetAutoBindSteamVR();
}

bool CoreExerciseServices::GetHasJoinedClass() {
  const CloudXRConcierge* classroom = Service<CloudXRConcierge>(m_core, &Core::GetCloudXRConcierge);
  return classroom != nullptr && classroom->GetHasJoinedClass();
}

std::string CoreExerciseServices::GetHardwareClassCode() {
  const CloudXRConcierge* classroom = Service<CloudXRConcierge>(m_core, &Core::GetCloudXRConcierge);
  return classroom != nullptr ? classroom->GetHardwareClassCode() : std::string();
}

std::string CoreExerciseServices::GetUserFolder() {
  const S3Handler* storage = Service<S3Handler>(m_core, &Core::GetS3Handler);
  // The folder is named by the storage handler's user ID, not by the account service that answers
  // GetAdminID.
  return storage != nullptr ? storage->GetUserID() : std::string();
}

void CoreExerciseServices::AddSceneObject(const std::string& scene, std::shared_ptr<InteractiveObject> object) {
  if (auto* objects = Service<ObjectScene>(m_core, &Core::GetObjectScene)) objects->AddObject(object, scene);
}

void CoreExerciseServices::ClearScene(const std::string& scene) {
  if (auto* objects = Service<ObjectScene>(m_core, &Core::GetObjectScene)) objects->ClearScene(scene);
}

std::string CoreExerciseServices::WordWrap(const std::string& text, int width, const std::string& style) {
  TextEngine& engine = TextEngine::GetInstance();
  // Fonts can be looked up only once the engine is initialised; until then the text comes back
  // unwrapped.
  if (!engine.IsInitialised()) return text;
  return engine.GetWordWrappedString(text, width, engine.GetFontIndex(style));
}

ExerciseServices::Label CoreExerciseServices::MakeLabel(const std::string& text) {
  LabelTextureFactory* factory = Service<LabelTextureFactory>(m_core, &Core::GetLabelTextureFactory);
  TextEngine& engine = TextEngine::GetInstance();
  // Both the factory and an initialised engine are needed. Otherwise a default label is returned;
  // DrawBillboard skips a label whose texture is null.
  if (factory == nullptr || !engine.IsInitialised()) return {};
  const int font = engine.GetFontIndex("Medium");
  // The resolution belongs to the shared text engine, so it is saved here and put back right after
  // measuring. Without that, text laid out elsewhere would change size after the first label.
  const glm::ivec2 previous = engine.GetDPI();
  engine.SetDPI(kExerciseLabelDpi, kExerciseLabelDpi);
  Label label;
  label.size = engine.MeasureString(text, glm::ivec4(kExerciseLabelText), font);
  engine.SetDPI(previous.x, previous.y);
  // The measured size goes to the factory as well as into the label, so the texture request and
  // the later billboard use the same dimensions.
  label.texture = factory->GetLabelTexture(text, kExerciseLabelText, glm::vec4(0.0f), font, label.size, true);
  return label;
}

glm::mat4 CoreExerciseServices::GetHeadMatrix() {
  const auto* world = Service<NQ::VRWorldTransform>(m_core, &Core::GetVRWorldTransform);
  // The identity stands in for a missing head pose, so callers can multiply by the result without
  // a test.
  return world != nullptr ? world->GetRotatedHeadPose() : glm::mat4(1.0f);
}

glm::vec3 CoreExerciseServices::GetHeadPosition() {
  const auto* world = Service<NQ::VRWorldTransform>(m_core, &Core::GetVRWorldTransform);
  return world != nullptr ? world->GetWorldHeadPosition() : glm::vec3(0.0f);
}

void CoreExerciseServices::DrawSphere(const glm::mat4& transform, const glm::vec4& colour) {
  if (auto* spheres = Service<PrimativeMeshRenderer>(m_core, &Core::GetInstancedMeshRenderer)) {
    spheres->AddSphere(transform, colour);
  }
}

void CoreExerciseServices::DrawBillboard(const glm::vec3& position, const Label& label, float vertexSize) {
  GeometryRenderer* renderer = Service<GeometryRenderer>(m_core, &Core::GetGeometryRenderer);
  // A label without a texture is left out before any vertex is added, so no stray vertex is left
  // for the next batch.
  if (renderer == nullptr || label.texture == nullptr) return;
  renderer->AddVertex(position, vertexSize, glm::ivec4(255));
  // Half the size is passed as the offset: a label of 200 by 50 gets 100 by 25. The vertex and
  // texture are both set before EndBillboards closes the batch.
  renderer->SetBillboardTexture(label.texture, label.size, label.size / 2);
  renderer->EndBillboards();
}

std::string CoreExerciseServices::GetCurrentProjectName() {
  const VoxelProject* project = m_core != nullptr ? m_core->GetCurrentProject() : nullptr;
  return project != nullptr ? project->GetProjectName() : std::string();
}

bool CoreExerciseServices::OpenProjectOfCard(const std::string& projectName) {
  const VolumeLibrary* library = Service<VolumeLibrary>(m_core, &Core::GetVolumeLibrary);
  CardManager* cards = Service<CardManager>(m_core, &Core::GetCardManager);
  // Nothing is restored unless the library knows the project, so an unknown name answers false and
  // leaves the present state alone.
  if (library == nullptr || cards == nullptr || !library->HasEntry(projectName)) return false;
  // The card is taken into a local and only its project name is replaced; its other fields go to
  // RestoreState as they were. The card manager's own record is not edited here.
  CardRecord card = cards->GetIsRestoringSharedCard().second;
  card.m_projectName = projectName;
  return cards->RestoreState(std::move(card), true, false);
}

bool CoreExerciseServices::IsOculusActive() {
  const VRSelector* selector = Service<VRSelector>(m_core, &Core::GetVRSelector);
  return selector != nullptr && selector->GetCurrentState() == VRSelector::Oculus;
}

std::string CoreExerciseServices::GetControllerModelNumber(bool secondHand) {
  const VRSelector* selector = Service<VRSelector>(m_core, &Core::GetVRSelector);
  // Holding the shared pointer in a local keeps the backend alive for the length of the query.
  const std::shared_ptr<NQ::VRBackend> backend = selector != nullptr ? selector->GetVR() : nullptr;
  return backend != nullptr ? backend->GetControllerModelNumber(secondHand) : std::string();
}

bool CoreExerciseServices::UsesVirtualDisplay() {
  const VRSelector* selector = Service<VRSelector>(m_core, &Core::GetVRSelector);
  return selector != nullptr && selector->ShouldUseVirtualDisplay();
}

// Changes the slot alone, whereas ShowToolInSlot also sets a tool. Without a toolchain nothing
// happens.
void CoreExerciseServices::SelectToolSlot(bool right, size_t slot) {
  MenuStateMachine* menus = Service<MenuStateMachine>(m_core, &Core::GetMenuStateMachine);
  const std::shared_ptr<Toolchain> toolchain = menus != nullptr ? menus->GetToolchain() : nullptr;
  if (toolchain == nullptr) return;
  right ? toolchain->SetRightSlotIndex(slot) : toolchain->SetLeftSlotIndex(slot);
}

void CoreExerciseServices::ShowTool(bool right, const std::string& tool) {
  if (auto* menus = Service<MenuStateMachine>(m_core, &Core::GetMenuStateMachine)) menus->SetTool(right, tool);
}

// The exercise-creator tool's menus hang off the learning-module recorder
// state.
void CoreExerciseServices::MarkExerciseCreatorMenusDirty() {
  if (auto* recorder = Service<LearningModuleRecorderState>(m_core, &Core::GetLearningModuleRecorderState)) {
    recorder->SetAreMenusDirty({true, true});
  }
}

bool CoreExerciseServices::HasProject() { return m_core != nullptr && m_core->GetCurrentProject() != nullptr; }

// Compares the project's scale with the scale at which its longest side would measure 1. For a box
// of 200 by 100 by 50 that scale is 1 / 200 = 0.005, so a scale of 0.0025 gives 0.5. A scale of
// 0.01 would give 2 and is capped at 1.
float CoreExerciseServices::GetProjectSizeRatio() {
  const VoxelProject* project = m_core != nullptr ? m_core->GetCurrentProject() : nullptr;
  const ITransformation* transformation = project != nullptr ? project->GetTransformation() : nullptr;
  if (transformation == nullptr) return 1.0f;
  const BoundingBox box = transformation->GetBoundingBox();
  const glm::vec3 extent = box.maximum - box.minimum;
  const float normalizing = 1.0f / std::max({extent.x, extent.y, extent.z});
  // A box of zero size gives an infinite quotient and an infinite box gives 0; both fail this
  // test, as do NaN and a negative extent. The fallback then keeps the division below well
  // defined.
  const float n = std::isfinite(normalizing) && normalizing > 0.0f ? normalizing : kFallbackNormalizingScale;
  return std::min(1.0f, transformation->GetScale() / n);
}

glm::vec3 CoreExerciseServices::ProjectToWorld(const glm::vec3& point) {
  const VoxelProject* project = m_core != nullptr ? m_core->GetCurrentProject() : nullptr;
  const ITransformation* transformation = project != nullptr ? project->GetTransformation() : nullptr;
  // Without a project the point is returned unchanged, as though local and world space were the
  // same.
  return transformation != nullptr ? transformation->LocalToWorld(point) : point;
}

// The manager belongs to the current project, so it is looked up for every call. A stored pointer
// could outlive a change of project.
LabelManager* CoreExerciseServices::Labels() const {
  const VoxelProject* project = m_core != nullptr ? m_core->GetCurrentProject() : nullptr;
  return project != nullptr ? project->GetLabelManager() : nullptr;
}

MeshManager* CoreExerciseServices::Meshes() const {
  const VoxelProject* project = m_core != nullptr ? m_core->GetCurrentProject() : nullptr;
  return project != nullptr ? project->GetMeshManager() : nullptr;
}

std::vector<std::string> CoreExerciseServices::GetAvailableLabels() {
  const LabelManager* labels = Labels();
  return labels != nullptr ? labels->GetAvailableLabels() : std::vector<std::string>();
}

std::vector<ExerciseServices::PlacedLabel> CoreExerciseServices::GetPlacedLabels() {
  const LabelManager* labels = Labels();
  return labels != nullptr ? labels->GetPlacedLabels() : std::vector<PlacedLabel>();
}

void CoreExerciseServices::LoadLabels(const std::vector<std::string>& texts, const std::vector<PlacedLabel>& placed) {
  // Without a project the labels are dropped, not held back for the next one to open.
  if (LabelManager* labels = Labels()) labels->LoadLabels(texts, placed);
}

void CoreExerciseServices::LoadLabelsFromDB() {
  if (LabelManager* labels = Labels()) labels->LoadLabelsFromDB();
}

bool CoreExerciseServices::HasMeshes() {
  const VoxelProject* project = m_core != nullptr ? m_core->GetCurrentProject() : nullptr;
  const std::shared_ptr<MeshSet> meshes = project != nullptr ? project->GetMeshSetPtr() : nullptr;
  return meshes != nullptr && meshes->HasMeshes();
}

bool CoreExerciseServices::HasIncomingMeshes() {
  const VoxelProject* project = m_core != nullptr ? m_core->GetCurrentProject() : nullptr;
  const std::shared_ptr<MeshSet> meshes = project != nullptr ? project->GetMeshSetPtr() : nullptr;
  // Looks at the names still pending, so it can tell a caller that meshes are on their way, a
  // question separate from HasMeshes.
  return meshes != nullptr && !meshes->GetPendingMeshNames().empty();
}

bool CoreExerciseServices::GetSelectedMeshName(std::string& name) {
  const MeshManager* meshes = Meshes();
  const std::shared_ptr<SurfaceMesh> selected = meshes != nullptr ? meshes->GetSelectedMesh() : nullptr;
  // With nothing selected the caller's string is left as it was, so the return value has to be
  // checked before the name is used.
  if (selected == nullptr) return false;
  name = selected->GetName();
  return true;
}

void CoreExerciseServices::SelectMesh(const std::string& name) {
  // The project is fetched here and not through Meshes(), because its mesh set is needed too.
  const VoxelProject* project = m_core != nullptr ? m_core->GetCurrentProject() : nullptr;
  MeshManager* meshes = project != nullptr ? project->GetMeshManager() : nullptr;
  if (meshes == nullptr) return;
  const std::shared_ptr<MeshSet> set = project->GetMeshSetPtr();
  // An empty name or a missing set passes null to SelectMesh without a search. A name is resolved
  // only within the current project's set.
  meshes->SelectMesh(set != nullptr && !name.empty() ? set->FindMeshByName(name) : nullptr);
}

void CoreExerciseServices::DrawMarker(const glm::vec3& position, float size, const glm::ivec4& colour) {
  if (auto* renderer = Service<GeometryRenderer>(m_core, &Core::GetGeometryRenderer)) {
    // The vertex is added first and EndSpheres then closes it as a sphere; the End call chosen
    // decides the shape, not AddVertex.
    renderer->AddVertex(position, size, colour);
    renderer->EndSpheres();
  }
}

void CoreExerciseServices::DrawLeadLine(const glm::vec3& from, const glm::vec3& to) {
  GeometryRenderer* renderer = Service<GeometryRenderer>(m_core, &Core::GetGeometryRenderer);
  if (renderer == nullptr) return;
  // The line needs both of its vertices before EndLines.
  renderer->AddVertex(from, kLeadLineSize, kLeadLineColour);
  renderer->AddVertex(to, kLeadLineSize, kLeadLineColour);
  renderer->EndLines();
  // The end point is added a second time because EndLines has closed the first batch. The dot
  // needs its own size and colour, and following the line it is submitted after it.
  renderer->AddVertex(to, kLeadEndSize, kLeadEndColour);
  renderer->EndPoints();
}

void CoreExerciseServices::CaptureWorldState(NarrationIndexEntry& snapshot) {
  // The snapshot code takes the Core by reference, so the null test must come before the
  // dereference. Without a Core the entry keeps its contents.
  if (m_core != nullptr) WorldStateSnapshot::Capture(*m_core, snapshot);
}

void CoreExerciseServices::ApplyWorldState(const NarrationIndexEntry& snapshot) {
  if (m_core != nullptr) WorldStateSnapshot::Apply(*m_core, snapshot);
}
