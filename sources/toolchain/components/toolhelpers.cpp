/*
 * Provides helpers that tools share: touchpad dials, queries about capture and playback,
 * conversions between world and project space, and parsing of menu arguments. A dial update turns
 * the active dial by finger or inertia, then limits, settles and reports its step, and finally
 * advances the flip animation. The single dial and the pair run the same three functions through
 * DialSlot. Most of the remaining helpers accept a null object and answer with a neutral result.
 */
#include "toolchain/components/toolhelpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/geometric.hpp>

#include "capture/podium.h"
#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "keyframes/keyframemanager.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "presentations/preview.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/defaulttooldevices.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/swipecontrolcomponent.h"
#include "toolchain/tool.h"

namespace {

constexpr float kDialTurnGain = 0.4f;
constexpr float kDialTurnRadius = 0.3f;
constexpr float kDialRestRadius = 0.01f;
constexpr float kDialFingerBrake = 0.9f;
constexpr float kDialInertiaDecay = 0.99f;
constexpr float kDialNewVelocityShare = 0.3f;
constexpr float kDialSettleSpeed = 2.0f;
constexpr float kDialStepPulseMilliseconds = 0.5f;
constexpr float kDialFlipStep = 0.1f;

// One dial of a record, by reference into its fields.
struct DialSlot {
  float& angle;
  float& velocity;
  int steps;
  int& currentStep;
  bool inertia;
};

// Steps 1 to 4: the finger turns the active dial or brakes it; without a
// turn, inertia carries it on.
void TurnActiveDial(TouchpadDialShared& record, DialSlot dial, const NQ::VR::IControllerPtr& controller, float seconds) {
  record.delta = 0.0f;
  record.moved = false;
  if (record.touching && controller && !controller->GetAxes().empty()) {
    const glm::vec2 finger = controller->GetAxes()[0];
    const float length = glm::length(finger);
    // Near the centre a small movement changes the direction wildly, so the finger turns the dial
    // only outside this radius.
    if (length > kDialTurnRadius) {
      const glm::vec2 direction = finger / length;
      const glm::vec2 last = record.lastDirection;
      // Rounding can take the cross product a hair past 1, where asin is NaN.
      const float sine = std::clamp(direction.y * last.x - direction.x * last.y, -1.0f, 1.0f);
      // The sine comes from the cross product of the last and the current unit direction and is
      // positive counter-clockwise. A finger movement of 30 degrees turns the dial by 12.
      record.delta += kDialTurnGain * std::asin(sine);
      record.lastDirection = direction;
      record.moved = true;
    } else if (length > kDialRestRadius) {
      // Following the direction here keeps the dial from jumping when the finger slides outwards
      // again. Closer than 0.01 to the centre there is no usable direction, and the old one stays.
      record.lastDirection = finger / length;
      dial.velocity *= kDialFingerBrake;
    }
  }
  dial.angle += record.delta;
  if (record.moved) {
    // Blends the speed in radians per second: a delta of 0.02 in 0.01 s is 2, and with an old
    // speed of 1 the result is 1.3. An update of zero length keeps the old speed and avoids the
    // division.
    if (seconds > 0.0f)
      dial.velocity = kDialNewVelocityShare * record.delta / seconds + (1.0f - kDialNewVelocityShare) * dial.velocity;
  } else if (dial.inertia) {
    // The decay applies per update, not per second; the speed halves after about 69 updates.
    dial.velocity *= kDialInertiaDecay;
    dial.angle += seconds * dial.velocity;
  }
}

// Step 5 for one dial: into its range, settled towards mid-step without a
// finger, and a pulse and the callback on a new step.
void SnapDialToStep(DialSlot dial, bool wrap, bool touching, const NQ::VR::IControllerPtr& controller,
                    const std::function<void()>& callback, float seconds) {
  // The dial needs at least one step, because the count is a divisor.
  const float count = static_cast<float>(dial.steps);
  const float stepAngle = glm::two_pi<float>() / count;
  float position = dial.angle / stepAngle;
  // With 12 steps a wrapping dial turns position -1 into 11 and 13 into 1. Without wrapping, a
  // position of 9.2 on 8 steps is held at 7.
  if (wrap)
    position = (count + position) - count * std::floor((count + position) / count);
  else
    position = std::min(count - 1.0f, std::max(0.0f, position));
  dial.angle = position * stepAngle;
  const int step = static_cast<int>(std::floor(position));
  if (!touching) {
    const float within = position - static_cast<float>(step);
    // The band between 0.49 and 0.51 leaves a settled dial alone instead of pushing it to and fro
    // around mid-step.
    if (within < 0.49f)
      dial.angle += kDialSettleSpeed * seconds;
    else if (within > 0.51f)
      dial.angle -= kDialSettleSpeed * seconds;
  }
  // Without a controller the current step is left as it was, so the change is still reported once
  // one is present.
  if (!controller || step == dial.currentStep) return;
  // Stored before the callback, so that code reading the dial from there sees the new step.
  dial.currentStep = step;
  controller->SetHapticPulse(kDialStepPulseMilliseconds, 0);
  if (callback) callback();
}

// Step 6: the flip animation; true when it passed half way in this update.
bool AdvanceDialFlip(int requestedIndex, float& flipAngle) {
  const float before = flipAngle;
  // Odd requests turn towards pi and even ones towards 0, by 0.1 per update, so a full flip takes
  // 32 updates.
  if (requestedIndex % 2 != 0)
    flipAngle = std::min(glm::pi<float>(), flipAngle + kDialFlipStep);
  else
    flipAngle = std::max(0.0f, flipAngle - kDialFlipStep);
  // The product is negative when the angles before and after lie on opposite sides of a quarter
  // turn. Starting from 0 this happens in the 16th update, from 1.5 to 1.6.
  return (before - glm::half_pi<float>()) * (flipAngle - glm::half_pi<float>()) < 0.0f;
}

// Replaces the node's first local transform, adding an entry if the list is empty; a null node is
// ignored.
void SetNodeLocal(NQ::SceneNode* node, const glm::mat4& local) {
  if (node == nullptr) return;
  if (node->m_localTransforms.empty()) node->m_localTransforms.emplace_back(1.0f);
  node->m_localTransforms[0] = local;
  node->MarkDirty();
}

}  // namespace

