#include "foundation/voxels/autoannotation/autocounting/iautocounter.h"

#include <mutex>
#include <utility>

#include "foundation/voxels/autoannotation/autocounting/autocounterdisfield.h"

namespace {

// Registration may come from a library's load time, on any thread.
std::mutex& FactoryMutex() {
  static std::mutex mutex;
  return mutex;
}

// The registry starts with the engine's own counter, so every build that
// links this file can count.
AutoCounting::Factory& TheFactory() {
  static AutoCounting::Factory factory = AutoCounting::BuiltInFactory();
  return factory;
}

}  // namespace

namespace AutoCounting {

void SetFactory(Factory factory) {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  TheFactory() = std::move(factory);
}

Factory BuiltInFactory() {
  return [](VoxelProject& project, TaskManager& tasks, float threshold, bool async) {
    return std::make_shared<AutoCounter>(&project, &tasks, threshold, async);
  };
}

bool HasFactory() {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  return static_cast<bool>(TheFactory());
}

std::shared_ptr<IAutoCounter> MakeCounter(VoxelProject& project, TaskManager& tasks, float threshold, bool async) {
  Factory factory;
  {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    factory = TheFactory();
  }
  return factory ? factory(project, tasks, threshold, async) : nullptr;
}

}  // namespace AutoCounting
