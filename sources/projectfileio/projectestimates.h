#pragma once
// Values derived from a finished project's blocks, computed in the
// background on the engine's worker pool (TaskManager::GetInstance), never
// on the caller's thread, which may be the render thread.
//
// CreateBlockHash: the BlockHash of every stored block, stored under
// "blockHash" (and under "projectHash" when that is empty), for projects
// that came without one.
// EstimateHistogram: 256 bins per channel (four channels, unused ones 0)
// counted over the root block's voxels that lie inside the volume, stored
// under "estimatedHistogram" as a list of vec4. Samples are binned by their
// top byte (8-bit as they are, 16-bit >> 8, 32-bit >> 24), floats and half
// floats as min(max(v, 0), 1) x 255; a NaN sample is in no bin.
//
// EstimateTotalGrayLevels: per channel, the sum of the root block's
// samples of time point 0 scaled by 8^height (the voxels each root voxel
// stands for), stored under the full keys "estimatedGrayLevelCh1" to
// "...Ch4" (0 for channels the project lacks), once per project: nothing
// happens when "estimatedGrayLevelCh1" exists. Half-float projects get
// none (logged). A project whose stored samples are not its source's
// (floats, mapped or signed samples: Project::StoresSourceSamples) also
// gets the total in the source's units under kSourceGreyTotalKey (a
// double): the root's samples inside the volume, each mapped, NaN samples
// left out, times the voxels each stands for (K^height); made once, for a
// project estimated before it was kept too.
//
// `done`, when given, runs on the worker with true when the value was
// stored. The project handle is kept alive until then.
#include <functional>

#include "projectfileio/project.h"

namespace ProjectIO {

inline constexpr char kSourceGreyTotalKey[] = "estimatedSourceGrayLevel";
// The total stored under kSourceGreyTotalKey (eight bytes, a little-endian
// double); NaN when there is none or the record is of another length.
double StoredSourceGreyTotal(const DBAccessor& db);

void CreateBlockHash(Project project, std::function<void(bool)> done = nullptr);
void EstimateHistogram(Project project, std::function<void(bool)> done = nullptr);
void EstimateTotalGrayLevels(Project project, std::function<void(bool)> done = nullptr);

}  // namespace ProjectIO
