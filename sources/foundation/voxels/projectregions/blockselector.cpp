/*
 * Keeps one selection bit per octree block of the current level and draws the chosen blocks as
 * wire boxes. A point is turned into a grid cell, the cell into an index by interleaving its
 * coordinate bits, and the index into a node id by adding the level's first id. Changing the level
 * rebuilds the bit list, so m_bits must have exactly BlockCount(m_level) entries. Update redraws
 * the selection and is also where the selection flag is cleared once no bit is left.
 */
#include "foundation/voxels/projectregions/blockselector.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "geometryrenderer/usergeometry/wirebox.h"
#include "projectfileio/project.h"
#include "projects/itransformation.h"
#include "projects/owningproject.h"

namespace {

const glm::ivec4 kSelectedColour(100, 255, 100, 255);
const glm::ivec4 kDeselectedColour(255, 100, 150, 255);

// An exponent of 0 gives 1, which makes level 0 a single block.
uint64_t Power(uint64_t base, int exponent) {
  uint64_t value = 1;
  for (int i = 0; i < exponent; ++i) value *= base;
  return value;
}

}  // namespace

BlockSelector::BlockSelector(const OwningProject* project, const ProjectIO::Project& file)
    : BlockSelector(project, file.GetTreeK(), file.GetPyramidHeight()) {}

// Any arity other than 4 is treated as 8. The bit list is sized from m_treeK and m_level, so those
// members must stay declared before m_bits.
BlockSelector::BlockSelector(const OwningProject* project, int treeK, int height)
    : m_project(project), m_treeK(treeK == 4 ? 4 : 8), m_height(std::max(height, 0)),
      m_level(m_height), m_bits(BlockCount(m_level), false) {}

glm::ivec3 BlockSelector::CellsPerAxis(int treeK, int level) {
  const int n = 1 << level;
  return glm::ivec3(n, n, treeK == 8 ? n : 1);
}

// For K = 8, level 2 and cell (3, 1, 0), the low bits give digit 3 and the next bits digit 1, so
// the index is 3 + 8 x 1 = 11. For K = 4 the cell's z must be 0, or a digit would exceed 3.
uint64_t BlockSelector::BlockIndex(const glm::ivec3& cell, int treeK, int level) {
  uint64_t index = 0;
  uint64_t weight = 1;
  for (int i = 0; i < level; ++i) {
    const uint64_t digit = ((cell.x >> i) & 1) + 2 * ((cell.y >> i) & 1) + 4 * ((cell.z >> i) & 1);
    index += weight * digit;
    weight *= static_cast<uint64_t>(treeK);
  }
  return index;
}

// Counts the nodes of all coarser levels: for K = 8 and level 2 that is 63 / 7 = 9, the root plus
// 8 children.
uint64_t BlockSelector::FirstNodeOfLevel(int treeK, int level) {
  return (Power(static_cast<uint64_t>(treeK), level) - 1) / static_cast<uint64_t>(treeK - 1);
}

// Undoes BlockIndex digit by digit: node 20 at level 2 with K = 8 leaves 11, whose digits 3 and 1
// give cell (3, 1, 0). The node must belong to the level, since a smaller id would wrap the
// unsigned subtraction.
glm::ivec3 BlockSelector::GetBlockCoordinates(uint64_t node, int treeK, int level) {
  uint64_t rest = node - FirstNodeOfLevel(treeK, level);
  glm::ivec3 cell(0);
  for (int i = 0; i < level; ++i) {
    const auto digit = static_cast<int>(rest % static_cast<uint64_t>(treeK));
    cell.x += (digit & 1) << i;
    cell.y += ((digit >> 1) & 1) << i;
    cell.z += (digit >> 2) << i;
    rest /= static_cast<uint64_t>(treeK);
  }
  return cell;
}

bool BlockSelector::CellAt(const glm::vec3& point, const glm::vec3& minimum, const glm::vec3& maximum, int treeK,
                           int level, glm::ivec3& cell) {
  if (glm::any(glm::lessThan(point, minimum)) || glm::any(glm::greaterThan(point, maximum))) return false;
  const glm::ivec3 cells = CellsPerAxis(treeK, level);
  const glm::vec3 cellSize = (maximum - minimum) / glm::vec3(cells);
  for (int axis = 0; axis < 3; ++axis) {
    // A box that is flat along an axis gives cell 0 there instead of a division by zero.
    const float position = cellSize[axis] > 0.0f ? (point[axis] - minimum[axis]) / cellSize[axis] : 0.0f;
    // A point on the maximum face computes to the cell count itself, so it is pulled back into the
    // last cell.
    cell[axis] = std::min(static_cast<int>(position), cells[axis] - 1);
  }
  return true;
}

uint64_t BlockSelector::BlockCount(int level) const { return Power(static_cast<uint64_t>(m_treeK), level); }

