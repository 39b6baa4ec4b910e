// The tracing tool's linking mode: counting points become helper nodes of
// the skeleton, the helper graph among them is built on a job of its own,
// and a path of clicked helper nodes follows the graph's shortest routes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "core.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "swcmanager/swcmanager.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/swctool/swctoolgeometry.h"
#include "toolchain/components/swctool/swctoollogic.h"
#include "toolchain/components/swctool/swctoolmenuhandler.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"

namespace {

// Runs `job` on the main thread while the logic that posted it lives.
void PostWhileSWCLogicLives(const std::weak_ptr<int>& life, std::function<void()> job) {
  // The token is tested when the job runs, not when it is posted, so a job still queued when the
  // logic is destroyed does nothing.
  TaskManager::GetInstance().RunOnMainThread([life, job = std::move(job)] {
    if (!life.expired()) job();
  });
}

bool IsSWCPathMember(const std::vector<int64_t>& path, int64_t id) {
  return std::find(path.begin(), path.end(), id) != path.end();
}

void PulseSWCController(const NQ::VR::IControllerPtr& controller) {
  if (controller) controller->SetHapticPulse(1.0f, 0);
}

}  // namespace

// Reached on entry to Link mode; m_helperGraphRequested keeps it from building again until
// ClearHelperGraph. SetMode holds m_toolMutex during this call, so the new job waits at that lock
// until the mode is stored.
void SWCToolLogic::StartHelperGraph() {
  VoxelProject* const project = CurrentProject();
  const std::shared_ptr<SWCManager> manager = project != nullptr ? project->GetSharedSWCManager() : nullptr;
  if (m_helperGraphRequested || manager == nullptr) return;
  // Copied here, on the render thread that edits them.
  std::vector<std::vector<double>> nodes;
  if (const CountingPointManager* const points = project->GetCountingPointManager()) {
    const SWCToolGeometry geometry(*project);
    for (const CountingPointManager::ColorPoint& point : points->GetCountPointList()) {
      const glm::vec3 local = geometry.ProjectToSkeleton(point.position);
      nodes.push_back({local.x, local.y, local.z});
    }
  }
  m_graphNodeCount = static_cast<int64_t>(nodes.size());
  // Dropping a job joins its jthread, which would block on a running graph; jobs with the flag set
  // have only their last steps left.
  m_graphJobs.remove_if([](const HelperGraphJob& job) { return job.done->load(); });
  auto done = std::make_shared<std::atomic<bool>>(false);
  const std::weak_ptr<int> life = m_lifeToken;
  m_graphJobs.push_back(HelperGraphJob{
      done, std::jthread([this, manager, nodes = std::move(nodes), life, done](const std::stop_token& stop) {
        // A stop request counts only before the work starts; once ComputeHelperGraph is entered it
        // runs to its end.
        if (stop.stop_requested()) {
          done->store(true);
          return;
        }
        ComputeHelperGraph(*manager, nodes, life, done);
      })});
  manager->SetVisualizeHelperGraph(true);
  manager->SetVisualizeAllHelperGraphEdges(true);
  m_helperGraphRequested = true;
}

// Holds m_toolMutex for the whole computation. SetMode only tries that lock, so the render thread
// does not block there but leaves its request in m_pendingMode.
void SWCToolLogic::ComputeHelperGraph(SWCManager& manager, const std::vector<std::vector<double>>& nodes,
                                      const std::weak_ptr<int>& life, const std::shared_ptr<std::atomic<bool>>& done) {
  std::unique_lock<std::mutex> lock(m_toolMutex);
  PostWhileSWCLogicLives(life, [this] {
    if (SWCToolMenuHandler* const menu = SWCMenu()) menu->SetGraphControlsActive(false);
  });
  m_connectionsFound = 0;
  m_graphComputing = true;
  manager.SetHelperNodes(nodes);
  const int64_t connections = manager.RecalculateHelperGraph();
  // Must be stored before the flag drops, because DrawGraphMessages reads the flag first. A
  // negative answer counts as 0.
  m_connectionsFound = static_cast<uint64_t>(std::max<int64_t>(connections, 0));
  m_graphComputing = false;
  // Unlocked before the follow-up is posted, so that SetMode in FinishHelperGraph can take the
  // lock.
  lock.unlock();
  done->store(true);
  PostWhileSWCLogicLives(life, [this] { FinishHelperGraph(); });
}

void SWCToolLogic::FinishHelperGraph() {
  if (SWCToolMenuHandler* const menu = SWCMenu()) menu->SetGraphControlsActive(!m_graphComputing.load());
  if (m_pendingMode < 0) return;
  const int mode = m_pendingMode;
  // Cleared before SetMode, which writes the request back if the lock is taken again.
  m_pendingMode = -1;
  SetMode(mode);
}

void SWCToolLogic::WaitForHelperGraph() {
  for (HelperGraphJob& job : m_graphJobs) {
    if (job.thread.joinable()) job.thread.join();
  }
  m_graphJobs.clear();
}

void SWCToolLogic::ClearHelperGraph() {
  // Lets the next entry to Link mode build a graph from the counting points as they are then.
  m_helperGraphRequested = false;
  SetMode(SWCToolMode::Idle);
  if (SWCManager* const manager = CurrentSkeleton()) {
    manager->ClearHelperGraph();
    manager->SetVisualizeAllHelperGraphEdges(false);
  }
}