RadialMenuComponent* GetRadialMenuComponent(const Tool* tool) {
  return tool != nullptr ? tool->GetComponent<RadialMenuComponent>() : nullptr;
}

DefaultToolDevices* GetToolDevicesComponent(const Tool* tool) {
  return tool != nullptr ? tool->GetComponent<DefaultToolDevices>() : nullptr;
}

void UpdateTouchpadDial(TouchpadDial& dial, const NQ::VR::IControllerPtr& controller, float seconds) {
  const DialSlot slot{dial.angle, dial.velocity, dial.steps, dial.currentStep, dial.inertia};
  TurnActiveDial(dial, slot, controller, seconds);
  SnapDialToStep(slot, dial.wrap, dial.touching, controller, dial.stepCallback, seconds);
  AdvanceDialFlip(dial.requestedIndex, dial.flipAngle);
}

// The finger and inertia move the active dial alone, while both dials are limited and settled. The
// active index, which must be 0 or 1, changes last, when the flip passes half way and the other
// face comes into view.
void UpdateTouchpadDials(TouchpadDialPair& dials, const NQ::VR::IControllerPtr& controller, float seconds) {
  const int active = dials.activeIndex;
  TurnActiveDial(dials,
                 DialSlot{dials.angle[active], dials.velocity[active], dials.steps[active], dials.currentStep[active],
                          dials.inertia[active]},
                 controller, seconds);
  for (int index = 0; index < 2; ++index) {
    SnapDialToStep(DialSlot{dials.angle[index], dials.velocity[index], dials.steps[index], dials.currentStep[index],
                            dials.inertia[index]},
                   dials.wrap, dials.touching, controller, dials.stepCallback, seconds);
  }
  if (AdvanceDialFlip(dials.requestedIndex, dials.flipAngle)) dials.activeIndex = dials.requestedIndex & 1;
}

void PoseDialPairModel(const TouchpadDialPair& dials, NQ::SceneNode* trackpad, NQ::SceneNode* arrow) {
  const glm::mat4 flip = glm::rotate(glm::mat4(1.0f), dials.flipAngle, glm::vec3(1.0f, 0.0f, 0.0f));
  // Flipping the pad over reverses the sense of a turn about z, so the second dial's angle is
  // negated to look right from its own side.
  const float turn = dials.activeIndex == 1 ? -dials.angle[1] : dials.angle[dials.activeIndex];
  SetNodeLocal(trackpad, flip * glm::rotate(glm::mat4(1.0f), turn, glm::vec3(0.0f, 0.0f, 1.0f)));
  SetNodeLocal(arrow, flip);
}

bool IsKeyFrameCapture(const Core* core) {
  const KeyFrameManager* keyFrames = core != nullptr ? core->GetKeyFrameManager() : nullptr;
  return keyFrames != nullptr && keyFrames->GetIsCapturing();
}

bool IsNarrationPlayback(const Core* core) {
  const NarrationPlayer* const player = core != nullptr ? core->GetNarrationPlayer() : nullptr;
  return player != nullptr && player->GetState() == NarrationPlayer::Playing;
}

