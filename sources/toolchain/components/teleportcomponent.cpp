/*
 * Runs a teleport from aim to move. Press starts an aim, and each Update then casts the ray, snaps
 * and classifies the target and draws the marker and the walkable area. Unpress does not move
 * anybody: it either drops the aim or marks a move as pending, and a later Update carries it out
 * with the target of the last aimed frame. One millisecond counter, reset on both press and
 * release, times the hold first and the delay afterwards.
 */
#include "toolchain/components/teleportcomponent.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/roommanager.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/tool.h"
#include "tutorial/tutorial.h"
#include "vrselector/vrselector.h"

namespace {

// Far from a target on the floor, so the first aimed frame after a press exceeds the haptic step
// and pulses at once.
constexpr glm::vec3 kTeleportNoHapticTarget{-100.0f};
// The fade towards green starts 20 degrees from straight up and ends at 90.
constexpr float kTeleportFadeStartDegrees = 20.0f;
constexpr float kTeleportFadeSpanDegrees = 70.0f;
constexpr int kTeleportFadeGreen = 50;
constexpr float kTeleportMarkerHalfSpan = 0.2f;
constexpr float kTeleportMarkerHeight = 0.05f;
constexpr float kTeleportMarkerSize = 0.05f;
constexpr int kTeleportMarkerAlpha = 200;
constexpr float kTeleportAreaLift = 0.01f;
constexpr float kTeleportAreaWidth = 0.005f;
constexpr float kTeleportGridStart = 0.2f;
constexpr float kTeleportGridStep = 0.4f;
constexpr float kTeleportCrossHalf = 0.015f;
constexpr float kTeleportCrossWidth = 0.003f;

// Scales a colour variable with channels from 0 to 1 up to 0-255. The conversion to integers
// truncates, so 0.5 becomes 127.
glm::ivec3 TeleportGuiColor(const char* name) {
  return glm::ivec3(glm::vec3(GUILoader::GetInstance().GetColorVariable(name)) * 255.0f);
}

// Adds the two ends of one line; the caller ends the batch with EndLines or EndCylinders.
void TeleportLine(GeometryRenderer& renderer, const glm::vec3& a, const glm::vec3& b, float width,
                  const glm::ivec4& color) {
  renderer.AddVertex(a, width, color);
  renderer.AddVertex(b, width, color);
}

// The tutorial's first steps teach the teleport button.
void NotifyTeleportTutorial(const char* event) {
  Tutorial& tutorial = Tutorial::GetInstance();
  if (tutorial.IsActive()) tutorial.NotifyEvent(event);
}

}  // namespace

int TeleportComponent::TypeId() { return ComponentTypeIdOf<TeleportComponent>(); }

bool TeleportComponent::IsHidden() const { return false; }

void TeleportComponent::Init(const pugi::xml_node&) {
  m_aiming = m_targetValid = m_executePending = m_snappedToChair = false;
  m_heldMs = 0;
}

bool TeleportComponent::IsBlocked() const { return ConfigManager::GetBoolVariable("demoMode") || IsMirrorModeOn(); }

void TeleportComponent::Press() {
  if (IsBlocked()) return;
  // A new press during the delay after a release withdraws the pending move and carries on with
  // the same aim.
  m_executePending = false;
  // The thumbstick handler calls Press again on every frame the stick stays forward. Without this
  // return the held time would restart each time and no release could count as long enough.
  if (m_aiming) return;
  m_aiming = true;
  m_targetValid = false;
  m_lastHapticTarget = kTeleportNoHapticTarget;
  m_heldMs = 0;
  NotifyTeleportTutorial("TeleportPress");
}

void TeleportComponent::Unpress() {
  if (IsBlocked()) {
    m_aiming = m_targetValid = m_snappedToChair = false;
    return;
  }
  // A hold of exactly 100 ms still cancels; 101 ms leaves a move pending.
  if (m_heldMs <= kClickMilliseconds) {
    m_aiming = m_targetValid = m_executePending = false;
  } else {
    m_executePending = true;
  }
  // From here the counter measures the delay before the move instead of the hold.
  m_heldMs = 0;
  NotifyTeleportTutorial("TeleportUnpress");
}

// Also withdraws a pending move, so a cancel in the delay after a release still prevents the
// teleport.
void TeleportComponent::Cancel() {
  m_heldMs = 0;
  m_aiming = m_targetValid = m_executePending = false;
}

