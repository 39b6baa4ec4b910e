#pragma once
// BlockSelectorToolLogic: the block selector tool's logic. Each frame it
// draws a marker at the controller tip and hands the tip (in project
// units) with the grip and trigger state to the current project's block
// selector, which outlines the block under the tip and, with the trigger
// held, selects it (grip and trigger: deselects it; the grip alone only
// shows the erase colour). The tool takes no button events: it polls the
// buttons every frame, so a missed release never leaves it painting.
//
// The marker is green, pink while the grip is held: a point (smaller while
// the trigger is held), or with the cell size shown a sphere of the
// setting "vqFindCellSize" (a cell diameter in voxels) at the volume's
// current scale. Peers see it as a point. During a key-frame capture the
// marker is left out but the blocks are still outlined and painted.
//
// Thread: render thread only.
#include "toolchain/toolcomponent.h"

class VoxelProject;

class BlockSelectorToolLogic : public ToolComponent {
 public:
  static constexpr float kPointSize = 0.005f;
  static constexpr float kPaintingPointSize = 0.0035f;

  static int TypeId();

  explicit BlockSelectorToolLogic(Tool* tool) : ToolComponent(tool) {}

  void Update(float seconds) override;

  void SetShowSize(bool show) { m_showSize = show; }
  bool GetShowSize() const { return m_showSize; }

  // The block selector's action for the buttons: 1 x grip + 2 x trigger.
  static int ModeOf(bool grip, bool trigger) { return (grip ? 1 : 0) + (trigger ? 2 : 0); }
  // The world size of the cell-size sphere: scale x (cell / 2) x the mean
  // of the voxel's x and y sides.
  static float CellSphereSize(const VoxelProject& project, float cellVoxels);

 private:
  VoxelProject* CurrentProject() const;
  void DrawTipMarker(const VoxelProject& project, bool grip, bool trigger) const;

  bool m_showSize = false;
};
