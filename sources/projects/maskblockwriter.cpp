/*
 * Writes mask blocks to their file through a task manager, keeping each save behind the appends
 * requested before it. Append hands out numbered tickets, RunAppend retires them, and RunSave
 * waits until no older one is left. The mutex guards the tickets and the save count, not the file
 * writes.
 */
#include "projects/maskblockwriter.h"

#include <memory>

#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/maskfile.h"

MaskBlockWriter::MaskBlockWriter() = default;

// Queued tasks capture this, so they have to end before the members go.
MaskBlockWriter::~MaskBlockWriter() {
  m_tasks.WaitForAll();
  m_tasks.Stop();
}

// Update comes after the wait so that the completions of the saves just finished run here too.
void MaskBlockWriter::Finish() {
  m_tasks.WaitForAll();
  m_tasks.Update();
}

void MaskBlockWriter::Append(std::shared_ptr<ProjectIO::MaskFile> file, int frame, int64_t node) {
  uint64_t ticket = 0;
  {
    std::lock_guard<std::mutex> lock(m_blockMutex);
    ticket = m_nextAppendTicket++;
    // Registered before the task is queued, so a save requested right afterwards already waits for
    // it.
    m_unfinishedAppends.insert(ticket);
  }
  m_tasks.AddTask([this, file, frame, node, ticket] { RunAppend(*file, frame, node, ticket); });
}

void MaskBlockWriter::RunAppend(ProjectIO::MaskFile& file, int frame, int64_t node, uint64_t ticket) {
  // A node that already has a record answers 0 too; only a new one is news.
  if (file.AppendBlock(frame, node) != 0) {
    Log(0, "Block %d of Frame %d is appended to the .vqk file", static_cast<int>(node), frame);
  }
  std::lock_guard<std::mutex> lock(m_blockMutex);
  // Retired even when nothing was appended; otherwise later saves would wait for ever.
  m_unfinishedAppends.erase(ticket);
  m_appendsDone.notify_all();
}

void MaskBlockWriter::Save(std::shared_ptr<ProjectIO::MaskFile> file, int frame, int64_t node, Raster voxels,
                           bool async, SaveDone done) {
  Log(0, "saving mask block %d, %s", static_cast<int>(node), async ? "Async" : "Sync");
  const uint64_t ticket = TakeSaveTicket();
  if (!async) {
    // A synchronous save writes and calls done on the caller's thread before returning; an
    // asynchronous one reports through the task's completion.
    FinishSave(node, RunSave(*file, frame, node, voxels, ticket), done);
    return;
  }
  auto stored = std::make_shared<bool>(false);
  auto* task = new TaskManager::Task([this, file, frame, node, voxels, ticket, stored] {
    *stored = RunSave(*file, frame, node, voxels, ticket);
  });
  task->SetCompletion([this, node, stored, done = std::move(done)] { FinishSave(node, *stored, done); });
  m_tasks.AddTask(task);
}

// Reads the next append's number without using it up. After appends 0 and 1 a save gets 2: it
// waits for both, but not for a later append, which is numbered 2.
uint64_t MaskBlockWriter::TakeSaveTicket() {
  std::lock_guard<std::mutex> lock(m_blockMutex);
  ++m_pendingSaves;
  return m_nextAppendTicket;
}

bool MaskBlockWriter::RunSave(ProjectIO::MaskFile& file, int frame, int64_t node, const Raster& voxels,
                              uint64_t ticket) {
  {
    std::unique_lock<std::mutex> lock(m_blockMutex);
    m_appendsDone.wait(lock, [this, ticket] {
      return m_unfinishedAppends.empty() || *m_unfinishedAppends.begin() >= ticket;
    });
  }
  // WriteBlock logs its own failure.
  const bool stored = file.WriteBlock(frame, node, voxels);
  // Locked again only after the write, so Append is not held up by file work. The count drops
  // before done is called.
  std::lock_guard<std::mutex> lock(m_blockMutex);
  --m_pendingSaves;
  return stored;
}

void MaskBlockWriter::FinishSave(int64_t node, bool stored, const SaveDone& done) {
  if (stored) Log(0, "Mask raster %d saved.", static_cast<int>(node));
  if (done) done(stored);
}

int MaskBlockWriter::GetQueuedAppendCount() const {
  std::lock_guard<std::mutex> lock(m_blockMutex);
  return static_cast<int>(m_unfinishedAppends.size());
}

int MaskBlockWriter::GetPendingSaveCount() const {
  std::lock_guard<std::mutex> lock(m_blockMutex);
  return m_pendingSaves;
}
