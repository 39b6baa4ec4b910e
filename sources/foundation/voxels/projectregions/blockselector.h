#pragma once
// BlockSelector: the octree blocks a user picked at one resolution level of
// a voxel project, so that an inference or a cell finder runs on exactly
// those parts of the volume. The block selection tool hovers, selects and
// deselects blocks, changes the level and reads the selected node ids.
//
// Blocks of level L form a grid over the project's bounding box (project
// units): 2^L cells along x and y, and along z 2^L cells for K = 8 and one
// for K = 4. The block at cell (x, y, z) has the index
//   sum over i < L of K^i x (bit i of x + 2 x bit i of y + 4 x bit i of z)
// within its level and the node id index + (K^L - 1) / (K - 1) (the
// breadth-first numbering of the pyramid).
//
// The selection is not stored with the project. A VoxelProject owns one
// from the opening of its file and lends it itself, whose placement and
// front renderer the blocks are drawn with; the project's update draws it.
// Thread: render thread.
#include <cstdint>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class OwningProject;
namespace ProjectIO {
class Project;
}

class BlockSelector {
 public:
  // What HighlightBlockAt does to the block under the point.
  enum Action { kHover = 0, kSelect = 2, kDeselect = 3 };

  // The tree (K and pyramid height H) of the project's `file`, and the
  // project's bounding box; starts at the finest level with nothing
  // selected.
  BlockSelector(const OwningProject* project, const ProjectIO::Project& file);
  // The same for a given tree; `project` may be null (nothing is drawn).
  BlockSelector(const OwningProject* project, int treeK, int height);

  // Shows the block under `point` (project units) and selects or
  // deselects it; a point outside the box does nothing.
  void HighlightBlockAt(const glm::vec3& point, int action);
  // Selects or deselects the block at `cell` of the current level.
  void SetCellSelected(const glm::ivec3& cell, bool selected);
  void SelectAll();
  void UnselectAll();
  // Moves the selection to `level`, held to [0, H]: a coarser block is
  // selected when any block inside it was, a finer one takes its parent's.
  void SetSelectionLevel(int level);
  int GetSelectionLevel() const { return m_level; }
  bool GetHasSelection() const { return m_hasSelection; }
  // Node ids of the selected blocks in ascending index order.
  std::vector<uint64_t> GetSelectedNodes() const;
  // Draws the selected blocks; finds out when none is left.
  void Update(float dt);
  std::pair<bool, bool> GetAreMenusDirty() const { return m_menusDirty; }
  void SetAreMenusDirty(const std::pair<bool, bool>& dirty) { m_menusDirty = dirty; }

  // The grid: cells per axis of a level, the index of a cell, the node id
  // of the level's first block, and the cell of a node.
  static glm::ivec3 CellsPerAxis(int treeK, int level);
  static uint64_t BlockIndex(const glm::ivec3& cell, int treeK, int level);
  static uint64_t FirstNodeOfLevel(int treeK, int level);
  static glm::ivec3 GetBlockCoordinates(uint64_t node, int treeK, int level);
  // The cell holding `point` in the box [minimum, maximum]; false outside
  // the box. A point on the maximum face lies in the last cell.
  static bool CellAt(const glm::vec3& point, const glm::vec3& minimum, const glm::vec3& maximum, int treeK,
                     int level, glm::ivec3& cell);

 private:
  uint64_t BlockCount(int level) const;
  void DrawCell(const glm::ivec3& cell, float shrink, float lineWidth, const glm::ivec4& colour) const;

  const OwningProject* m_project = nullptr;
  int m_treeK = 8;
  int m_height = 0;
  bool m_hasSelection = false;
  int m_level = 0;
  std::vector<bool> m_bits;
  std::pair<bool, bool> m_menusDirty{true, true};
};
