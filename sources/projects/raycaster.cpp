/*
 * Turns the ray profiles of a cast through a box into thickness, porosity and grey-level figures,
 * and keeps saved measurements as numbered sites. SetRayResults only stores profiles and raises
 * m_needsEvaluation; Update, or FollowSharedBox after its forced cast, then evaluates them:
 * surfaces per ray, median filter, thickness, voxels, in that order because later steps read what
 * earlier ones leave. m_castPending marks a measurement that can still be saved, and ResetRays
 * leaves m_transform all zero to mean no box. In a room or during a narration, box and save follow
 * the world state.
 */
#include "projects/raycaster.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/raster/datatype.h"
#include "foundation/voxels/pyramid/projectblockaccess.h"
#include "foundation/voxels/statistics/volumestatistics.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqcollision/nqcollisionmesh.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/project.h"
#include "projects/itransformation.h"
#include "projects/raycastproject.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"

namespace {

// The volume step reads at most this many bytes, choosing a coarser level
// for larger slabs.
constexpr double kMaxVolumeBytes = 1000000.0;
// How long a follower's forced cast may take before it gives up.
constexpr double kForcedCastSeconds = 3.0;

// Lays the points out as x, y, z in turn, so point i starts at float 3 * i and the triangles'
// point indices stay usable unchanged.
std::vector<float> Flatten(const std::vector<glm::vec3>& points) {
  std::vector<float> flat;
  flat.reserve(points.size() * 3);
  for (const glm::vec3& p : points) flat.insert(flat.end(), {p.x, p.y, p.z});
  return flat;
}

void SetMesh(NQ::CollisionMesh& mesh, const std::vector<glm::vec3>& points, std::vector<int32_t> triangles) {
  std::vector<float> vertices = Flatten(points);
  mesh.SetGeometry(vertices, triangles);
}

// Whether a ray from `origin` along `direction` lies inside the closed
// mesh (a positive odd number of crossings), and the nearest distance.
bool Inside(const NQ::CollisionMesh& mesh, const glm::vec3& origin, const glm::vec3& direction, float& distance) {
  // A point within a closed surface leaves it through one crossing, or three if the surface folds;
  // a point in front of it enters and leaves, giving two. The parity therefore decides, and
  // `distance` is only meaningful to callers when the answer is true.
  int crossings = 0;
  return mesh.RayIntersectCount(origin, direction, distance, crossings) && crossings > 0 && crossings % 2 == 1;
}

}  // namespace

RayCaster::RayCaster(Core* core, ProjectSource currentProject, IProgressSink* progress)
    : m_core(core), m_currentProject(std::move(currentProject)), m_progress(progress) {
  // The profiles start at full length and zero, so a reader of the intensity profile gets
  // kProfileEntries entries before the first cast too.
  m_profiles.rayMeans.assign(1, std::vector<float>(RayCastMath::kProfileEntries, 0.0f));
  m_profiles.meanProfile.assign(RayCastMath::kProfileEntries, 0.0f);
  m_profiles.intensity.assign(RayCastMath::kProfileEntries, glm::vec4(0.0f));
}

// The room's box goes with the project's other shared items, as the
// project closes (VoxelProject::ClearSharedItems), or stays when they do.
RayCaster::~RayCaster() {
  // The armed capture calls back into this object, so it is dropped before anything else is torn
  // down. Deleting the texture below needs the GL context, hence the render thread.
  DisarmExportCapture();
  RemoveSiteLabels();
  if (m_mapTexture != 0) glDeleteTextures(1, &m_mapTexture);
}

// Map mode 3 hides the map without discarding the image, so switching back to another mode shows
// it again.
bool RayCaster::HasMap() const { return m_hasResults && m_mapImage != nullptr && m_mapMode != 3; }

void RayCaster::SetMapImage(const Raster& image) {
  // Cleared before the checks, so a refused image leaves no map instead of the previous one.
  m_mapImage = nullptr;
  if (!image.Valid()) return;
  if (image.GetDataType() != Raster::RGBA8 || image.GetData() == nullptr) {
    LOG_ERROR("Ray caster: a map image must be an RGBA8 picture of the grid");
    return;
  }
  m_mapImage = std::make_shared<Raster>(image);
}

