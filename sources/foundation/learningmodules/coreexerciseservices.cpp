#include "foundation/learningmodules/coreexerciseservices.h"

#include "cards/cardmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/objectscene.h"
#include "menustates/menustatemachine.h"
#include "menustates/multiplechoicemenustate.h"
#include "menustates/surveymenustate.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqtextengine/textengine.h"
#include "online/authenticator/userauthenticator.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "scene/labeltexturefactory.h"
#include "scene/primativemeshrenderer.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/virtualdisplay.h"
#include "virtualdisplay/voiceprompt.h"

namespace {

constexpr int kExerciseLabelDpi = 72;
constexpr float kExerciseLabelVertexSize = 0.0005f;
const glm::vec4 kExerciseLabelText(255.0f, 255.0f, 255.0f, 255.0f);

template <class T, class Getter>
T* Service(Core* core, Getter getter) {
  return core != nullptr ? (core->*getter)() : nullptr;
}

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

int CoreExerciseServices::GetFrontMenu() {
  MenuStateMachine* menus = Service<MenuStateMachine>(m_core, &Core::GetMenuStateMachine);
  IState* front = menus != nullptr ? menus->GetFrontState() : nullptr;
  return front != nullptr ? static_cast<int>(front->GetID()) : kNoMenu;
}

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
  auto* page = menus != nullptr ? dynamic_cast<MultipleChoiceMenuState*>(menus->GetFrontState()) : nullptr;
  if (page == nullptr) return;
  page->SetAnswerCallback(std::move(answer));
  page->ShowQuestion(options, prompt, number, count, selected);
}

void CoreExerciseServices::ShowSurvey(Callback submitted, const std::vector<std::string>& statements,
                                      const std::string& prompt) {
  MenuStateMachine* menus = Service<MenuStateMachine>(m_core, &Core::GetMenuStateMachine);
  auto* page = menus != nullptr ? dynamic_cast<SurveyMenuState*>(menus->GetFrontState()) : nullptr;
  if (page == nullptr) return;
  page->SetSubmitCallback(std::move(submitted));
  page->SetQuestions(statements, prompt);
}

void CoreExerciseServices::ShowToolInSlot(bool right, size_t slot, const std::string& tool) {
  MenuStateMachine* menus = Service<MenuStateMachine>(m_core, &Core::GetMenuStateMachine);
  if (menus == nullptr) return;
  if (const std::shared_ptr<Toolchain>& toolchain = menus->GetToolchain()) {
    right ? toolchain->SetRightSlotIndex(slot) : toolchain->SetLeftSlotIndex(slot);
  }
  menus->SetTool(right, tool);
}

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

std::string CoreExerciseServices::GetVoiceRecordingPath() { return Narrow(VoicePrompt::GetRecordingPath()); }

void CoreExerciseServices::CopyFile(const std::string& source, NQ::Location::Type sourceLocation,
                                    const std::string& target, NQ::Location::Type targetLocation) {
  NQ::FileSystem::Copy(source, sourceLocation, target, targetLocation);
}

std::string CoreExerciseServices::GetAbsolutePath(const std::string& path, NQ::Location::Type location) {
  return NQ::FileSystem::GetAbsolutePath(path, location).string();
}

void CoreExerciseServices::RunAfterTask(Callback job) {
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
  LOG_WARNING("No cloud storage in this engine: %s is not uploaded as %s", source.c_str(), key.c_str());
}

void CoreExerciseServices::AddSceneObject(const std::string& scene, std::shared_ptr<InteractiveObject> object) {
  if (auto* objects = Service<ObjectScene>(m_core, &Core::GetObjectScene)) objects->AddObject(object, scene);
}

void CoreExerciseServices::ClearScene(const std::string& scene) {
  if (auto* objects = Service<ObjectScene>(m_core, &Core::GetObjectScene)) objects->ClearScene(scene);
}

std::string CoreExerciseServices::WordWrap(const std::string& text, int width, const std::string& style) {
  TextEngine& engine = TextEngine::GetInstance();
  if (!engine.IsInitialised()) return text;
  return engine.GetWordWrappedString(text, width, engine.GetFontIndex(style));
}

ExerciseServices::Label CoreExerciseServices::MakeLabel(const std::string& text) {
  LabelTextureFactory* factory = Service<LabelTextureFactory>(m_core, &Core::GetLabelTextureFactory);
  TextEngine& engine = TextEngine::GetInstance();
  if (factory == nullptr || !engine.IsInitialised()) return {};
  const int font = engine.GetFontIndex("Medium");
  const glm::ivec2 previous = engine.GetDPI();
  engine.SetDPI(kExerciseLabelDpi, kExerciseLabelDpi);
  Label label;
  label.size = engine.MeasureString(text, glm::ivec4(kExerciseLabelText), font);
  engine.SetDPI(previous.x, previous.y);
  label.texture = factory->GetLabelTexture(text, kExerciseLabelText, glm::vec4(0.0f), font, label.size, true);
  return label;
}

glm::mat4 CoreExerciseServices::GetHeadMatrix() {
  const auto* world = Service<NQ::VRWorldTransform>(m_core, &Core::GetVRWorldTransform);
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

void CoreExerciseServices::DrawBillboard(const glm::vec3& position, const Label& label) {
  GeometryRenderer* renderer = Service<GeometryRenderer>(m_core, &Core::GetGeometryRenderer);
  if (renderer == nullptr || label.texture == nullptr) return;
  renderer->AddVertex(position, kExerciseLabelVertexSize, glm::ivec4(255));
  renderer->SetBillboardTexture(label.texture, label.size, label.size / 2);
  renderer->EndBillboards();
}

std::string CoreExerciseServices::GetCurrentProjectName() {
  const VoxelProject* project = m_core != nullptr ? m_core->GetCurrentProject() : nullptr;
  return project != nullptr ? project->GetProjectName() : std::string();
}

void CoreExerciseServices::OpenProjectOfCard(const std::string& projectName) {
  CardManager* cards = Service<CardManager>(m_core, &Core::GetCardManager);
  if (cards == nullptr) return;
  CardRecord card = cards->GetIsRestoringSharedCard().second;
  card.m_projectName = projectName;
  cards->RestoreState(std::move(card), true, false);
}