void SWCToolLogic::PressLink(const NQ::VR::IControllerPtr& controller) {
  if (!std::isfinite(m_cursorRadius) || m_hoveredNode == -1) return;
  PulseSWCController(controller);
  m_currentNode = m_hoveredNode;
  m_pathIds = {m_currentNode};
  SetMode(SWCToolMode::LinkPath);
  // Set after SetMode, which resets the marker to -1.
  m_pathStartMarker = m_currentNode;
}

// The release of the press that opened the path lands here too. With path {4}, a release over 4
// does nothing, and one over 9 makes {4, 9} and routes it; a further release over 4 or 9 accepts
// the path, as does a release over no node. The caller has checked that a skeleton exists.
void SWCToolLogic::ReleaseLinkPath(const NQ::VR::IControllerPtr& controller) {
  SWCManager& manager = *CurrentSkeleton();
  if (m_hoveredNode == -1) {
    manager.TempTracingToSWC(m_nodeType);
    SetMode(SWCToolMode::Link);
    return;
  }
  PulseSWCController(controller);
  m_currentNode = m_hoveredNode;
  if (!IsSWCPathMember(m_pathIds, m_hoveredNode)) {
    m_pathIds.push_back(m_hoveredNode);
    if (m_pathIds.size() >= 2) manager.ComputeShortestPath(m_pathIds, false);
  } else if (m_pathIds.size() > 1) {
    // A node of the path clicked again accepts the path.
    manager.TempTracingToSWC(m_nodeType);
    SetMode(SWCToolMode::Link);
  }
}

void SWCToolLogic::UpdatePathPreview() {
  // m_lastHovered is updated after this call, so a search starts when the hovered node changes and
  // not on every frame.
  if (m_hoveredNode == m_lastHovered || !std::isfinite(m_cursorRadius)) return;
  const std::shared_ptr<SWCManager> manager = CurrentProject()->GetSharedSWCManager();
  EndPreview();
  manager->ClearOnTheFlyTrace();
  if (m_hoveredNode == -1) return;
  m_currentNode = m_hoveredNode;
  if (m_pathIds.empty() || IsSWCPathMember(m_pathIds, m_hoveredNode)) return;
  // A future from std::async waits in its destructor, so only finished ones can be dropped here
  // without stalling the frame.
  m_previewJobs.remove_if([](const std::future<void>& job) {
    return job.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  std::vector<int64_t> ids = m_pathIds;
  ids.push_back(m_hoveredNode);
  const bool direct = manager->GetIsDirectLinkingEnabled();
  // The job gets its own copy of the ids and a share in the manager, since the path may change
  // while it runs.
  m_previewJobs.push_back(
      std::async(std::launch::async, [this, manager, ids = std::move(ids), direct, preview = m_preview.load()] {
        PreviewPath(*manager, ids, direct, preview);
      }));
}

void SWCToolLogic::PreviewPath(SWCManager& manager, const std::vector<int64_t>& ids, bool direct, uint64_t preview) {
  // The callback turns false once m_preview moves on, telling the search that its result is no
  // longer wanted.
  const bool found = manager.ComputeShortestPath(ids, true, [this, preview] { return m_preview.load() == preview; });
  // Kept by number: a preview ended meanwhile compares unequal to the
  // current one, whichever of the two stores comes first.
  if (!(found || direct)) m_pathNotFoundPreview = preview;
}

void SWCToolLogic::ToggleGraph() {
  SWCManager* const manager = CurrentSkeleton();
  // `all` is the new state, while the label below names the action that undoes it.
  const bool all = manager != nullptr && !manager->GetVisualizeAllHelperGraphEdges();
  if (manager != nullptr) manager->SetVisualizeAllHelperGraphEdges(all);
  SetRadialItem(RadialDirection::Up, all ? kHideIcon : kShowIcon, all ? "Hide Graph" : "Show Graph",
                [this] { ToggleGraph(); });
}

void SWCToolLogic::ToggleDirectLinking() {
  SWCManager* const manager = CurrentSkeleton();
  if (manager == nullptr) return;
  const bool direct = !manager->GetIsDirectLinkingEnabled();
  manager->SetIsDirectLinkingEnabled(direct);
  SetRadialItem(RadialDirection::Up, direct ? kLinkOnIcon : kLinkOffIcon,
                direct ? "Disable Direct Linking" : "Enable Direct Linking", [this] { ToggleDirectLinking(); });
}

// Takes one step off the trace and one node off the path together; undoing down to an empty trace
// leaves the path mode.
void SWCToolLogic::UndoTraceStep() {
  SWCManager* const manager = CurrentSkeleton();
  if (manager == nullptr) return;
  manager->UndoTempTrace();
  if (!m_pathIds.empty()) m_pathIds.pop_back();
  if (manager->IsTempTraceEmpty()) SetMode(SWCToolMode::Link);
}

void SWCToolLogic::DeleteTrace() {
  SWCManager* const manager = CurrentSkeleton();
  if (manager == nullptr) return;
  manager->ClearTempTrace();
  SetMode(SWCToolMode::Link);
}

void SWCToolLogic::AcceptTrace() {
  SWCManager* const manager = CurrentSkeleton();
  if (manager == nullptr) return;
  manager->TempTracingToSWC(m_nodeType);
  SetMode(SWCToolMode::Link);
}