void RayCaster::UploadMapTexture() {
  if (m_mapImage == nullptr) return;
  if (m_mapTexture == 0) glGenTextures(1, &m_mapTexture);
  const glm::ivec3 size = m_mapImage->GetSize();
  // The layer index is clamped to the layers the image has: mode 2 on a single-layer image uploads
  // layer 0.
  const Raster layer = m_mapImage->Crop(glm::ivec3(0, 0, std::clamp(m_mapMode, 0, size.z - 1)), glm::ivec3(size.x, size.y, 1));
  glActiveTexture(GL_TEXTURE5);
  glBindTexture(GL_TEXTURE_2D, m_mapTexture);
  // RGBA8 rows are a multiple of four bytes at any width, so an alignment of 4 reads the tightly
  // packed rows correctly. It is set here because the pixel store state is global to the context
  // and other code may have changed it.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, layer.GetSize().x, layer.GetSize().y, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               layer.GetData());
  // Nearest filtering keeps one flat colour per ray; blending neighbours would show values no ray
  // measured.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Unit 0 is made active again, so later texture calls that assume it do not rebind unit 5 and
  // lose the map.
  glActiveTexture(GL_TEXTURE0);
}

void RayCaster::UpdateGridSize(const glm::vec3& voxelSize) { m_gridSize = RayCastMath::GridSize(m_transform, voxelSize); }

// Remembers the box as it was before the driver widened it. CollapseExpandedGrid uses both values
// once and then clears them.
void RayCaster::SetGridExpansion(bool expanded, const glm::mat4& original) {
  m_gridExpanded = expanded;
  m_preExpansionTransform = original;
}

// The second list is not used. When TakeResults refuses the delivery, the flags keep their state,
// so earlier results stay shown and are not evaluated again.
void RayCaster::SetRayResults(const std::vector<std::vector<float>>& sums, const std::vector<std::vector<float>>&,
                              const std::vector<std::vector<float>>& counts) {
  if (!RayCastMath::TakeResults(sums, counts, m_profiles)) return;
  m_hasResults = true;
  m_needsEvaluation = true;
}

// Moving a threshold only asks for a new evaluation of the stored profiles; no new cast is needed.
void RayCaster::SetRayThresholds(const glm::vec2& nearFar) {
  m_near = nearFar.x;
  m_far = nearFar.y;
  m_needsEvaluation = true;
}

void RayCaster::SetExportPending(bool pending) {
  // Only the change from idle to pending allows a new CSV. Setting true again during a running
  // export must not clear the mark, or Update would write the file a second time.
  if (pending && !m_exportPending->load()) m_csvWritten = false;
  *m_exportPending = pending;
}

// The box spans -1 to 1 on its own axes, so an edge is twice the matching matrix column: a column
// of length 0.5 gives an edge of 1.
glm::vec3 RayCaster::GetBoxSize() const {
  const glm::mat3 edges = 2.0f * glm::mat3(m_transform);
  return glm::vec3(glm::length(edges[0]), glm::length(edges[1]), glm::length(edges[2]));
}

RayCastMath::Measurement RayCaster::GetMeasurement() const {
  return {m_averageThickness, static_cast<float>(m_averageGrayLevel), m_porosity, m_slabGraySum,
          m_crossSectionArea, m_coreCount,  m_coreGraySum};
}

void RayCaster::EvaluateResults(const ProjectIO::Project& file, const glm::vec3& stackSize) {
  m_rayExtents = RayCastMath::FindSurfaces(m_profiles, m_near, m_far);
  m_averageThickness = 0.0f;
  m_porosity = 0.0f;
  // Cleared before the early return, so a cast in which no ray found material is not evaluated
  // again on the next frames.
  m_needsEvaluation = false;
  if (RayCastMath::LargestExtent(m_rayExtents) == 0.0f) return;
  Evaluate(file, stackSize);
}

