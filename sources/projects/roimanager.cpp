/*
 * Turns changes of the current ROI box into updates of the octree, the renderer, the database and
 * the room. Selecting, previewing and resetting all go through SetRoiBB, which orders and clamps
 * the corners, refreshes the dimensions and ends in SetShowRoi; that hands the box to the octree
 * in project units and, through FollowBox, to the renderer as fractions of the bounding box.
 * Stored ROIs live twice, in m_list for lookups and in m_store for the database, and InjectDB
 * fills the first from the second. The project and the Core may be null, and the renderer is held
 * weakly, so it is locked afresh for each use and its steps are skipped when it is gone.
 */
#include "projects/roimanager.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include <glm/common.hpp>
#include <glm/vector_relational.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/raster/datatype.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "keyframes/keyframemanager.h"
#include "misc/finiteposition.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "projectfileio/project.h"
#include "projects/itransformation.h"
#include "projects/roiproject.h"

namespace {

// Where `point` lies in `box`, 0 to 1 per axis; an empty axis gives 0.
glm::vec3 NormalisedInRoiBounds(const glm::vec3& point, const BoundingBox& box) {
  // With bounds from -50 to 50 on an axis, a point at 0 gives 50 / 100 = 0.5. Nothing is clamped
  // here: a point outside the bounds gives a value outside 0 to 1.
  const glm::vec3 extent = box.maximum - box.minimum;
  return glm::vec3(extent.x != 0.0f ? (point.x - box.minimum.x) / extent.x : 0.0f,
                   extent.y != 0.0f ? (point.y - box.minimum.y) / extent.y : 0.0f,
                   extent.z != 0.0f ? (point.z - box.minimum.z) / extent.z : 0.0f);
}

bool RoiDemoMode() { return ConfigManager::GetBoolVariable("demoMode"); }

// `value` truncated to uint64: NaN and what lies below 0 give 0, what lies
// past the range its largest value.
uint64_t SaturatingUint64(double value) {
  // Written as a negated comparison so that NaN, which compares false with everything, also
  // returns 0.
  if (!(value > 0.0)) return 0;
  // The literal rounds to 2^64 as a double. Everything from there on must be caught before the
  // cast, because converting a double beyond the integer's range is undefined.
  if (value >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(value);
}

// An exact comparison, without tolerance: the all-zero box is what ResetROI sets and stands for
// "no box", while a tiny real box still counts as one.
bool IsZeroRoiBox(const RoiRecords::aabbf& box) {
  return glm::all(glm::equal(box.minimum, glm::vec3(0.0f))) && glm::all(glm::equal(box.maximum, glm::vec3(0.0f)));
}

}  // namespace

// The store is replaced first because both the list and its ids are read through it. The ids are
// passed beside the entries since they also cover records that could not be read, whose ids must
// not be given out again.
void ROIManager::InjectDB(const ProjectIO::DBAccessor& accessor) {
  m_store = RoiRecordStore(accessor);
  RoiRecordStore::Loaded loaded = m_store.Load();
  m_list.Assign(std::move(loaded.entries), loaded.ids);
  LoadMaskNamesAndColors(accessor);
}

void ROIManager::SetRoiBB(const glm::vec3& a, const glm::vec3& b, bool show) {
  // Both corners are tested before m_box is touched, so a refused call leaves the old box whole.
  if (!IsFinitePosition(a, "An ROI corner") || !IsFinitePosition(b, "An ROI corner")) return;
  m_box.minimum = glm::min(a, b);
  m_box.maximum = glm::max(a, b);
  // Clamping follows the ordering of the corners, so minimum stays at or below maximum. A box
  // wholly outside the bounds collapses onto their nearest face instead of being refused.
  if (m_project != nullptr && m_project->GetTransformation() != nullptr) {
    const BoundingBox bounds = m_project->GetTransformation()->GetBoundingBox();
    m_box.minimum = glm::clamp(m_box.minimum, bounds.minimum, bounds.maximum);
    m_box.maximum = glm::clamp(m_box.maximum, bounds.minimum, bounds.maximum);
  }
  // The slice cut changes the box, so it has to come before the dimensions are computed and before
  // SetShowRoi passes the box on.
  if (m_is2DSegmentationMode) Perform2DSegmentationSlice();
  RecomputeDimensions();
  SetShowRoi(show);
}

void ROIManager::RecomputeDimensions() { m_dimensions = glm::abs(m_box.maximum - m_box.minimum); }

void ROIManager::SetShowRoi(bool show) {
  // Recorded before the project test, so GetShowRoi answers correctly without a project too.
  m_showRoi = show;
  if (m_project == nullptr) return;
  RenderSchemes::Render* render =
      m_project->GetRenderSchemes() != nullptr ? m_project->GetRenderSchemes()->GetCurrentRender() : nullptr;
  const std::shared_ptr<DenseVoxelRenderer> renderer = m_project->GetDVR().lock();
  if (!show) {
    // A painted mask keeps the limit of its box on.
    if (render != nullptr) render->EnableOption("ROI", renderer != nullptr && renderer->GetMaskActive(), true);
    // The last argument true goes with hiding and gives the renderer the whole volume; FollowBox
    // passes false with real fractions.
    if (renderer != nullptr) renderer->SetRoiTransform(glm::vec3(0.0f), glm::vec3(0.0f), true);
    return;
  }
  if (render != nullptr) render->EnableOption("ROI", true, true);
  m_project->GetOctree()->SetRoi(m_box.minimum, m_box.maximum);
  m_project->GetOctree()->ClearCache();
  FollowBox();
}

// The renderer's ROI transform follows the box.
void ROIManager::FollowBox() {
  if (m_project == nullptr || m_project->GetTransformation() == nullptr) return;
  const std::shared_ptr<DenseVoxelRenderer> renderer = m_project->GetDVR().lock();
  if (renderer == nullptr) return;
  const BoundingBox bounds = m_project->GetTransformation()->GetBoundingBox();
  renderer->SetRoiTransform(NormalisedInRoiBounds(m_box.minimum, bounds), NormalisedInRoiBounds(m_box.maximum, bounds),
                            false);
}

BoundingBox ROIManager::GetNormalizedRoiForMarchingCubes() const {
  if (m_project == nullptr || m_project->GetTransformation() == nullptr)
    return BoundingBox{glm::vec3(0.0f), glm::vec3(1.0f)};
  const BoundingBox bounds = m_project->GetTransformation()->GetBoundingBox();
  return BoundingBox{NormalisedInRoiBounds(m_box.minimum, bounds), NormalisedInRoiBounds(m_box.maximum, bounds)};
}

// Clears the box but leaves the stored list and the selected id alone. The zero box is sent to the
// room at once, unlocked.
void ROIManager::ResetROI() {
  SetRoiBB(glm::vec3(0.0f), glm::vec3(0.0f), false);
  m_performRoi = true;
  if (m_project != nullptr) {
    const std::shared_ptr<DenseVoxelRenderer> renderer = m_project->GetDVR().lock();
    // The mask volume is a GL texture; a host without a display has none.
    if (renderer != nullptr && HasCurrentGLContext()) renderer->CreateMaskVolume(false);
    SetRendererMaskActive(false);
    m_project->GetOctree()->ResetMaskedVolume();
  }
  if (MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr)
    ShareBox(*client, aabbf{glm::vec3(0.0f), glm::vec3(0.0f)}, false, false);
}

bool ROIManager::IsRoiValid() const {
  if (!m_showRoi) return true;
  // The division gives the box's size in voxels: with a voxel size of 0.5, an extent of 1.0 is
  // exactly 2 and passes, 0.9 is 1.8 and fails. One short axis is enough to fail.
  return glm::all(glm::greaterThanEqual(m_dimensions / VoxelSize(), glm::vec3(2.0f)));
}

glm::vec3 ROIManager::VoxelSize() const { return m_store.GetVoxelSize(); }

void ROIManager::SaveRoiMeta(bool temporary) {
  // Tested before an id is taken, so an empty box uses none up.
  if (IsZeroRoiBox(m_box)) return;
  const std::optional<int32_t> next = temporary ? m_list.TakeNextTemporaryId() : m_list.TakeNextId();
  if (!next) {
    Log(2, "No %s ROI id is left in this project; the box is not saved.", temporary ? "temporary" : "saved");
    return;
  }
  if (MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr)
    ShareBox(*client, m_box, true, temporary);
  const int32_t id = *next;
  m_selectedRoiId = id;
  const RoiMeta meta{id, m_box};
  m_list.Add(meta);
  if (!RoiDemoMode()) m_store.SaveMeta(meta);
  m_store.SaveCorners(id, m_box.minimum, m_box.maximum);
}

void ROIManager::EraseROI(int32_t id, bool keepRecord) {
  // An id the list does not hold leaves the database untouched. The current box and the selection
  // stay as they are, even when the erased ROI is the selected one.
  if (!m_list.Erase(id)) return;
  if (!RoiDemoMode()) m_store.Erase(id, keepRecord);
}

void ROIManager::SelectRoiByID(int32_t id) {
  // Ends the state that PreviewRoiByID switches on.
  m_isResizingMaskOctree = false;
  m_selectedRoiId = id;
  const RoiMeta* found = m_list.Find(id);
  if (found != nullptr) {
    SetRendererRoiActive(true);
    SetRoiBB(found->bb.minimum, found->bb.maximum, true);
    m_isRoiDrawn = m_locked = true;
    m_performRoi = true;
    SetRendererMaskActive(true);
    m_needRunCountShader = true;
  } else {
    if (m_project != nullptr) m_project->GetOctree()->SetResolutionMode(0);
    SetRendererRoiActive(false);
    // Unlocked before ResetROI, because in 2-D mode cutting a locked box to its slice stores its
    // corners for the selected ROI, and the zero box must not be stored that way.
    m_isRoiDrawn = m_locked = false;
    ResetROI();
  }
  ApplySelection();
}

// What every selection recomputes over the new box.
void ROIManager::ApplySelection() {
  if (m_project == nullptr) return;
  if (const std::shared_ptr<DenseVoxelRenderer> renderer = m_project->GetDVR().lock())
    renderer->GetMaskEdit().ClearPickedMaskIDs();
  m_project->CreateHistogram();
  m_project->GetOctree()->SetCalculateColoc(true);
}

void ROIManager::PreviewRoiByID(int32_t id) {
  const RoiMeta* found = m_list.Find(id);
  if (found == nullptr) return;
  const aabbf box = found->bb;
  m_isRoiDrawn = m_locked = true;
  // Left before SetRoiBB, which would otherwise cut the previewed box to the current slice.
  m_is2DSegmentationMode = false;
  m_isResizingMaskOctree = true;
  SetRoiBB(box.minimum, box.maximum, true);
  if (m_project != nullptr) {
    m_project->GetOctree()->SetResolutionMode(1);
    m_project->GetOctree()->UpdateFixedLevel(0, true);
  }
  SetRendererRoiActive(true);
  SetRendererMaskActive(true);
}

void ROIManager::SetRendererRoiActive(bool active) {
  if (m_project == nullptr) return;
  if (const std::shared_ptr<DenseVoxelRenderer> renderer = m_project->GetDVR().lock()) renderer->SetRoiActive(active);
}

void ROIManager::SetRendererMaskActive(bool active) {
  if (m_project == nullptr) return;
  if (const std::shared_ptr<DenseVoxelRenderer> renderer = m_project->GetDVR().lock()) renderer->SetMaskActive(active);
}

uint64_t ROIManager::GetROIDataSize(int32_t id, int channels) const {
  if (channels == 0 || m_project == nullptr) return 0;
  const ProjectIO::Project file = m_project->GetProjectFile();
  if (!file.Valid()) return 0;
  // Id 0 measures the current box, whether it is shown or not.
  glm::vec3 extent = m_dimensions;
  if (id != 0) {
    const RoiMeta* found = m_list.Find(id);
    if (found == nullptr) return 0;
    extent = glm::abs(found->bb.maximum - found->bb.minimum);
  }
  const Raster::DataType type =
      ProjectIO::DataTypeAndChannelToRasterType(file.GetDataType(), static_cast<ProjectIO::Channels>(channels));
  // A negative type means the file's data type and this channel count have no raster type, so
  // there is no size to give.
  if (static_cast<int>(type) < 0) return 0;
  // A box too large to count (another program's record) is the largest
  // size, not what an overflowing conversion gives.
  const float units = extent.x * extent.y * extent.z;
  // The float literal is 2^64. A NaN volume fails the comparison as well and then gives 0, since
  // it is not above 0 either.
  if (!(units < 18446744073709551615.0f)) return units > 0.0f ? std::numeric_limits<uint64_t>::max() : 0;
  const uint64_t voxels = SaturatingUint64(units);
  const glm::vec3 voxelSize = file.GetVoxelSize();
  // Computed in double, where the product of bytes, volume and frames cannot wrap round. Dividing
  // by one voxel's volume turns cubic units into voxels: 1000 cubic units at a voxel size of 0.5
  // are 1000 / 0.125 = 8000 voxels.
  const double bytes = static_cast<double>(Raster::GetBytesPerVoxel(type)) * static_cast<double>(voxels) *
                       static_cast<double>(file.GetFrameCount());
  return SaturatingUint64(bytes / (static_cast<double>(voxelSize.x) * voxelSize.y * voxelSize.z));
}

std::string ROIManager::ConvertROIDataSizeToString(uint64_t bytes) {
  struct Unit {
    double above;
    double scale;
    const char* name;
  };
  static constexpr Unit kRoiSizeUnits[] = {
      {1e12, 1e-12, " TB"}, {1e9, 1e-9, " GB"}, {1e6, 1e-6, " MB"}, {1000.0, 0.001, " KB"}};
  double value = static_cast<double>(bytes);
  const char* unit = " B";
  for (const Unit& candidate : kRoiSizeUnits) {
    // The units run from largest to smallest, so the first match is the right one. The test is
    // strict: 1000 bytes stay "1000.00  B", while 1500 become "1.50  KB".
    if (value > candidate.above) {
      value *= candidate.scale;
      unit = candidate.name;
      break;
    }
  }
  char text[64];
  std::snprintf(text, sizeof(text), "%.2f %s", value, unit);
  return text;
}

void ROIManager::CreateProofreadingROIs(const glm::ivec3& counts) {
  if (glm::any(glm::lessThan(counts, glm::ivec3(1)))) {
    Log(2, "Proofreading ROIs need at least one cell per axis, not %d x %d x %d.", counts.x, counts.y, counts.z);
    return;
  }
  // Each factor is below 2^31, so the first product fits; past the limit
  // the second is not taken.
  const int64_t plane = int64_t{counts.x} * counts.y;
  if (plane > kMaxProofreadingCells || plane * counts.z > kMaxProofreadingCells) {
    Log(2, "A proofreading grid of %d x %d x %d cells is refused: at most %lld cells.", counts.x, counts.y, counts.z,
        static_cast<long long>(kMaxProofreadingCells));
    return;
  }
  if (m_project == nullptr) return;
  const glm::vec3 stack = m_project->GetStackSize();
  const glm::vec3 half = stack / 2.0f;
  const glm::vec3 cell = stack / glm::vec3(counts);
  const glm::vec3 margin = 0.1f * cell;
  for (int i = 0; i < counts.x; ++i) {
    for (int j = 0; j < counts.y; ++j) {
      for (int k = 0; k < counts.z; ++k) {
        const glm::vec3 index(i, j, k);
        const std::optional<int32_t> id = m_list.TakeNextId();
        // The cells made so far stay stored, so the menus are marked for rebuilding here as well.
        if (!id) {
          Log(2, "No saved ROI id is left in this project; the proofreading grid stops short.");
          SetAreMenusDirty(true, true);
          return;
        }
        RoiMeta meta;
        meta.id = *id;
        // Cells are laid out from 0 and shifted by half the stack, because the project's space is
        // centred on the volume. For a stack of 100 and 2 cells, the cell is 50 and the margin 5:
        // cell 0 spans -50 (clamped from -55) to 10, cell 1 spans -5 to 50 (clamped from 60), so
        // the two overlap from -5 to 10.
        meta.bb.minimum = glm::max(-half, cell * index - margin - half);
        meta.bb.maximum = glm::min(half, cell * (index + 1.0f) + 2.0f * margin - half);
        m_list.Add(meta);
        m_store.SaveMeta(meta);
        m_store.SaveCorners(meta.id, m_box.minimum, m_box.maximum);
      }
    }
  }
  SetAreMenusDirty(true, true);
}

// The user's key frame covering the current time takes the world state
// again, so that the story keeps the box as it was just edited.
void ROIManager::UpdateKeyFrame() {
  KeyFrameManager* const keyFrames = m_core != nullptr ? m_core->GetKeyFrameManager() : nullptr;
  if (keyFrames != nullptr) keyFrames->RecaptureCoveringKeyFrame(false);
}

void ROIManager::SetIsRoiDrawn(bool drawn) {
  m_isRoiDrawn = drawn;
  m_is2DSegmentationMode = false;
}

// Reading clears the request, so several requests between two calls count as one, and a caller
// that gets true must act on it.
bool ROIManager::ResetNeedRunCountShader() {
  const bool needed = m_needRunCountShader;
  m_needRunCountShader = false;
  return needed;
}

void ROIManager::SetColocChannels(int component, int channel) {
  if (component == 0 || component == 1) m_colocChannels[component] = channel;
}
