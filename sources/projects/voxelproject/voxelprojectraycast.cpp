// A follower's ray cast: the room shared a box, and every participant
// measures it at once from the same coarse view.
#include <chrono>
#include <memory>

#include "core.h"
#include "nqframework/nqvr/vrbackend.h"
#include "projects/voxelproject/voxelproject.h"
#include "vrselector/vrselector.h"

bool VoxelProject::CastRaysNow(double timeoutSeconds) {
  NQ::Camera* camera = m_pCore != nullptr ? m_pCore->GetCamera() : nullptr;
  if (!m_octree.IsInitialised() || camera == nullptr) return false;
  m_octree.SetCreateHistogram(true, 0, false);
  m_octree.SetGetIntenVsDis(true);
  // Levels 0 and 1 only, without writing the user's "maxLevel".
  m_octree.SetMaxLevelOverride(1);
  const VRSelector* selector = m_pCore->GetVRSelector();
  const std::shared_ptr<NQ::VRBackend> vr = selector != nullptr ? selector->GetVR() : nullptr;
  const int depth = vr != nullptr ? static_cast<int>(vr->GetEyeDepthTexture(0)) : 0;
  const bool multisampled = vr != nullptr && vr->UsesMultisampling();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (m_octree.GetGetIntenVsDis() && std::chrono::steady_clock::now() < deadline) {
    UpdateStreaming();
    OnNonUIRender(depth, multisampled, camera);
  }
  m_octree.SetMaxLevelOverride(0);
  const bool delivered = !m_octree.GetGetIntenVsDis();
  m_octree.SetGetIntenVsDis(false);
  return delivered;
}