// Works on a square grid of n by n rays stored row by row. In m_rayExtents, x and y hold where the
// layer begins and ends on the ray, as y coordinates of the box, until MeasureThickness replaces
// y.
void RayCaster::Evaluate(const ProjectIO::Project& file, const glm::vec3& stackSize) {
  int n = static_cast<int>(std::sqrt(static_cast<double>(m_rayExtents.size())));
  if (n < 1 || m_profiles.grid.size() < m_rayExtents.size()) return;
  // Half the filter window: a size of 5 gives 2 neighbours on either side.
  const int h = file.GetMedianFilterSize() / 2;
  RayCastMath::MedianFilter(m_rayExtents, n, h);
  if (m_gridExpanded) {
    CollapseExpandedGrid(n, h);
    // Must match the rows CollapseExpandedGrid keeps. With n = 16 and h = 2 it keeps rows 3 to 12,
    // which is 10 = 16 - 2 * 3. Fewer than 2 rays a side span no triangle, so the evaluation ends
    // there.
    n = std::max(0, n - 2 * (h + 1));
    if (n < 2) return;
  }

  std::vector<glm::vec3> front;
  std::vector<glm::vec3> back;
  for (size_t i = 0; i < m_rayExtents.size(); ++i) {
    const glm::vec2& xz = m_profiles.grid[i];
    // The grid gives the box's x and z and the extent its y; the box matrix takes the point to
    // project coordinates. After a collapse, m_transform is already the original box, which is
    // what the re-expressed grid needs.
    front.emplace_back(m_transform * glm::vec4(xz.x, m_rayExtents[i].x, xz.y, 1.0f));
    back.emplace_back(m_transform * glm::vec4(xz.x, m_rayExtents[i].y, xz.y, 1.0f));
  }
  const std::vector<int32_t> triangles = RayCastMath::GridTriangles(n);
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const glm::vec3 normal = glm::cross(front[static_cast<size_t>(triangles[t + 1])] - front[static_cast<size_t>(triangles[t])],
                                        front[static_cast<size_t>(triangles[t + 2])] - front[static_cast<size_t>(triangles[t])]);
    // Unit normals are added, so a triangle counts the same whatever its area. Triangles without
    // area are left out, since normalising a zero vector gives not-a-number and would spoil the
    // sum.
    if (glm::length(normal) > 0.0f) m_surfaceNormal += glm::normalize(normal);
  }
  if (glm::length(m_surfaceNormal) > 0.0f) m_surfaceNormal = glm::normalize(m_surfaceNormal);

  // Has to run before MeasureVoxels, which derives the core's limits from m_averageThickness.
  MeasureThickness(front, back, triangles);
  MeasureVoxels(file, stackSize, front, back, n);
}

// The driver enlarged the box by a border of rays so that the median
// window has neighbours at the original edge; the border goes, and the
// kept rays are re-expressed in the original box.
void RayCaster::CollapseExpandedGrid(int n, int h) {
  // Goes from the widened box to project coordinates and on to the original box, so the points
  // keep their place in the volume while their coordinates change.
  const glm::mat4 toOriginal = glm::inverse(m_preExpansionTransform) * m_transform;
  std::vector<glm::vec3> extents;
  std::vector<glm::vec2> grid;
  std::vector<std::vector<float>> means;
  for (int r = h + 1; r <= n - h - 2; ++r)
    for (int c = h + 1; c <= n - h - 2; ++c) {
      // `n` is still the widened side here, so the index is into the old arrays. New lists are
      // filled and swapped in afterwards because the old ones are read throughout the loop.
      const size_t i = static_cast<size_t>(r * n + c);
      const glm::vec2& xz = m_profiles.grid[i];
      const glm::vec4 f = toOriginal * glm::vec4(xz.x, m_rayExtents[i].x, xz.y, 1.0f);
      const glm::vec4 b = toOriginal * glm::vec4(xz.x, m_rayExtents[i].y, xz.y, 1.0f);
      extents.emplace_back(f.y, b.y, 0.0f);
      grid.emplace_back(f.x, f.z);
      if (i < m_profiles.rayMeans.size()) means.push_back(m_profiles.rayMeans[i]);
    }
  m_rayExtents = std::move(extents);
  m_profiles.grid = std::move(grid);
  m_profiles.rayMeans = std::move(means);
  // The box changes only after the loop, as `toOriginal` and the grid belong to the widened one.
  // Clearing the flag keeps a later evaluation of the same results from trimming the border twice.
  m_transform = m_preExpansionTransform;
  m_gridExpanded = false;
  m_preExpansionTransform = glm::mat4(1.0f);
}

