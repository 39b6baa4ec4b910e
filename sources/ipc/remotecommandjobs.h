#pragma once
// How the remote commands hand work to the render thread: as a completion
// of an empty worker task (run in TaskManager::Update, before the
// main-thread jobs) or as a main-thread job. The posted function keeps its
// command alive through the shared pointer it captures.
#include <functional>

#include "taskmanager/taskmanager.h"

namespace RemoteCommandJobs {

inline void PostCompletion(std::function<void()> completion) {
  auto* task = new TaskManager::Task([] {});
  task->SetCompletion(std::move(completion));
  TaskManager::GetInstance().AddTask(task);
}

inline void PostMainThreadJob(std::function<void()> job) { TaskManager::GetInstance().RunOnMainThread(std::move(job)); }

}  // namespace RemoteCommandJobs
