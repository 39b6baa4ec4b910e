// VoxelProject's automatic counting: the request, the one counter the
// project holds, and its progress in the room's progress bar.
#include <algorithm>

#include "configsettings/configmanager.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/voxels/autoannotation/autocounting/iautocounter.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "projects/iprogresssink.h"
#include "projects/voxelproject/voxelproject.h"
#include "taskmanager/taskmanager.h"

namespace {

// One step of an 8-bit value: a lower threshold would count the background.
constexpr float kLowestThreshold = 0.003921569f;

}  // namespace

void VoxelProject::TiledConvolution(bool async) {
  if (m_autoCounter != nullptr) {
    Log(0, "========== Auto counter running. ==========");
    return;
  }
  if (!AutoCounting::HasFactory()) {
    LOG_WARNING("Automatic counting is not available in this build.");
    return;
  }
  // Its filters run on the GPU (a host without a window has none).
  if (!HasCurrentGLContext()) {
    LOG_ERROR("Automatic counting runs on the GPU, and no GL context is current: nothing is counted.");
    return;
  }
  const RenderSchemes::Render* render = m_renderSchemes != nullptr ? m_renderSchemes->GetCurrentRender() : nullptr;
  const int channel = ConfigManager::GetIntVariable("autoCountChn");
  const float native = render != nullptr ? render->GetNativeThreshold(channel, GetChannelCount() > 1).x : 0.0f;
  const float threshold = std::clamp(native, kLowestThreshold, 1.0f);
  if (m_taskManager == nullptr) m_taskManager = std::make_unique<TaskManager>();
  m_autoCounter = AutoCounting::MakeCounter(*this, *m_taskManager, threshold, async);
  if (m_autoCounter != nullptr) m_autoCounter->Run();
}

void VoxelProject::ResetAutoCounter() {
  CloseAutoCountProgress();
  m_autoCounter = nullptr;
}

bool VoxelProject::AreClimbersDone() const {
  const CountingPointManager* points = GetCountingPointManager();
  return m_autoCounter == nullptr || points == nullptr || points->GetDrawTempPoints();
}

void VoxelProject::ShowAutoCountProgress() {
  if (m_autoCounter == nullptr || m_progress == nullptr) return;
  const float progress = m_autoCounter->GetProgress();
  if (progress < 1.0f) {
    if (!m_progress->HasProgressBar()) {
      m_progress->OpenProgressBar("Auto Counting");
      m_isShowingAutoCountProgress = m_progress->HasProgressBar();
    }
    if (m_isShowingAutoCountProgress) m_progress->UpdateProgressBar(progress);
  } else {
    CloseAutoCountProgress();
  }
}

// A count dropped before it ended must not leave its bar behind.
void VoxelProject::CloseAutoCountProgress() {
  if (m_isShowingAutoCountProgress && m_progress != nullptr) m_progress->CloseProgressBar();
  m_isShowingAutoCountProgress = false;
}