// Shoots from the front points along the surface normal to the back surface, so a tilted layer is
// measured across itself and not along the rays. Afterwards y of an extent is the thickness at
// that ray and z its share of the largest, or -1 where nothing was hit.
void RayCaster::MeasureThickness(const std::vector<glm::vec3>& front, const std::vector<glm::vec3>& back,
                                 const std::vector<int32_t>& triangles) {
  NQ::CollisionMesh backSurface;
  SetMesh(backSurface, back, triangles);
  float sum = 0.0f;
  float largest = 0.0f;
  int hits = 0;
  for (size_t i = 0; i < front.size(); ++i) {
    float t = 0.0f;
    if (glm::length(m_surfaceNormal) > 0.0f && backSurface.RayIntersect(front[i], m_surfaceNormal, t)) {
      m_rayExtents[i].y = t;
      sum += t;
      largest = std::max(largest, t);
      ++hits;
    } else {
      m_rayExtents[i].z = -1.0f;
    }
  }
  // Rays without a hit do not count in the average, and no hit at all gives 0 instead of a
  // division by zero.
  m_averageThickness = hits > 0 ? sum / static_cast<float>(hits) : 0.0f;
  // Hits of 2 and 4 get 0.5 and 1. The test on y also keeps `largest` above zero for the division.
  for (glm::vec3& e : m_rayExtents)
    if (e.z >= 0.0f && e.y > 0.0f) e.z = e.y / largest;
}

