#pragma once
// IAutoCounter: an automatic count of cell-like blobs in a volume project,
// as the project holds it (one at most, started by
// VoxelProject::TiledConvolution and kept until ResetAutoCounter).
//
// The registry holds the engine's own counter (AutoCounter) from the start;
// a test may replace it. Without a factory no counter is made, and the
// project says so instead of starting anything.
//
// Thread: Run and the factory on the render thread; GetProgress from the
// render thread while the count works on the task manager it was given.
#include <functional>
#include <memory>

class TaskManager;
class VoxelProject;

class IAutoCounter {
 public:
  virtual ~IAutoCounter() = default;
  // Starts the count on the task manager the counter was made with.
  virtual void Run() = 0;
  // 0 to 1; 1 once the count has ended.
  virtual float GetProgress() const = 0;
};

namespace AutoCounting {

// Makes a counter for `project` working on `tasks`, keeping voxels whose
// native value is at least `threshold` (0 to 1); `async` selects the
// background path. The counter may keep both references for its life.
using Factory = std::function<std::shared_ptr<IAutoCounter>(VoxelProject& project, TaskManager& tasks,
                                                            float threshold, bool async)>;

// Replaces the factory; an empty one removes it.
void SetFactory(Factory factory);
// Makes an AutoCounter held by a shared pointer.
Factory BuiltInFactory();
bool HasFactory();
// Null without a factory.
std::shared_ptr<IAutoCounter> MakeCounter(VoxelProject& project, TaskManager& tasks, float threshold, bool async);

}  // namespace AutoCounting
