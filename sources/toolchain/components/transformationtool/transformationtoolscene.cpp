/*
 * Draws the default tool scene and then adds one sphere at the controller's tip while registration
 * points are being collected, coloured by which half of the pair the logic waits for.
 */
#include "toolchain/components/transformationtool/transformationtoolscene.h"

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/components/transformationtool/transformationtool.h"
#include "toolchain/tool.h"

void TransformationToolScene::DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera) {
  DefaultToolScene::DrawQueue(queue, camera);
  Core* const core = GetTool()->GetCore();
  const TransformationTool* const logic = GetTool()->GetComponent<TransformationTool>();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  // The order of the tests matters: `core` and `logic` are checked for null before the later
  // conditions use them, and the renderer comes last because it is dereferenced right below.
  if (core == nullptr || core->GetProject() == nullptr || IsKeyFrameCapture(core) || logic == nullptr || !controller ||
      logic->GetPointSetMode() == TransformationTool::kNoPointSet || core->GetGeometryRenderer() == nullptr)
    return;
  const glm::ivec4 colour = logic->IsWaitingForSecondPoint() ? glm::ivec4(0, 0, 255, 255) : glm::ivec4(255, 0, 0, 255);
  GeometryRenderer& renderer = *core->GetGeometryRenderer();
  renderer.AddVertex(GetControllerTipPosition(controller), TransformationTool::kPointSize, colour);
  if (UserGeometrySync* const sync = core->GetUserGeometrySync()) sync->EndSpheres();
  renderer.EndSpheres();
}
