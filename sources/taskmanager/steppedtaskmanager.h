#pragma once
// The private pool of a voxel project: its Update runs at most one
// completion and one main-thread job per frame.
#include "taskmanager/taskmanager.h"

class SteppedTaskManager : public TaskManager {
 public:
  void Update() override { UpdateOne(); }
};
