/*
 * Draws a controller's ray as a single two-vertex line, optionally shared with other participants.
 * Draw takes position and orientation from the controller, converts both through the Core's world
 * transform, and then fills and closes one line in the geometry renderer.
 */
#include "toolchain/components/linepointercomponent.h"

#include <glm/vec3.hpp>

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/tool.h"

int LinePointerComponent::TypeId() { return ComponentTypeIdOf<LinePointerComponent>(); }

bool LinePointerComponent::IsHidden() const { return false; }

void LinePointerComponent::Draw(const NQ::VR::IControllerPtr& controller, float length, float width, int red,
                                int green, int blue, bool share) {
  Core* const core = GetTool()->GetCore();
  if (core == nullptr) return;
  const NQ::VRWorldTransform& world = *core->GetVRWorldTransform();
  const glm::vec3 origin = world.TransformPoint(controller->GetPosition());
  const glm::vec3 direction = -glm::vec3(world.RotateMatrix(controller->GetOrientation())[2]);
  // A length of 2 ends the ray 2 units out; 0 or a negative length ends it at 1000.
  const float reach = length > 0.0f ? length : kDefaultLength;
  const glm::ivec3 color(red, green, blue);

  GeometryRenderer& renderer = *core->GetGeometryRenderer();
  renderer.AddVertex(origin + kStartOffset * direction, width, color);
  renderer.AddVertex(origin + reach * direction, width, color);
  // Called while the two vertices are still in the renderer's open line, before the renderer's own
  // EndLines closes it.
  if (share) core->GetUserGeometrySync()->EndLines();
  renderer.EndLines();
}