void TeleportComponent::Update(float seconds) {
  m_heldMs += static_cast<int>(seconds * 1000.0f);
  // With 20 ms frames the counter reads 100 after five updates, which is not yet enough; the sixth
  // makes the move.
  if (m_executePending && m_heldMs > kClickMilliseconds) {
    // Runs before Aim, so the move goes to the target that the previous frame showed. If that
    // target was invalid, the aim simply ends.
    if (m_aiming && m_targetValid) Execute();
    m_aiming = m_targetValid = m_executePending = false;
  }
  if (m_aiming) Aim(seconds);
}

// The order matters: Draw computes the hit point, SnapToChair may replace it, and ClassifyTarget
// needs both the final target and the snap flag. The colour is set after the ray has been drawn,
// so it shows from the next frame on.
void TeleportComponent::Aim(float seconds) {
  Core* const core = GetTool()->GetCore();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  if (core == nullptr || !controller) return;
  m_ray.Set(glm::vec3(GetControllerWorldMatrix(controller)[3]), GetControllerWorldForward(controller));
  m_ray.Draw(*core->GetGeometryRenderer(), seconds);
  m_target = m_ray.GetHitPoint();
  SnapToChair();
  if (glm::distance(m_target, m_lastHapticTarget) > kHapticTargetStep) {
    m_lastHapticTarget = m_target;
    Pulse(kAimPulseMilliseconds);
  }
  const glm::ivec3 color = FadeTowardsUp(ClassifyTarget());
  m_ray.SetColor(color.r, color.g, color.b);
  DrawTargetMarker(color);
  DrawWalkingArea(TeleportGuiColor("Accent"));
}

void TeleportComponent::SnapToChair() {
  m_snappedToChair = false;
  RoomManager* const room = GetTool()->GetCore()->GetRoom();
  if (room == nullptr || room->GetTableMode() == RoomManager::NoTable) return;
  // The first chair in the list within 0.4 m wins, even if a later one is nearer. The target is
  // read afresh from the ray every frame, so the snap lets go once the ray points farther away.
  for (const glm::mat4& chair : room->GetChairTransforms()) {
    const glm::vec3 seat(chair[3]);
    if (glm::distance(m_target, seat) >= kChairSnapDistance) continue;
    m_target = seat;
    m_chairTransform = chair;
    m_snappedToChair = true;
    room->SetHighlightedChair(true, chair);
    return;
  }
}

glm::ivec3 TeleportComponent::ClassifyTarget() {
  // Without a room there is no floor to walk on. Height does not count:
  // only the floor plan bounds the walk.
  const RoomManager* const room = GetTool()->GetCore()->GetRoom();
  const glm::vec3 low = room != nullptr ? room->GetMinWalkingArea() : glm::vec3(0.0f);
  const glm::vec3 high = room != nullptr ? room->GetMaxWalkingArea() : glm::vec3(0.0f);
  // The bounds are inclusive. A ray that misses the floor reports -1000 on each axis, which lies
  // outside any ordinary room and so counts as invalid.
  m_targetValid = room != nullptr && m_target.x >= low.x && m_target.x <= high.x && m_target.y >= low.y && m_target.y <= high.y;
  if (!m_targetValid) return glm::ivec3(kInvalidRed, kInvalidGreen, kInvalidBlue);
  if (!m_snappedToChair) return TeleportGuiColor("Accent");
  return TeleportGuiColor(ConfigManager::GetBoolVariable("useColorBlindMode") ? "Accent" : "GreenTeleport");
}

// A ray pointing up (the user is about to fly, not to teleport) turns
// green and dark.
glm::ivec3 TeleportComponent::FadeTowardsUp(glm::ivec3 color) const {
  // Rounding can leave the z of a unit vector slightly past 1, where acos returns NaN.
  const float cosine = std::clamp(m_ray.GetDirection().z, -1.0f, 1.0f);
  const float degrees = std::acos(cosine) * 180.0f / static_cast<float>(M_PI);
  if (degrees >= 90.0f) return color;
  // At 55 degrees from straight up f is 0.5, so the invalid colour (100, 10, 10) becomes (50, 30,
  // 5). Below 20 degrees the minimum holds f at 1, which gives (0, 50, 0).
  const float f = std::min(1.0f, 1.0f - (degrees - kTeleportFadeStartDegrees) / kTeleportFadeSpanDegrees);
  const glm::vec3 rgb(color);
  const glm::vec3 faded(rgb.r * (1.0f - f), rgb.g + (static_cast<float>(kTeleportFadeGreen) - rgb.g) * f,
                        rgb.b * (1.0f - f));
  return glm::ivec3(glm::round(faded));
}

