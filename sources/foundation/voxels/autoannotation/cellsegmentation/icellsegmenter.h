#pragma once
// ICellSegmenter: an automatic segmentation of cell bodies in the blocks of
// a voxel project that the block selector marked, written as masks into the
// project's mask file. The engine ships no segmenter of its own (the model
// it would run needs weights this build does not carry): a host or a plug-in
// registers one through CellSegmentation::SetFactory, and until one does,
// the block selector's cell run says it is not available and changes
// nothing.
//
// Thread: the factory and Segment on the render thread; registration from
// any thread.
#include <functional>
#include <memory>

class VoxelProject;

class ICellSegmenter {
 public:
  virtual ~ICellSegmenter() = default;
  // Segments the selected blocks of `project` in image channel `channel`
  // (`flags` 0: the default run) and returns once the masks are in the
  // project's mask file. False when it failed.
  virtual bool Segment(VoxelProject& project, int channel, int flags) = 0;
};

namespace CellSegmentation {

using Factory = std::function<std::shared_ptr<ICellSegmenter>()>;

// Replaces the factory; an empty one removes it.
void SetFactory(Factory factory);
bool HasFactory();
// Null without a factory.
std::shared_ptr<ICellSegmenter> MakeSegmenter();

}  // namespace CellSegmentation