bool IsKeyFramePreviewCapture(const Core* core) {
  const KeyFrameManager* keyFrames = core != nullptr ? core->GetKeyFrameManager() : nullptr;
  return keyFrames != nullptr && keyFrames->GetIsCapturingPreview();
}

void RecaptureWorldStateKeyFrame(Core* core, bool flag) {
  if (KeyFrameManager* keyFrames = core != nullptr ? core->GetKeyFrameManager() : nullptr) {
    keyFrames->RecaptureCoveringKeyFrame(flag);
  }
}

// Steps past either end are ignored rather than wrapped: from frame 9 of 10 a delta of 1 does
// nothing.
void StepFrames(VoxelProject* project, int delta) {
  if (project == nullptr || delta == 0) return;
  const int frame = project->GetCurrentFrameId() + delta;
  if (frame < 0 || frame >= project->GetFrameCount()) return;
  // Saves the changed mask blocks before another frame is loaded.
  project->GetOctree()->SaveUpdatedMaskBlocks();
  project->LoadFrame(frame, true);
}

// True only when a mesh set exists, is empty and no mesh manager is busy. A null project or a
// missing set gives false.
bool OffersNoSurfaces(const VoxelProject* project) {
  const MeshSet* const set = project != nullptr ? project->GetMeshSetPtr().get() : nullptr;
  const MeshManager* const manager = project != nullptr ? project->GetMeshManager() : nullptr;
  return set != nullptr && !set->HasMeshes() && (manager == nullptr || !manager->IsBusy());
}

glm::vec3 WorldToProjectPoint(const BaseProject& project, const glm::vec3& world) {
  const ITransformation* const transformation = project.GetTransformation();
  return transformation != nullptr ? transformation->WorldToLocal(world) : world;
}

glm::vec3 ProjectToWorldPoint(const BaseProject& project, const glm::vec3& point) {
  const ITransformation* const transformation = project.GetTransformation();
  return transformation != nullptr ? transformation->LocalToWorld(point) : point;
}

// A project at scale 2 turns 1 metre into 0.5 project units. A scale of zero or less returns the
// length unchanged.
float WorldLengthInProject(const BaseProject& project, float metres) {
  const ITransformation* const transformation = project.GetTransformation();
  const float scale = transformation != nullptr ? transformation->GetScale() : 1.0f;
  return scale > 0.0f ? metres / scale : metres;
}

// The upper limit is inclusive: with a last index of 7, "7" is accepted, while "8", "-1" and "red"
// give -1.
int ParseColorArgument(const std::string& argument, int last) {
  const std::optional<int> color = ParseMenuInteger(argument);
  return color && *color >= 0 && *color <= last ? *color : -1;
}

void LoadToolIcons(const char* const* files, std::shared_ptr<NQ::Texture>* icons, int count) {
  // The first icon marks the whole set as loaded. Without a GL context nothing is stored, so a
  // later call can try again.
  if (count < 1 || icons[0] || !HasCurrentGLContext()) return;
  for (int icon = 0; icon < count; ++icon) icons[icon] = NQ::TextureManager::GetInstance().GetTexture(files[icon], true);
}

// Accepts a whole decimal integer and nothing else: "-3" parses, but "12a", " 12", "+5", an empty
// string and a value too large for int give no result.
std::optional<int> ParseMenuInteger(const std::string& argument) {
  int value = 0;
  const char* const end = argument.data() + argument.size();
  const auto [stop, error] = std::from_chars(argument.data(), end, value);
  if (argument.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Leaves the angle and the current step alone. The callback holds the plain tool pointer, so the
// tool must outlive the dial's use, and it looks up the swipe control each time it fires.
void SetUpTimeDial(TouchpadDial& dial, Tool* tool, int steps) {
  dial.steps = steps;
  dial.inertia = false;
  dial.wrap = true;
  dial.velocity = 0.0f;
  dial.stepCallback = [tool] {
    if (SwipeControlComponent* const swipe = tool->GetSwipeControl()) swipe->NotifyHandler();
  };
}

void StepPresenterSlide(Core* core, bool forward) {
  if (core == nullptr) return;
  // Puts the podium into recorder mode before the slide changes; without a podium the preview
  // still steps.
  if (Podium* const podium = core->GetPodium(); podium != nullptr && podium->GetMode() != Podium::kRecorderMode)
    podium->SetMode(Podium::kRecorderMode);
  if (Preview* const preview = core->GetPreview()) {
    if (forward)
      preview->ShowNext();
    else
      preview->ShowPrevious();
  }
}
