#pragma once
// RayCaster: measures a layer of material that crosses a box placed in a
// voxel project. The octree driver samples the volume along a square grid
// of rays through the box (RayCastTarget); from the per-ray profiles this
// finds where the layer begins and ends on every ray, builds the two
// surfaces, measures the thickness along the mean surface normal and
// classifies the layer's voxels for porosity and grey-level sums. A
// measurement can be saved as a numbered site; sites show as labels,
// their boxes are drawn, and all of them export as CSV
// (raycasterresults.cpp). The arithmetic is RayCastMath's.
//
// A cast: box set and cast pending (the tool, the cast on launch, or the
// room's shared box) -> the driver delivers results -> Update evaluates and
// previews them -> saved (SaveSite) or discarded (ResetRays, an export, no
// current project). In a room, or while a narration plays, the box and the
// "saved" event follow the world state's "RayCasterTransform" and
// "IsRayCasterSaved" items.
//
// Every volume project owns one, made with the project's Core (null: a
// plain holder that draws and shares nothing), a way to find the project
// the casts measure in (a RayCastProject), and the Core's progress sink,
// which shows the end of an export (null: nothing is shown). Results that
// would be not-a-number (an empty core region, no thickness hit) are not
// stored: those values stay 0.
//
// Thread: render thread, except the export picture task, which ends the
// export by clearing the atomic export flag from a worker.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "foundation/voxels/raster/raster.h"
#include "foundation/voxels/octreedriver/raycasttarget.h"
#include "projects/raycastmath.h"

class CaptureReciever;

class Core;
class GeometryRenderer;
class InteractivePoint;
class IProgressSink;
class RayCastProject;
class UserGeometrySync;
namespace NQ {
class Texture;
using TexturePtr = std::shared_ptr<Texture>;
}  // namespace NQ
namespace ProjectIO {
class Project;
}

class RayCaster : public RayCastTarget {
 public:
  struct Site {
    float averageThickness = 0.0f;
    float averageGrayLevel = 0.0f;
    float porosity = 0.0f;
    double slabGraySum = 0.0;
    float crossSectionArea = 0.0f;
    double coreCount = 0.0;
    double coreGraySum = 0.0;
    glm::mat4 transform{1.0f};
  };
  // One per site made on this machine.
  struct SiteLabel {
    glm::ivec2 textSize{0};
    NQ::TexturePtr textTexture;
    glm::ivec2 numberSize{0};
    NQ::TexturePtr numberTexture;
    glm::mat4 transform{1.0f};
    // Grab-able marker in the object scene "Default"; the label hangs at
    // its project position (`markerPosition`), which follows the marker
    // when the user moves it.
    std::shared_ptr<InteractivePoint> marker;
    glm::vec3 markerPosition{0.0f};
  };

  // Answers the project the casts measure in now: the one the tools work
  // on (the Core's current project), which need not be the ray caster's
  // own; null, or an empty source, for none.
  using ProjectSource = std::function<RayCastProject*()>;

  RayCaster(Core* core, ProjectSource currentProject, IProgressSink* progress);
  ~RayCaster();
  RayCaster(const RayCaster&) = delete;
  RayCaster& operator=(const RayCaster&) = delete;

  // Once per frame, from the owning project's update.
  void Update(float dt);

  // RayCastTarget.
  bool HasMap() const override;
  void UploadMapTexture() override;
  void UpdateGridSize(const glm::vec3& voxelSize) override;
  glm::vec2 GetGridSize() const override { return m_gridSize; }
  void SetGridSize(const glm::vec2& size) override { m_gridSize = size; }
  float GetMaxGridSize() const override { return static_cast<float>(RayCastMath::kMaxGridSize); }
  glm::mat4 GetTransform() const override { return m_transform; }
  void SetTransform(const glm::mat4& box) override { m_transform = box; }
  void SetGridExpansion(bool expanded, const glm::mat4& original) override;
  // An empty delivery changes nothing.
  void SetRayResults(const std::vector<std::vector<float>>& sums, const std::vector<std::vector<float>>& third,
                     const std::vector<std::vector<float>>& counts) override;

