#pragma once
// RoiToolSupervoxels: "Create supervoxels" of the ROI tool's Meshes tab.
// It reads the ROI's region of the image (full resolution, time point 0,
// resized to one block), marks as seeds the voxels of which one channel
// lies strictly inside the current render's "Threshold" window
// (SeedsInWindow), and hands
// image and seeds to SLIC on a worker of the process-wide task manager,
// with the compactness and segment count of the panel's two sliders. The
// labelling then replaces the renderer's mask volume on the render thread
// and the histogram, colocalisation and mask volumes are counted again.
//
// The loading icon shows from the start of the work until it ends,
// whatever its outcome. Nothing starts without a "Threshold" slider; with
// no seed no work starts and the panel is rebuilt.
//
// The ROI's lock is read at the start (an unlocked ROI makes no
// labelling) and again when the result arrives. The result is dropped,
// and logged, when the project has closed meanwhile, its ROI is no
// longer locked, or the labelling is empty or not of the region's size:
// the user's masks stay as they were. The worker reads only what the
// start gave it.
//
// Thread: render thread, but for SLIC on a worker.
#include <memory>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "foundation/voxels/raster/raster.h"
#include "foundation/voxels/renderschemes/schemerender.h"

class DenseVoxelRenderer;
class RoiToolMenuHandler;
class VoxelProject;

class RoiToolSupervoxels {
 public:
  // The sliders' values when the panel lacks them.
  static constexpr float kDefaultCompactness = 10.0f;
  static constexpr int kDefaultSegmentCount = 200;

  struct Region {
    glm::vec3 origin{0.0f};
    glm::vec3 size{0.0f};
  };

  explicit RoiToolSupervoxels(RoiToolMenuHandler& panel);
  ~RoiToolSupervoxels();
  RoiToolSupervoxels(const RoiToolSupervoxels&) = delete;
  RoiToolSupervoxels& operator=(const RoiToolSupervoxels&) = delete;

  // What "Create" of the supervoxel confirmation does.
  void Start();

  // The ROI box in voxels of the full-resolution image.
  static Region ImageRegion(const glm::vec3& stackSize, const glm::vec3& roiMin, const glm::vec3& roiMax,
                            const glm::vec3& voxelSize);
  // The render's "Threshold" window in units of a voxel's samples of
  // `sampleBytes` (1, 2 or 4; float samples keep the window); false when
  // the render has no such slider.
  static bool ThresholdWindow(const SchemeRender& render, int sampleBytes, bool floatSamples, glm::dvec2& window);

 private:
  struct Work;
  void StartWork(VoxelProject& project, Raster image, Raster seeds);
  void Finish(const Work& work, const Raster& labels);
  void ApplyLabels(VoxelProject& project, DenseVoxelRenderer& renderer, const Raster& labels) const;
  void ShowLoadingIcon(bool shown) const;
  float SliderValue(const char* name, float fallback) const;

  RoiToolMenuHandler& m_panel;
  // Lets a completion that arrives after this panel went do nothing.
  std::shared_ptr<bool> m_alive;
};