void RayCaster::MeasureVoxels(const ProjectIO::Project& file, const glm::vec3& stackSize,
                              const std::vector<glm::vec3>& front, const std::vector<glm::vec3>& back, int n) {
  // Front points come first and back points after them, the vertex order handed to the mesh along
  // with SolidTriangles.
  std::vector<glm::vec3> points = front;
  points.insert(points.end(), back.begin(), back.end());
  NQ::CollisionMesh solid;
  SetMesh(solid, points, RayCastMath::SolidTriangles(n));
  const std::vector<glm::vec3> slabCorners = RayCastMath::SlabCorners(m_transform, m_near, m_far);
  NQ::CollisionMesh slab;
  SetMesh(slab, slabCorners, RayCastMath::SlabTriangles());
  m_crossSectionArea = glm::length(slabCorners[1] - slabCorners[0]) * glm::length(slabCorners[2] - slabCorners[0]) *
                       RayCastMath::SquareMetresPerSquareUnit(file.GetVoxelUnit());

  const glm::vec3 voxelSize = file.GetVoxelSize();
  const glm::vec3 dimensions = stackSize / voxelSize;
  const ProjectIO::CoordinateFrame frame(voxelSize, dimensions);
  // Infinite starting bounds let the first corner set both; the box may be rotated, so all corners
  // are needed for the enclosing voxel range.
  glm::vec3 low(INFINITY);
  glm::vec3 high(-INFINITY);
  for (const glm::vec3& corner : slabCorners) {
    const glm::vec3 voxel = frame.FromCustomFrame(corner, ProjectIO::CoordinateFrame::BottomLeft,
                                                  ProjectIO::CoordinateFrame::Voxels);
    low = glm::min(low, voxel);
    high = glm::max(high, voxel);
  }
  // Voxels outside the volume are no part of the sample (they would count
  // as pores).
  const glm::ivec3 lo = glm::clamp(glm::ivec3(glm::floor(low)), glm::ivec3(0), glm::ivec3(dimensions));
  // Rounded up and used as an exclusive end, so a partly covered last voxel is still read.
  const glm::ivec3 hi = glm::clamp(glm::ivec3(glm::ceil(high)), glm::ivec3(0), glm::ivec3(dimensions));
  const ProjectIO::DataType type = file.GetDataType();
  const int channels = static_cast<int>(file.GetChannelCount());
  const Raster::DataType rasterType = ProjectIO::DataTypeAndChannelToRasterType(type, file.GetChannelCount());
  const double voxelBytes = static_cast<double>(Raster::GetSampleSize(rasterType)) * Raster::GetChannelCount(rasterType);
  const int height = file.GetPyramidHeight();
  glm::ivec3 size = hi - lo;
  int level = 0;
  // Halving the size cuts the bytes to about an eighth. A slab of 400 x 400 x 50 voxels at 2 bytes
  // is 16,000,000 bytes, then 2,000,000, then 240,000 at 100 x 100 x 12, so level 2 is read. The
  // product is formed in double, as large slabs would overflow an int; the pyramid height bounds
  // the loop.
  while (static_cast<double>(size.x) * size.y * size.z * voxelBytes > kMaxVolumeBytes && level < height) {
    size /= 2;
    ++level;
  }
  // Both ends are divided and then subtracted: at step 4, lo = 5 and hi = 21 give offset 1 and
  // extent 4. A slab outside the volume or thinner than one coarse voxel can come out empty and is
  // not read.
  const int step = 1 << level;
  const glm::ivec3 offset = lo / step;
  const glm::ivec3 extent = hi / step - offset;
  if (extent.x <= 0 || extent.y <= 0 || extent.z <= 0) return;
  // `level` counts halvings from full resolution, while the pyramid is addressed from its other
  // end, hence height - level.
  const Raster block = GetCustomBlock(file, 0, height - level, glm::vec3(offset), glm::vec3(extent), true);
  if (!block.Valid()) {
    LOG_ERROR("Ray caster: the slab's voxels could not be read");
    return;
  }

  // Grey levels in the source's units: float samples may be stored mapped
  // onto 0 to 1, signed ones shifted. Pores are the voxels stored as 0.
  const ProjectIO::SampleMapping mapping = file.GetSampleMapping();
  double slabSum = 0.0;
  double coreSum = 0.0;
  double solidCount = 0.0;
  double poreCount = 0.0;
  // The core leaves out an eighth of the average thickness at either surface, where voxels mix
  // material and surroundings: a thickness of 8 keeps distances from 1 to 7.
  const float coreNear = 0.125f * m_averageThickness;
  const float coreFar = 0.875f * m_averageThickness;
  for (int z = 0; z < extent.z; ++z)
    for (int y = 0; y < extent.y; ++y)
      for (int x = 0; x < extent.x; ++x) {
        const glm::vec3 p = frame.ToCustomFrame(glm::vec3(lo + glm::ivec3(x, y, z) * step),
                                                ProjectIO::CoordinateFrame::BottomLeft,
                                                ProjectIO::CoordinateFrame::Voxels);
        const double value = VolumeStatistics::ReadVoxelSample(block, {x, y, z}, channels, 0, type);
        if (std::isnan(value)) continue;  // no value: neither material, pore nor slab grey
        // Sums use the converted grey, but the pore test below uses the stored value, because a
        // mapping may turn a stored 0 into another grey.
        const double grey = mapping.ToSource(value, 0);
        float t = 0.0f;
        // The solid is tested first and the slab only otherwise, so a voxel inside both adds to
        // the slab sum once. `t` is the distance along the surface normal to the nearest crossing,
        // which places the voxel within the layer's depth.
        if (Inside(solid, p, m_surfaceNormal, t)) {
          slabSum += grey;
          if (t >= coreNear && t <= coreFar) {
            if (value != 0.0) {
              coreSum += grey;
              solidCount += 1.0;
            } else {
              poreCount += 1.0;
            }
          }
        } else if (Inside(slab, p, m_surfaceNormal, t)) {
          slabSum += grey;
        }
      }
  // A voxel read at this level stands for 8^level full-resolution voxels, 64 at level 2. The core
  // count and core sum are kept as read; the averages below are ratios, in which such a factor
  // would cancel.
  m_slabGraySum = slabSum * std::pow(8.0, level);
  m_coreCount = solidCount + poreCount;
  m_coreGraySum = coreSum;
  // An empty core would divide by zero. Pores count in the divisor: 75 solid voxels of grey 100
  // and 25 pores give an average of 75 and a porosity of 0.25.
  if (m_coreCount > 0.0) {
    m_averageGrayLevel = coreSum / m_coreCount;
    m_porosity = static_cast<float>(poreCount / m_coreCount);
  }
}

// Clearing the pending mark makes a second call do nothing, so one cast yields at most one site.
// The site copies the box before ResetRays zeroes it.
void RayCaster::SaveSite() {
  if (!m_castPending) return;
  m_sites[m_siteCounter] = Site{m_averageThickness, static_cast<float>(m_averageGrayLevel), m_porosity,
                                m_slabGraySum,      m_crossSectionArea, m_coreCount,
                                m_coreGraySum,      m_transform};
  ++m_siteCounter;
  m_castPending = false;
  ResetRays();
  m_menusDirty = {true, true};
}