  // Fractions of the ray length from the entry face.
  void SetRayThresholds(const glm::vec2& nearFar);
  glm::vec2 GetRayThresholds() const { return {m_near, m_far}; }
  bool HasResults() const { return m_hasResults; }
  bool GetNeedsEvaluation() const { return m_needsEvaluation; }
  void SetCastPending(bool pending) { m_castPending = pending; }
  bool GetCastPending() const { return m_castPending; }
  // Starts an export (or ends one); the CSV is written once per export.
  void SetExportPending(bool pending);
  bool GetExportPending() const { return m_exportPending->load(); }
  void SetShowRays(bool show) { m_showRays = show; }
  bool GetShowRays() const { return m_showRays; }
  void SetSkipPreview(bool skip) { m_skipPreview = skip; }
  bool GetSkipPreview() const { return m_skipPreview; }
  // A picture of the grid to colour the box's part of the volume with in
  // place of the palette: RGBA8, one pixel per ray (column, row), up to
  // three layers, of which the map mode picks one. Shown while there are
  // results; an empty raster removes the map. An image of another type is
  // refused (logged, no map): its rows would not be what the upload reads.
  void SetMapImage(const Raster& image);
  // Layer of the map image to show; 3 shows none.
  void SetMapMode(int mode) { m_mapMode = mode; }
  int GetMapMode() const { return m_mapMode; }
  std::pair<bool, bool> GetAreMenusDirty() const { return m_menusDirty; }
  void SetAreMenusDirty(const std::pair<bool, bool>& dirty) { m_menusDirty = dirty; }
  std::vector<glm::vec4> GetIntensityProfile() const { return m_profiles.intensity; }
  // Edge lengths of the box, project units.
  glm::vec3 GetBoxSize() const;

  // Surface detection and, when some ray has an extent, the evaluation
  // against the project's voxels (`stackSize`: the volume in project
  // units). Update runs it for the current project.
  void EvaluateResults(const ProjectIO::Project& file, const glm::vec3& stackSize);

  // Saves the current measurement under the next site number; only while a
  // cast is pending.
  void SaveSite();
  // Discards the results and the box; sites, options and ray lists stay.
  void ResetRays();
  // Removes every site (and tells the room) and restarts numbering at 0.
  void ClearSites();

  // Results, drawing and export (raycasterresults.cpp).
  // Derives the label of the site just saved (box `transform`) and, for
  // a site made on this machine outside a room, its marker.
  void BuildResultsText(const glm::mat4& transform);
  void RemoveSiteLabels();
  // The active box in room coordinates, with its direction cones and
  // threshold spheres; `sink` null: shared with nobody.
  void DrawBox(const glm::mat4& box, UserGeometrySync* sink);
  static void DrawBoxEdges(GeometryRenderer* renderer, UserGeometrySync* sink, const glm::mat4& model, float size);
  void DrawRays();
  void DrawSiteLabels(GeometryRenderer* renderer);
  // Writes the CSV of all saved sites into the Documents location
  // ("RayCaster/<project><time>.csv") and arms the capture of the next
  // frame (1024 pixels a side) as its picture; the export stays pending
  // until the picture is written. Without a capture manager the export
  // ends with the CSV. Answers whether the CSV was written: it is written
  // beside its name and renamed there once whole, and one that cannot be
  // (a full disk) is logged with the file and the cause and leaves nothing.
  bool ExportCsv();
  // Ends the picture capture: the raster is written as "<base>.png" by a
  // task, which then ends the export.
  void OnExportCapture(Raster picture, const std::string& base);

