#pragma once
// StreamingView: an immutable snapshot of everything the octree driver's
// refinement decision reads (head point and frustum in model space, pixels
// per radian, cut planes, ROI, resolution mode, force-high-resolution
// state). The driver builds a new one per update and publishes it; the
// still-wanted check of a queued block request, which runs on the
// project's loader threads, reads the snapshot it finds then, never the
// render thread's live state.
//
// Immutable once built; any thread.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "foundation/voxels/streaming/octreebox.h"
#include "foundation/voxels/streaming/viewfrustum.h"

class StreamingView {
 public:
  struct State {
    int resolutionMode = 0;       // 0: distance driven
    glm::vec3 headModel{0.0f};    // head point, model space
    ViewFrustum frustum;          // model space
    float pixelsPerRadian = 1.0f;  // of the display
    float blockStop = 1.0f;       // setting "blockStop"
    glm::ivec3 blockSize{0};      // voxels of one block
    std::vector<glm::vec4> cutPlanes;  // the active slots, in order
    bool roiActive = false;
    OctreeBox roi;
    bool forceHighRes = false;
    // The first draw-list entry and whether its texture held data.
    int64_t firstDrawn = -1;
    bool firstDrawnValid = false;
  };

  explicit StreamingView(State state) : m_state(std::move(state)) {}
  const State& Get() const { return m_state; }

  // True: replace the block of this box by its children. Fixed level
  // (resolution mode not 0): false when a cut plane culls the box, else
  // the ROI test while an ROI is active, else true. Distance driven: true
  // when the box meets the frustum, its voxels per radian are at most
  // blockStop x pixels per radian, and no cut plane culls it.
  bool ShouldRefine(const OctreeBox& box) const;
  // Strict overlap on every axis: touching faces do not meet.
  bool IntersectsRoi(const OctreeBox& box) const;
  // Block voxels per radian of view seen from the head: the median over
  // the axes of voxels / atan(extent / distance); 0 with the head inside
  // the box (or a distance that is not a number).
  float VoxelsPerRadian(const OctreeBox& box) const;
  // The loader's still-wanted decision for a request whose parent box is
  // `parent`: the view still splits the parent and, in force-high-resolution
  // mode, the first draw-list entry is the node or holds data (the
  // drawing goes front to back and waits for that entry).
  bool IsRequestWanted(int64_t node, const OctreeBox& parent) const;

  // The largest a·x + b·y + c·z + d over the eight corners is below 0.
  static bool IsBoxCulledByPlane(const OctreeBox& box, const glm::vec4& plane);

 private:
  bool IsCulled(const OctreeBox& box) const;

  const State m_state;
};
