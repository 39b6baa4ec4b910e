// CountingPointManager's side of count proofreading: the box and the
// regions, entering and leaving the proofreading state, and the view put
// back afterwards.
#include "configsettings/configmanager.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/countingpointmanager/manager/countingproject.h"
#include "foundation/countingpointmanager/manager/countproofreader.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "nqframework/nqbase/nqlog.h"
#include "projects/itransformation.h"
#include "projects/roimanager.h"
#include "projects/roiproject.h"

namespace {

// Puts the corners in order on each axis, because the inclusive tests and the region grid both
// need min <= max. Corners (5,0,2) and (1,4,2) become (1,0,2) and (5,4,2). A null transformation
// gives a zero-sized box at the origin.
std::pair<glm::vec3, glm::vec3> CountingVolumeBox(const ITransformation* transformation) {
  if (transformation == nullptr) return {glm::vec3(0.0f), glm::vec3(0.0f)};
  const BoundingBox box = transformation->GetBoundingBox();
  return {glm::min(box.minimum, box.maximum), glm::max(box.minimum, box.maximum)};
}

}  // namespace

std::pair<glm::vec3, glm::vec3> CountingPointManager::ProofreadingBox() const {
  const ROIManager* roi = m_project->GetROIManager();
  if (roi != nullptr && roi->GetIsRoiDrawn()) return {roi->GetMin(), roi->GetMax()};
  return CountingVolumeBox(m_project->GetTransformation());
}

// Reset comes first since it leaves the box alone, and SetBox must precede SetupRegions, which
// lays its grid from the box's low corner. The state is not changed here, so proofreading begins
// only with StartProofreading.
void CountingPointManager::SetupProofreading() {
  CountProofreader* proofreader = GetProofreader();
  if (proofreader == nullptr) return;
  proofreader->Reset();
  const auto [min, max] = ProofreadingBox();
  proofreader->SetBox(min, max);
  std::vector<glm::vec3> inside;
  for (const ColorPoint& point : m_points) {
    // Both faces count as inside, matching the proofreader's own region test, so a point exactly
    // on the box's edge is kept.
    const bool inBox = glm::all(glm::greaterThanEqual(point.position, min)) &&
                       glm::all(glm::lessThanEqual(point.position, max));
    if (inBox && IsCountedColor(point.color)) inside.push_back(point.position);
  }
  proofreader->SetupRegions(inside);
}

void CountingPointManager::StartProofreading() {
  CountProofreader* proofreader = GetProofreader();
  if (proofreader == nullptr || !proofreader->HasRegions()) {
    LOG_ERROR("Could not start proofreading; no sample regions have been set up.");
    return;
  }
  // KeepProofreadingOnClose tests this value, so it is set only once the checks above have passed.
  m_state = 1;
  proofreader->Start();
  SetDrawTempPoints(true);
}

void CountingPointManager::ResumeProofreading() {
  CountProofreader* proofreader = GetProofreader();
  if (proofreader == nullptr || !proofreader->CanResume()) {
    LOG_ERROR("Could not resume proofreading; no stored session has sample regions.");
    return;
  }
  m_state = 1;
  proofreader->Resume();
  SetDrawTempPoints(true);
}

void CountingPointManager::EndProofreadingSession() {
  CountProofreader* proofreader = GetProofreader();
  ClearTempPoints(true);
  m_state = 0;
  if (proofreader != nullptr) {
    // Finish must run before GetSession, as it copies the working state into the session and then
    // empties it. When storing is not allowed, the session still stays in memory.
    proofreader->Finish();
    if (MayStore()) m_store.StoreSession(proofreader->GetSession());
  }
}

void CountingPointManager::StopProofreading() {
  EndProofreadingSession();
  m_menusDirty = {true, true};
  RestoreViewAfterProofreading();
  m_proofOutputTimer = 0.0f;
}

void CountingPointManager::KeepProofreadingOnClose() {
  // Without this test, closing outside proofreading would run Finish on an emptied working state
  // and replace the last session with it.
  if (m_state == 1) EndProofreadingSession();
}

// A drawn ROI is simply shown again. Otherwise the three things FocusView changed are undone: the
// octree's box, the render scheme's option and the dense renderer's transform.
void CountingPointManager::RestoreViewAfterProofreading() const {
  if (m_project == nullptr) return;
  ROIManager* roi = m_project->GetROIManager();
  if (roi != nullptr && roi->GetIsRoiDrawn()) {
    roi->SetShowRoi(true);
    return;
  }
  RoiProject* volume = m_project->GetCountingVolume();
  if (volume == nullptr) return;
  const auto [min, max] = CountingVolumeBox(volume->GetTransformation());
  volume->GetOctree()->SetRoi(min, max);
  RenderSchemes* schemes = volume->GetRenderSchemes();
  if (RenderSchemes::Render* render = schemes != nullptr ? schemes->GetCurrentRender() : nullptr)
    render->EnableOption("ROI", false, true);
  // Offsets are fractions of the volume's bounds, as in FocusView, so 0 to 1 spans the whole
  // volume.
  if (const std::shared_ptr<DenseVoxelRenderer> renderer = volume->GetDVR().lock())
    renderer->SetRoiTransform(glm::vec3(0.0f), glm::vec3(1.0f), false);
}