void RayCaster::ResetRays() {
  m_profiles.intensity.assign(RayCastMath::kProfileEntries, glm::vec4(0.0f));
  m_hasResults = false;
  m_needsEvaluation = false;
  // Zero and not identity: FollowSharedBox reads an identity box from the room as the order to
  // clear the sites.
  m_transform = glm::mat4(0.0f);
}

void RayCaster::ClearSites() {
  // Sharing the identity matrix is how followers learn that the sites are gone; see
  // FollowSharedBox.
  ShareBox(glm::mat4(1.0f));
  m_sites.clear();
  m_siteCounter = 0;
}

bool RayCaster::InRoom() const {
  const MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  return client != nullptr && client->GetState() == MultiplayerClient::Connected;
}

// Recording is a client state of its own, distinct from Connected, so InRoom is false then and the
// machine still saves by itself.
bool RayCaster::Recording() const {
  const MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  return client != nullptr && client->GetState() == MultiplayerClient::Recording;
}

bool RayCaster::NarrationPlaying() const {
  const MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  return client != nullptr && client->IsNarrationPlaying();
}

void RayCaster::ShareBox(const glm::mat4& box) const {
  MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  if (client != nullptr) client->UpdateRayCasterTransform(box);
}

// The label is built from the passed box because SaveSite has zeroed m_transform by then. The
// reset and the dirty marks are repeated since SaveSite returns early when no cast is pending.
void RayCaster::SaveAndLabel(glm::mat4 box) {
  SaveSite();
  BuildResultsText(box);
  ResetRays();
  m_menusDirty = {true, true};
}

RayCastProject* RayCaster::CurrentProject() const { return m_currentProject ? m_currentProject() : nullptr; }

void RayCaster::Update(float) {
  RayCastProject* project = CurrentProject();
  if (m_hasResults) {
    // Without a project there is nothing to measure in, and during an export the preview must not
    // appear in the picture, so unsaved results are discarded in both cases.
    if (project == nullptr || m_exportPending->load()) {
      ResetRays();
    } else {
      DrawBox(m_transform, nullptr);
      if (m_needsEvaluation) EvaluateResults(project->GetProjectFile(), project->GetStackSize());
      // Skipping the preview saves in the frame that evaluated. In a room or narration the shared
      // saved flag decides instead, so that all participants save the same measurement.
      if (m_skipPreview && !InRoom() && !NarrationPlaying()) {
        // m_core needs no check here: Recording is true only when a client was obtained from it.
        if (Recording()) m_core->GetMultiplayerClient()->UpdateIsRayCasterSaved(true);
        SaveAndLabel(m_transform);
      }
      if (m_showRays) DrawRays();
    }
  }
  if (m_exportPending->load() && !m_csvWritten) {
    // Marked before the write, so a failed export is not tried again on each frame while the flag
    // stays set.
    m_csvWritten = true;
    ExportCsv();
  }
  // Either condition implies a Core with a client, which is why FollowSharedBox uses m_core
  // unchecked.
  if (InRoom() || NarrationPlaying()) FollowSharedBox(project);
  CastOnLaunch(project);
  if (project == nullptr) return;
  DrawSites(project);
  DrawSiteLabels(project->GetGrFront());
}

void RayCaster::FollowSharedBox(RayCastProject* project) {
  const StateSync::WorldState* world = m_core->GetWorldState();
  if (world == nullptr) return;
  using Record = StateSync::GlobalStateRecord;
  const glm::mat4 shared = world->GetField<glm::mat4>(Record::RayCasterTransform);
  const bool saved = world->GetField<uint8_t>(Record::IsRayCasterSaved) != 0;
  // Identity means no sites, so this runs on each frame until a box is shared, and it ends a local
  // cast as well.
  if (shared == glm::mat4(1.0f)) {
    m_sites.clear();
    RemoveSiteLabels();
    m_siteCounter = 0;
    ResetRays();
    m_menusDirty = {true, true};
    return;
  }
  // After a save m_transform is zero while the room still holds the saved box. Without this
  // comparison with the newest site, the next frame would take that box for a new one and cast it
  // again.
  const bool alreadySaved = !m_sites.empty() && m_sites.rbegin()->second.transform == shared;
  // While the grid is widened, m_transform differs from the shared box on purpose; replacing it
  // then would break the collapse.
  if (shared != m_transform && !alreadySaved && !m_gridExpanded) {
    m_transform = shared;
    if (!m_core->HasAttachedProject() && project != nullptr) {
      m_castPending = true;
      // This cast blocks for up to the time limit, so its results can be evaluated at once and a
      // saved flag that is already set finds a finished measurement below.
      if (!project->CastRaysNow(kForcedCastSeconds)) LOG_WARNING("Ray caster: the shared cast did not finish");
      if (m_needsEvaluation) EvaluateResults(project->GetProjectFile(), project->GetStackSize());
      m_menusDirty = {true, true};
    }
  }
  // The world state keeps its flag set, so the pending mark is what limits this to one save per
  // cast.
  if (saved && m_castPending) SaveAndLabel(shared);
}