void BlockSelector::HighlightBlockAt(const glm::vec3& point, int action) {
  const ITransformation* placement = m_project != nullptr ? m_project->GetTransformation() : nullptr;
  if (placement == nullptr) return;
  const BoundingBox box = placement->GetBoundingBox();
  glm::ivec3 cell(0);
  if (!CellAt(point, box.minimum, box.maximum, m_treeK, m_level, cell)) return;
  // Hovering changes no bits and only draws the box.
  if (action == kSelect || action == kDeselect) SetCellSelected(cell, action == kSelect);
  const bool green = action == kHover || action == kSelect;
  // The larger inset and thicker line set this box inside the one Update draws for a selected
  // block.
  DrawCell(cell, 0.0015f, 0.003f, green ? kSelectedColour : kDeselectedColour);
}

void BlockSelector::SetCellSelected(const glm::ivec3& cell, bool selected) {
  const glm::ivec3 cells = CellsPerAxis(m_treeK, m_level);
  // A cell outside the grid could yield the index of another block or one past the end of m_bits.
  if (glm::any(glm::lessThan(cell, glm::ivec3(0))) || glm::any(glm::greaterThanEqual(cell, cells))) return;
  m_bits[BlockIndex(cell, m_treeK, m_level)] = selected;
  // Deselecting leaves the flag set even for the last block, which spares a scan here; the next
  // Update finds the list empty and clears it.
  if (selected) m_hasSelection = true;
}

void BlockSelector::SelectAll() {
  m_bits.assign(m_bits.size(), true);
  m_hasSelection = true;
}

void BlockSelector::UnselectAll() {
  m_bits.assign(m_bits.size(), false);
  m_hasSelection = false;
}

void BlockSelector::SetSelectionLevel(int level) {
  const int target = level < 1 ? 0 : std::min(level, m_height);
  if (target == m_level) return;
  std::vector<bool> bits(BlockCount(target), false);
  const glm::ivec3 targetCells = CellsPerAxis(m_treeK, target);
  if (target < m_level) {
    // Each level halves the cells, so going from level 3 to 1 shifts by 2 and cell 5 lands in 1.
    // Detail is lost: returning to the finer level selects the whole parent block.
    const int shift = m_level - target;
    for (uint64_t index = 0; index < m_bits.size(); ++index) {
      if (!m_bits[index]) continue;
      const glm::ivec3 cell = GetBlockCoordinates(index + FirstNodeOfLevel(m_treeK, m_level), m_treeK, m_level);
      bits[BlockIndex(glm::min(cell >> shift, targetCells - 1), m_treeK, target)] = true;
    }
  } else {
    // Here the loop runs over the new blocks, and each looks up the old block that contains it.
    const int shift = target - m_level;
    for (uint64_t index = 0; index < bits.size(); ++index) {
      const glm::ivec3 cell = GetBlockCoordinates(index + FirstNodeOfLevel(m_treeK, target), m_treeK, target);
      const glm::ivec3 parent(cell.x >> shift, cell.y >> shift, m_treeK == 8 ? cell.z >> shift : 0);
      bits[index] = m_bits[BlockIndex(parent, m_treeK, m_level)];
    }
  }
  // The selection flag needs no update, because both directions keep a non-empty selection
  // non-empty and an empty one empty.
  m_bits = std::move(bits);
  m_level = target;
}

std::vector<uint64_t> BlockSelector::GetSelectedNodes() const {
  std::vector<uint64_t> nodes;
  const uint64_t first = FirstNodeOfLevel(m_treeK, m_level);
  for (uint64_t index = 0; index < m_bits.size(); ++index)
    if (m_bits[index]) nodes.push_back(first + index);
  return nodes;
}

void BlockSelector::Update(float) {
  if (!m_hasSelection) return;
  bool any = false;
  const uint64_t first = FirstNodeOfLevel(m_treeK, m_level);
  for (uint64_t index = 0; index < m_bits.size(); ++index) {
    if (!m_bits[index]) continue;
    any = true;
    DrawCell(GetBlockCoordinates(first + index, m_treeK, m_level), 0.0005f, 0.001f, kSelectedColour);
  }
  if (!any) m_hasSelection = false;
}

void BlockSelector::DrawCell(const glm::ivec3& cell, float shrink, float lineWidth, const glm::ivec4& colour) const {
  GeometryRenderer* renderer = m_project != nullptr ? m_project->GetGrFront() : nullptr;
  const ITransformation* placement = m_project != nullptr ? m_project->GetTransformation() : nullptr;
  // A selector without a project, renderer or placement still tracks its selection but draws
  // nothing.
  if (renderer == nullptr || placement == nullptr) return;
  const BoundingBox box = placement->GetBoundingBox();
  const glm::vec3 cellSize = (box.maximum - box.minimum) / glm::vec3(CellsPerAxis(m_treeK, m_level));
  const glm::vec3 low = box.minimum + glm::vec3(cell) * cellSize;
  UserGeometrySync local;
  DrawWireBox(*renderer, local, low + shrink, low + cellSize - shrink, glm::mat4(1.0f), 0.0f, lineWidth, colour);
}
