#pragma once
// MaskBlockWriter: keeps a mask file in step with painting off the render
// thread. Appends give nodes their records; saves write block voxels read
// back from the graphics card. Both run on the writer's own task pool; the
// file's own lock (MaskFile) serialises them.
//
// Ordering: a save never writes while an append queued before it is still
// waiting or running: it waits on a condition each finished append
// signals. Appends queued after it are not waited for, so saves holding
// every worker cannot starve the appends they wait on. A sync save runs on
// the calling thread and returns only after those appends and its own
// write.
//
// Outcome: a save's `done` runs on the render thread (Update, or at once
// for a sync save) with whether the block was stored, so a failed block
// can stay pending and be tried again. GetPendingSaveCount counts the
// saves queued and not finished.
//
// Threads: Append, Save, Update, Finish and the destructor on the render
// thread; the work on the pool's workers. Queued work keeps its MaskFile
// alive; the destructor waits for it all (completions not yet run are
// dropped: Finish runs them).
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "foundation/voxels/raster/raster.h"
#include "taskmanager/taskmanager.h"

namespace ProjectIO {
class MaskFile;
}

class MaskBlockWriter {
 public:
  using SaveDone = std::function<void(bool stored)>;

  MaskBlockWriter();
  ~MaskBlockWriter();
  MaskBlockWriter(const MaskBlockWriter&) = delete;
  MaskBlockWriter& operator=(const MaskBlockWriter&) = delete;

  // Queues a record for (frame, node); a node that has one keeps it.
  void Append(std::shared_ptr<ProjectIO::MaskFile> file, int frame, int64_t node);
  // Writes `voxels` (the padded block, 16-bit) over the node's record.
  void Save(std::shared_ptr<ProjectIO::MaskFile> file, int frame, int64_t node, Raster voxels, bool async,
            SaveDone done);
  // Runs the completions of finished saves.
  void Update() { m_tasks.Update(); }
  // Waits for every queued append and save, then runs the completions.
  void Finish();
  int GetQueuedAppendCount() const;
  int GetPendingSaveCount() const;

 private:
  void RunAppend(ProjectIO::MaskFile& file, int frame, int64_t node, uint64_t ticket);
  // Writes once every append before `ticket` has finished.
  bool RunSave(ProjectIO::MaskFile& file, int frame, int64_t node, const Raster& voxels, uint64_t ticket);
  uint64_t TakeSaveTicket();
  void FinishSave(int64_t node, bool stored, const SaveDone& done);

  mutable std::mutex m_blockMutex;
  std::condition_variable m_appendsDone;
  uint64_t m_nextAppendTicket = 0;       // guarded by m_blockMutex
  std::set<uint64_t> m_unfinishedAppends;  // guarded by m_blockMutex
  int m_pendingSaves = 0;                 // guarded by m_blockMutex
  TaskManager m_tasks;  // last: its workers stop before the members above go
};