void RayCaster::CastOnLaunch(RayCastProject* project) {
  if (m_launchHandled || project == nullptr || InRoom() || NarrationPlaying()) return;
  // Set only once a project is there and no shared session rules the box, so earlier frames merely
  // postpone the launch cast. From then on it is decided for good, even if the setting is off.
  m_launchHandled = true;
  const ITransformation* placement = project->GetTransformation();
  if (!ConfigManager::GetBoolVariable("rayCastOnLaunch") || placement == nullptr) return;
  const BoundingBox box = placement->GetBoundingBox();
  const glm::vec3 d = box.maximum - box.minimum;
  const float s = placement->GetScale();
  const glm::vec3 c = placement->GetScaleCorrection();
  // The centre of the box's top face for a box centred on the origin.
  const glm::vec3 top((box.minimum.x + box.maximum.x) / 2.0f, (box.minimum.y + box.maximum.y) / 2.0f,
                      (box.maximum.z - box.minimum.z) / 2.0f);
  // A quarter turn about x: the box's y axis becomes the project's z.
  const glm::mat4 quarter(glm::vec4(1, 0, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(0, -1, 0, 0), glm::vec4(0, 0, 0, 1));
  glm::mat4 placementOfBox = quarter * placement->GetInverseCorrectedTransform() * placement->GetRotation();
  // Replaces the translation the product brought along; only its axes are wanted, with the origin
  // at the top face.
  placementOfBox[3] = glm::vec4(top, 1.0f);
  // The smaller half extent serves both directions across, so the square grid stays within the
  // volume. Extents of 2 x 4 x 1 at scale and correction 1 give 1 across and 0.5 in depth.
  const float across = std::min(0.5f * s * c.x * d.x, 0.5f * s * c.y * d.y);
  const float depth = 0.5f * s * c.z * d.z;
  // The shift applies in the box's own units, before scaling: y from -1 to 1 becomes -2 to 0,
  // which puts the entry side at the top face and the rest of the box below it.
  m_transform = glm::translate(glm::scale(placementOfBox, glm::vec3(across, depth, across)), glm::vec3(0, -1, 0));
  m_castPending = true;
  // Update has already passed its evaluation step at this point, so the results are evaluated in
  // the next frame at the earliest.
  project->CastRays();
  m_menusDirty = {true, true};
}

void RayCaster::DrawSites(RayCastProject* project) {
  GeometryRenderer* renderer = project->GetGrFront();
  if (renderer == nullptr) return;
  UserGeometrySync local;
  for (const auto& [number, site] : m_sites) DrawBoxEdges(renderer, &local, site.transform, 0.003f);
}

RayCastMath::SampleInfo RayCaster::SampleInfoOf(RayCastProject* project) const {
  RayCastMath::SampleInfo sample;
  if (project == nullptr) return sample;
  const ProjectIO::Project file = project->GetProjectFile();
  sample.voxelSize = file.GetVoxelSize();
  sample.voxelUnit = file.GetVoxelUnit();
  // Converted to double before multiplying: 2048 voxels a side already make about 8.6 billion,
  // more than 32 bits hold.
  const glm::dvec3 voxels(file.GetProjectDimensionsInUnitVoxels());
  sample.totalVoxels = voxels.x * voxels.y * voxels.z;
  sample.totalGrayLevel = file.GetSourceGrayLevelEstimate(0);
  sample.sampleWeight = file.GetSampleWeight();
  sample.useDensityRatio = file.GetUseDensityRatio();
  sample.densityRatio = file.GetGrayLevelDensityRatio();
  return sample;
}