  // The current measurement and what it was made from.
  RayCastMath::Measurement GetMeasurement() const;
  const std::vector<glm::vec3>& GetRayExtents() const { return m_rayExtents; }
  const std::vector<glm::vec2>& GetRayGrid() const { return m_profiles.grid; }
  glm::vec3 GetSurfaceNormal() const { return m_surfaceNormal; }
  const std::map<int, Site>& GetSites() const { return m_sites; }
  const std::vector<SiteLabel>& GetSiteLabels() const { return m_siteLabels; }
  int GetSiteCounter() const { return m_siteCounter; }
  // The CSV text of the saved sites, header first.
  std::string CsvText(const std::string& projectName, const RayCastMath::SampleInfo& sample) const;
  // The file path (Documents-relative, no extension) of an export now.
  static std::string ExportBase(const std::string& projectName);

 private:
  bool InRoom() const;
  bool Recording() const;
  bool NarrationPlaying() const;
  void ShareBox(const glm::mat4& box) const;
  void Evaluate(const ProjectIO::Project& file, const glm::vec3& stackSize);
  void CollapseExpandedGrid(int n, int h);
  void MeasureThickness(const std::vector<glm::vec3>& front, const std::vector<glm::vec3>& back,
                        const std::vector<int32_t>& triangles);
  void MeasureVoxels(const ProjectIO::Project& file, const glm::vec3& stackSize,
                     const std::vector<glm::vec3>& front, const std::vector<glm::vec3>& back, int n);
  // `box` by value: saving resets the box it may refer to.
  void SaveAndLabel(glm::mat4 box);
  RayCastProject* CurrentProject() const;
  void FollowSharedBox(RayCastProject* project);
  void CastOnLaunch(RayCastProject* project);
  void DrawSites(RayCastProject* project);
  RayCastMath::SampleInfo SampleInfoOf(RayCastProject* project) const;

  // Makes the next frame the export's picture; false without a capture
  // manager.
  bool ArmExportCapture(const std::string& base);
  // Drops the armed export capture, which calls back into this ray caster.
  void DisarmExportCapture();

  Core* m_core = nullptr;
  // The export picture's receiver while it waits for its frame.
  std::weak_ptr<CaptureReciever> m_exportCapture;
  ProjectSource m_currentProject;
  IProgressSink* m_progress = nullptr;
  std::pair<bool, bool> m_menusDirty{false, false};
  float m_near = 0.0f;
  float m_far = 1.0f;
  RayCastMath::Profiles m_profiles;
  std::vector<glm::vec3> m_rayExtents;
  std::shared_ptr<Raster> m_mapImage;
  bool m_castPending = false;
  // Cleared by the export picture task on a worker, which holds the flag
  // and not the ray caster: the caster may be gone before the PNG is written.
  std::shared_ptr<std::atomic<bool>> m_exportPending = std::make_shared<std::atomic<bool>>(false);
  bool m_csvWritten = false;
  bool m_showRays = true;
  float m_averageThickness = 0.0f;
  double m_averageGrayLevel = 0.0;
  double m_coreGraySum = 0.0;
  double m_coreCount = 0.0;
  float m_porosity = 0.0f;
  double m_slabGraySum = 0.0;
  float m_crossSectionArea = 0.0f;
  bool m_hasResults = false;
  bool m_needsEvaluation = false;
  bool m_launchHandled = false;
  bool m_skipPreview = false;
  bool m_gridExpanded = false;
  glm::mat4 m_preExpansionTransform{1.0f};
  glm::vec3 m_surfaceNormal{0.0f};
  glm::mat4 m_transform{0.0f};
  glm::mat4 m_cachedModelMatrix{1.0f};
  glm::vec2 m_gridSize{3.0f, 3.0f};
  uint32_t m_mapTexture = 0;  // made at the first upload
  int m_mapMode = 0;
  std::map<int, Site> m_sites;
  std::vector<SiteLabel> m_siteLabels;
  int m_siteCounter = 0;
};
