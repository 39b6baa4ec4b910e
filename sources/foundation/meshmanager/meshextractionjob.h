#pragma once
// The data the steps of one surface extraction hand each other. A run is
// shared by every step of one extraction; a block travels from the block
// read through the GPU pass to the marching cubes of that block.
//
// Thread: a run is written by MeshManager::CreateMesh before any step is
// queued and only read afterwards (the failure flag is atomic); a block is
// owned by the one step holding it, and the slabs of its walk share it,
// reading only.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/meshmanager/meshextractionplan.h"
#include "foundation/voxels/marchingcubes/nodebox.h"
#include "foundation/voxels/raster/raster.h"
#include "projectfileio/project.h"

class MeshSet;
namespace NQ {
class Shader;
}

struct MeshExtractionRun {
  std::shared_ptr<MeshSet> meshSet;
  ProjectIO::Project project;
  // The renderer's mask program with its uniforms set; null runs the
  // marching cubes on the stored voxels as they are.
  NQ::Shader* maskShader = nullptr;
  std::vector<uint16_t> ids;
  int frame = 0;
  // "<project>_<date>_<time>", shared by every mesh of the run.
  std::string meshName;
  // Settings as CreateMesh read them, so that a change meanwhile cannot
  // make a step store into a slot the results were not sized for.
  bool positiveMask = false;
  bool connectedComponents = false;
  bool segmentationMode = false;
  bool simplify = false;
  bool idsAreBitFlags = false;
  bool maskPreview = false;
  int smoothness = 0;
  int channel = 0;
  int treeK = 8;
  ExtractionLevel level;
  NodeBox extractionBox;
  double blockWaitSeconds = 60.0;
  // The blocks that meet the extraction box, and the threads that walk
  // them (the pool's workers and the waiting thread): how finely the
  // walks are cut.
  int32_t queuedBlocks = 0;
  int walkThreads = 1;
  // Packed mask colours (red in bits 0-7) of the ids, read on the render
  // thread when the run started.
  std::unordered_map<uint16_t, uint32_t> maskColors;
  // Set by a step that failed: the last block ends the run instead of
  // merging.
  std::atomic<bool> failed{false};
  // Set by a block that met the stop flag: the run ends without a mesh.
  std::atomic<bool> stopped{false};

  // Voxels are split by id: one surface slot per id.
  bool SplitsById() const { return (positiveMask || segmentationMode) && !connectedComponents; }
  // The mask pass writes each voxel's 16-bit id (not its byte of inside).
  bool SplitsMask() const { return (positiveMask && !connectedComponents) || segmentationMode; }
};

struct MeshExtractionBlock {
  std::shared_ptr<MeshExtractionRun> run;
  int32_t index = 0;
  NodeBox box;
  // The part of the extraction box inside the block, normalised to it.
  NodeBox region;
  // The extraction box's faces that cut the block: minimum x, y, z, then
  // maximum x, y, z.
  bool faces[6] = {false, false, false, false, false, false};
  // When the first read of the block was asked for, and the pause before
  // the next one.
  std::chrono::steady_clock::time_point firstRead;
  std::chrono::milliseconds pause{1};
  // Filled by the block read. The padded raster holds the block from
  // `blockStart` on: 1 on the axes where the block lies at the volume's low
  // face and the region reaches it (a zero layer goes first, so that
  // surfaces close there), else 0. The voxel region is in the padded
  // raster's voxels.
  Raster padded;
  glm::ivec3 blockStart{0};
  BlockVoxelRegion voxelRegion{};
  glm::ivec3 origin{0};
  glm::ivec3 levelSize{0};
  int channel = 0;
  int32_t bytesPerChannel = 1;
  // Whether the mask pass rewrites the padded raster on the render thread
  // before the walk.
  bool runsMaskPass = false;
};
