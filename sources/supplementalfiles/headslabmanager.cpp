/*
 * Keeps a slab of the project in front of the viewer's head: two parallel faces are placed in room
 * space, moved into the project's frame and handed over as plane equations. When disabled or
 * lacking an input, Update returns early and leaves the target's previous slab as it was.
 */
#include "supplementalfiles/headslabmanager.h"

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "configsettings/configmanager.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "projects/itransformation.h"
#include "supplementalfiles/headslabtarget.h"

namespace {
// Room units between the eyes and the slab's near face.
constexpr float kNearDistance = 0.4f;
}  // namespace

void HeadSlabManager::Update(const NQ::VRWorldTransform* world, HeadSlabTarget* project) const {
  if (!m_enabled || world == nullptr || project == nullptr) return;
  const ITransformation* transformation = project->GetTransformation();
  if (transformation == nullptr) return;
  // The head's backward axis is its third column.
  const glm::vec3 forward = -glm::vec3(world->GetRotatedHeadPose()[2]);
  const glm::vec3 nearFace = world->GetWorldEyePosition() + kNearDistance * forward;
  const float width = ConfigManager::GetFloatVariable(m_rightHand ? "slabWidthR" : "slabWidthL");
  const glm::vec3 farFace = nearFace + (width * transformation->GetScale()) * forward;

  // Into the project's frame with its per-axis correction applied.
  const glm::mat4 toLocal = transformation->GetInverseCorrectedTransform();
  const glm::mat3 turnToLocal = glm::mat3(transformation->GetInverseTransform());
  const glm::vec3 nearLocal = glm::vec3(toLocal * glm::vec4(nearFace, 1.0f));
  const glm::vec3 farLocal = glm::vec3(toLocal * glm::vec4(farFace, 1.0f));
  const glm::vec3 normal = glm::normalize((turnToLocal * forward) * transformation->GetScaleCorrection());
  // Both planes are positive between the faces. With normal (0, 1, 0), near y 2 and far y 5, a
  // point at y 3 gives 1 and 2, one at y 6 gives 4 and -1.
  project->SetSlab(glm::vec4(normal, -glm::dot(normal, nearLocal)), glm::vec4(-normal, glm::dot(normal, farLocal)),
                   true);
}
