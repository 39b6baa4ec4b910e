/*
 * Keeps one process-wide segmenter factory behind a mutex, which registration, the availability
 * test and the making of a segmenter all take.
 */
#include "foundation/voxels/autoannotation/cellsegmentation/icellsegmenter.h"

#include <mutex>
#include <utility>

namespace {

// Registration may come from a library's load time, on any thread.
std::mutex& SegmenterFactoryMutex() {
  static std::mutex mutex;
  return mutex;
}

CellSegmentation::Factory& TheSegmenterFactory() {
  static CellSegmentation::Factory factory;
  return factory;
}

}  // namespace

namespace CellSegmentation {

void SetFactory(Factory factory) {
  std::lock_guard<std::mutex> lock(SegmenterFactoryMutex());
  TheSegmenterFactory() = std::move(factory);
}

bool HasFactory() {
  std::lock_guard<std::mutex> lock(SegmenterFactoryMutex());
  return static_cast<bool>(TheSegmenterFactory());
}

std::shared_ptr<ICellSegmenter> MakeSegmenter() {
  Factory factory;
  {
    std::lock_guard<std::mutex> lock(SegmenterFactoryMutex());
    // The factory is copied under the lock and called outside it, so a factory that itself calls
    // SetFactory or HasFactory does not deadlock.
    factory = TheSegmenterFactory();
  }
  return factory ? factory() : nullptr;
}

}  // namespace CellSegmentation
