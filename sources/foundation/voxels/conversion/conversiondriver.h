#pragma once
// ConversionDriver: converts a source volume (a DataProvider) into a new
// project (ProjectIO::CreateProject): every frame as a pyramid of blocks
// (PyramidBuilder), then the block index, then the project's metadata
// ("voxelSize", "voxelUnit", "creationTimestamp", the NIfTI affine and DICOM
// bias and scale when the source has them, the display defaults the source
// reports: its window (else, for 16- and 32-bit integer samples, the range
// they span), contrast and optical model, "blockHash" and
// "projectHash"),
// then the packed metadata file. Hosts start conversions from C# and
// Python and poll GetPercentage.
//
// Float samples: the engine shows them on 0 to 1. A float or half-float
// source is read once before its frames are built (FloatSampleScan), and
// one whose samples leave that range is stored mapped onto it channel by
// channel (FloatSampleMapper), the mapping kept as "floatSampleRange"
// (ProjectIO::FloatSampleMapping); a window the source suggests is then
// left out. The percentage stays at 0 meanwhile.
//
// Integer samples are stored as the reader delivers them; when those are
// not the source's values (signed samples shifted onto the unsigned range,
// a DICOM image before its rescaling), the reader's mapping back is kept
// as "storedSampleMapping" (ProjectIO::SampleMapping).
//
// Memory: the slabs of blocks in flight are counted against the output
// project's MemoryReserver, whose limit SetRAMLimit sets (by default the
// project's cache limit); a limit too small for two slabs of the finest
// level fails the conversion at once instead of waiting forever.
//
// Failure (an empty source, a read error, a full disk, a cancelled run,
// memory or threads the system refuses, on any thread of the conversion):
// the cause, with the storage's reason for a block that could not be
// stored, is logged and kept (GetLastError), the project is closed and
// the file being written removed (an older data file of that name stays as
// it was), and the percentage still reaches 100 so that pollers do not
// hang. A full disk (or quota) is said as "No space left for <data file>:
// the project needs up to N bytes, F bytes were free at the start", N being
// the most the project can take (every block stored raw) and F the storage's
// free bytes when the blocks began (left out when it cannot tell). The
// project's metadata marks a conversion as unfinished until the
// very end, so a process killed midway leaves nothing that OpenProject
// accepts as a finished project.
//
// Threads: the setters and Start/StartAsynchronous by one owner thread,
// once; GetPercentage, GetLastError and IsFinished from any thread. The
// work runs on the driver's own task pool; StartAsynchronous runs the
// coordinating part on one more thread of the driver. Destroying a driver
// whose conversion runs cancels it and waits for it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/voxels/readers/dataprovider.h"
#include "foundation/voxels/conversion/pyramidbuilder.h"
#include "foundation/voxels/pyramid/pyramidgeometry.h"
#include "projectfileio/floatsamplemapping.h"
#include "projectfileio/project.h"

class TaskManager;

class ConversionDriver {
 public:
  // `asMask`: the output is a mask file (CreateProject with asMask: 16-bit
  // ids, one channel, coarser levels picked at even coordinates, never
  // averaged) instead of a project data file; 8-bit ids keep their values.
  explicit ConversionDriver(bool asMask = false);
  ~ConversionDriver();
  ConversionDriver(const ConversionDriver&) = delete;
  ConversionDriver& operator=(const ConversionDriver&) = delete;

  void SetInput(DataProvider input);
  void SetOutput(ProjectIO::Project output);
  // Bytes the conversion may hold (the output project's reserver limit).
  void SetRAMLimit(uint64_t bytes);
  // The block compression (BlockWriter::SetCompressionLevel); 0 by default,
  // the hosts' drivers take the setting "projectCompressionLevel".
  void SetCompressionLevel(int level);

  // Converts on the caller's thread; true when the project is finished.
  bool Start();
  // Converts in the background; poll GetPercentage or IsFinished.
  void StartAsynchronous();
  // Asks a running conversion to stop; it then fails.
  void Cancel();

  // 0 to 100; 100 once the conversion has ended, whether or not it worked.
  float GetPercentage() const;
  bool IsFinished() const { return m_finished.load(); }
  bool Succeeded() const { return m_succeeded.load(); }
  // Why the conversion failed; empty while it runs and after success.
  std::string GetLastError() const;

 private:
  // Converts and finishes; what the conversion throws fails it.
  bool Run();
  // The conversion itself, on the thread that starts it. False with the
  // cause in `error`.
  bool Convert(std::string& error);
  bool ConvertMask(std::string& error);
  // Builds every frame of `source` through `write` under the reserver,
  // with as many workers as its limit has room for.
  bool ConvertBlocks(const DataProvider& source, const PyramidGeometry& geometry,
                     BlockDownsampler::Mode mode, PyramidBuilder::ZeroBlocks zeroBlocks,
                     const PyramidBuilder::BlockWriter& write, MemoryReserver reserver,
                     std::string& error);
  // On a worker whose block could not be stored: keeps the storage's
  // reason (a full disk, a read-only file system) for the error.
  void KeepStorageError();
  // False when the packed metadata could not be written. `samplesWindow`:
  // the range the samples span (SampleRange), for a source without a window.
  bool WriteMetadata(const std::string& blockHash, const std::string& samplesWindow);
  // The window, contrast and optical model the source reports open the
  // project (ProjectIO::Project::ApplyWindowDefaults and its neighbours);
  // without a window of the source's, the range its samples span.
  void WriteDisplayDefaults(const std::string& samplesWindow);
  void Finish(bool succeeded, const std::string& error);

  bool m_asMask;
  DataProvider m_input;
  ProjectIO::Project m_output;
  uint64_t m_ramLimit = 0;  // 0: the project's own limit
  int m_compressionLevel = 0;
  std::unique_ptr<TaskManager> m_pool;
  std::thread m_thread;
  ProjectIO::FloatSampleMapping m_floatMapping;  // the identity for other sources

  std::atomic<bool> m_started{false};
  std::atomic<bool> m_finished{false};
  std::atomic<bool> m_succeeded{false};
  std::atomic<bool> m_cancelled{false};
  mutable std::mutex m_mutex;
  std::string m_error;                  // guarded by m_mutex
  std::string m_storageError;           // guarded by m_mutex: the first failed store's reason
  int m_storageErrorNumber = 0;         // guarded by m_mutex: its system error number
  PyramidBuilder* m_builder = nullptr;  // guarded by m_mutex: the frames being built
  uint64_t m_unitsTotal = 0;            // guarded by m_mutex
  uint64_t m_unitsBuilt = 0;            // guarded by m_mutex: once the frames are built
};
