// VoxelProject's mask dilation requests: the renderer holds them and the
// octree driver grows the masks while one stands.
#include <glm/common.hpp>

#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "nqframework/nqbase/nqlog.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"

void VoxelProject::AllowMaskDilation(bool allow) {
  if (m_dvr != nullptr) m_dvr->SetAllowDilation(allow);
}

void VoxelProject::DilateMasks(bool start) {
  if (m_dvr == nullptr) return;
  if (!start) {
    m_dvr->ClearDilationState();
    return;
  }
  if (!m_dvr->GetMaskEdit().GetMaskEditPending() || m_dvr->GetDilationState() != 0) return;
  const RenderSchemes::Render* render = m_renderSchemes != nullptr ? m_renderSchemes->GetCurrentRender() : nullptr;
  const ROIManager* roi = GetROIManager();
  if (render == nullptr || roi == nullptr) return;
  const int channel = roi->GetMaskDilateChannel();
  const int channels = GetChannelCount();
  // Another channel's threshold would be (0, 0): only black voxels would
  // take the mask.
  if (channel < 0 || channel >= channels) {
    LOG_WARNING("Mask dilation: channel %d is not 0 to %d.", channel, channels - 1);
    return;
  }
  const glm::vec2 threshold = glm::clamp(render->GetNativeThreshold(channel, channels > 1), 0.0f, 1.0f);
  m_dvr->RequestDilation(channel, threshold);
}
