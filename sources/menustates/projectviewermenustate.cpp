/*
 * Puts an empty voxel project into the Core, registers the desktop keys that act on it, and turns
 * held rotation keys into a change of the project's transformation each frame. The rotation
 * handlers only set or clear bits in one mask per axis; Update reads the masks and does the
 * turning, so the speed follows the frame time and not the key repeat. Frame stepping skips the
 * masks and acts straight from the release handler.
 */
#include "menustates/projectviewermenustate.h"

#include <array>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include "core.h"
#include "glfwcallbacks/enginekeys.h"
#include "keyframes/keyframemanager.h"
#include "menustates/menustatemachine.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqbase/nqlog.h"
#include "projects/baseproject.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/inputhandler.h"
#include "scene/inputmanager.h"
#include "screensaver.h"

namespace {

// The keypad digits' codes are taken as consecutive, so digit n is Keypad1 + (n - 1): 4 is Keypad1
// + 3.
constexpr int32_t kViewerXNegativeKey = EngineKey::Keypad1 + 3;  // keypad 4
constexpr int32_t kViewerXPositiveKey = EngineKey::Keypad1 + 5;  // keypad 6
constexpr int32_t kViewerYNegativeKey = EngineKey::Keypad1 + 1;  // keypad 2
constexpr int32_t kViewerYPositiveKey = EngineKey::Keypad1 + 7;  // keypad 8
constexpr int32_t kViewerZNegativeKey = EngineKey::Keypad1;      // keypad 1
constexpr int32_t kViewerZPositiveKey = EngineKey::Keypad1 + 6;  // keypad 7

}  // namespace

ProjectViewerMenuState::ProjectViewerMenuState(MenuStateMachine* machine) : IState(machine) {}

void ProjectViewerMenuState::LoadGUI() {
  // Tested before anything is made: without a Core there is nowhere to put the project, and then
  // no key is registered either.
  if (!GetStateMachine()->IsProjectViewerState() || GetCore() == nullptr) return;
  auto* project = new VoxelProject(GetCore(), false);
  project->Init();
  // The Core gets the project only after Init. This state keeps no pointer to it, so a later
  // change of project leaves nothing stale here.
  GetCore()->SetProject(project);
  project->ResetFrameHz();
  ResetViewerCamera();
  RegisterFrameKey(EngineKey::Comma, [](VoxelProject& current) { current.LoadPreviousFrame(); });
  RegisterFrameKey(EngineKey::Period, [](VoxelProject& current) { current.LoadNextFrame(); });
  RegisterRotationKeys(kViewerXNegativeKey, kViewerXPositiveKey, m_xKeys);
  RegisterRotationKeys(kViewerYNegativeKey, kViewerYPositiveKey, m_yKeys);
  RegisterRotationKeys(kViewerZNegativeKey, kViewerZPositiveKey, m_zKeys);
}

// The camera goes back to its start unless the screen saver or a narration
// (being recorded, played, or restoring a scene) has placed it; without a
// key-frame manager there is no start transform to go back to. Every
// opening passes here, and a good project opens without a warning, so the
// skip is an information line.
void ProjectViewerMenuState::ResetViewerCamera() const {
  const ScreenSaver* saver = GetCore()->GetScreenSaver();
  if (saver != nullptr && saver->GetIsScreenSaverOn()) return;
  const NarrationPlayer* narration = GetCore()->GetNarrationPlayer();
  // A narration in another state, such as paused, does not hold the camera unless it is restoring
  // a scene.
  if (narration != nullptr && (narration->GetState() == NarrationPlayer::Recording ||
                               narration->GetState() == NarrationPlayer::Playing || narration->GetIsRestoringState())) {
    return;
  }
  KeyFrameManager* keyFrames = GetCore()->GetKeyFrameManager();
  if (keyFrames == nullptr) {
    Log(0, "No key-frame manager: the viewer camera keeps its place");
    return;
  }
  keyFrames->ResetCameraTransformation();
}

void ProjectViewerMenuState::RegisterFrameKey(int32_t key, void (*step)(VoxelProject&)) {
  InputManager* input = GetInputManager();
  if (input == nullptr) return;
  input->RegisterHandler(key, InputHandler::Release,
                         new FunctionInputHandler(static_cast<const IState*>(this), InputHandler::Release, [this, step] {
                           // The project is looked up at each release, not captured at
                           // registration, and a release without one does nothing.
                           if (VoxelProject* project = GetCurrentProject()) step(*project);
                         }));
}

void ProjectViewerMenuState::RegisterRotationKeys(int32_t negativeKey, int32_t positiveKey, int32_t& mask) {
  InputManager* input = GetInputManager();
  if (input == nullptr) return;
  const IState* owner = this;
  for (const auto& [key, bit] : {std::pair{negativeKey, kNegativeHeld}, std::pair{positiveKey, kPositiveHeld}}) {
    // The handlers hold a reference to the mask, a member of this state, so they must be removed
    // before the state is destroyed. The init capture copies `bit`, because a structured binding
    // cannot be captured by its plain name before C++20.
    input->RegisterHandler(key, InputHandler::Press,
                           new FunctionInputHandler(owner, InputHandler::Press, [&mask, bit = bit] { mask |= bit; }));
    // Clears this key's bit alone, so the opposite key, if still held, goes on turning.
    input->RegisterHandler(key, InputHandler::Release,
                           new FunctionInputHandler(owner, InputHandler::Release, [&mask, bit = bit] { mask &= ~bit; }));
  }
}

// `dt` is in seconds and serves directly as the angle in radians: a frame of 0.02 s turns the
// project by 0.02 rad.
void ProjectViewerMenuState::Update(float dt) {
  BaseProject* project = GetCore() != nullptr ? GetCore()->GetProject() : nullptr;
  ITransformation* transformation = project != nullptr ? project->GetTransformation() : nullptr;
  if (transformation == nullptr) return;
  glm::mat4 matrix = transformation->GetTransform();
  if (m_xKeys == 0 && m_yKeys == 0 && m_zKeys == 0) return;
  const std::array<std::pair<int32_t, glm::vec3>, 3> axes{
      {{m_xKeys, {1.0f, 0.0f, 0.0f}}, {m_yKeys, {0.0f, 1.0f, 0.0f}}, {m_zKeys, {0.0f, 0.0f, 1.0f}}}};
  for (const auto& [keys, axis] : axes) {
    // Multiplying on the right turns about the project's own axes; on the left it would turn about
    // the axes of the space around it. With several axes held, x is applied first, then y about
    // the already turned frame, then z.
    if ((keys & kNegativeHeld) != 0) matrix = matrix * glm::rotate(glm::mat4(1.0f), -dt, axis);
    if ((keys & kPositiveHeld) != 0) matrix = matrix * glm::rotate(glm::mat4(1.0f), dt, axis);
  }
  transformation->SetTransform(matrix);
}

void ProjectViewerMenuState::OnExit() {
  // The wrist menu is reloaded whether or not there is a Core; only closing the projects needs
  // one.
  GetStateMachine()->ReloadWristMenu(0, false);
  if (GetCore() != nullptr) GetCore()->CloseProjects();
}