// Draws the two diagonals of a flat square, 0.4 m wide, just above the target.
void TeleportComponent::DrawTargetMarker(const glm::ivec3& color) const {
  GeometryRenderer& renderer = *GetTool()->GetCore()->GetGeometryRenderer();
  const glm::ivec4 marker(color, kTeleportMarkerAlpha);
  const glm::vec3 centre = m_target + glm::vec3(0.0f, 0.0f, kTeleportMarkerHeight);
  const float h = kTeleportMarkerHalfSpan;
  TeleportLine(renderer, centre + glm::vec3(h, h, 0.0f), centre + glm::vec3(-h, -h, 0.0f), kTeleportMarkerSize, marker);
  TeleportLine(renderer, centre + glm::vec3(h, -h, 0.0f), centre + glm::vec3(-h, h, 0.0f), kTeleportMarkerSize, marker);
  renderer.EndCylinders();
}

void TeleportComponent::DrawWalkingArea(const glm::ivec3& accent) const {
  const RoomManager* const room = GetTool()->GetCore()->GetRoom();
  if (room == nullptr) return;
  GeometryRenderer& renderer = *GetTool()->GetCore()->GetGeometryRenderer();
  const glm::vec3 low = room->GetMinWalkingArea();
  const glm::vec3 high = room->GetMaxWalkingArea();
  // The corners at the minimum and maximum keep their own heights and the other two take the mean,
  // so the outline can follow a sloping area.
  const float middle = 0.5f * (low.z + high.z) + kTeleportAreaLift;
  const glm::ivec4 color(accent, 255);
  const glm::vec3 corners[] = {{high.x, high.y, high.z + kTeleportAreaLift},
                               {high.x, low.y, middle},
                               {low.x, low.y, low.z + kTeleportAreaLift},
                               {low.x, high.y, middle}};
  for (int i = 0; i < 4; ++i) TeleportLine(renderer, corners[i], corners[(i + 1) % 4], kTeleportAreaWidth, color);
  // The crosses start 0.2 m inside the low edge: an area from x = -1 to 1 gets columns at -0.8,
  // -0.4, 0, 0.4 and 0.8.
  for (float x = low.x + kTeleportGridStart; x < high.x; x += kTeleportGridStep) {
    for (float y = low.y + kTeleportGridStart; y < high.y; y += kTeleportGridStep) {
      const glm::vec3 centre(x, y, kTeleportAreaLift);
      TeleportLine(renderer, centre - glm::vec3(kTeleportCrossHalf, 0.0f, 0.0f),
                   centre + glm::vec3(kTeleportCrossHalf, 0.0f, 0.0f), kTeleportCrossWidth, color);
      TeleportLine(renderer, centre - glm::vec3(0.0f, kTeleportCrossHalf, 0.0f),
                   centre + glm::vec3(0.0f, kTeleportCrossHalf, 0.0f), kTeleportCrossWidth, color);
    }
  }
  renderer.EndLines();
}

// Shifts the tracking space by the distance between head and target, because the user may stand
// away from its origin. With the head at x = 1 and the target at x = 3 the space moves by 2.
// Without a chair or the Oculus runtime the height stays as it is.
void TeleportComponent::Execute() {
  Core* const core = GetTool()->GetCore();
  NQ::VRWorldTransform& world = *core->GetVRWorldTransform();
  const glm::vec3 head = world.GetWorldHeadPosition();
  float dz = 0.0f;
  if (m_snappedToChair) {
    if (RoomManager* const room = core->GetRoom()) {
      room->SetSelectedChairTransform(m_chairTransform);
      if (core->GetCurrentProject() != nullptr && IsMirrorModeOn()) {
        room->MoveTransformToFrontOfChair(core->GetCurrentProject()->GetTransformation());
        if (core->GetAttachedProject() != nullptr)
          room->MoveTransformToFrontOfChair(core->GetAttachedProject()->GetTransformation());
      }
    }
    Pulse(kMovePulseMilliseconds);
    // With the chair's point at 0 and the head at 1.7 this is -0.5, which leaves the head at 1.2.
    dz = m_target.z - head.z + kSeatedHeadHeight;
  } else if (core->GetVRSelector() != nullptr && core->GetVRSelector()->GetCurrentState() == VRSelector::Oculus) {
    // The Oculus runtime's floor is the tracking origin's own height.
    dz = m_target.z;
  }
  world.MoveTo(world.GetPosition() + glm::vec3(m_target.x - head.x, m_target.y - head.y, dz));
}

void TeleportComponent::Pulse(float milliseconds) const {
  if (const NQ::VR::IControllerPtr& controller = GetTool()->GetController()) controller->SetHapticPulse(milliseconds, 0);
}
