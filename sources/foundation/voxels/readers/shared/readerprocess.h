#pragma once
// ReaderProcess: a child process that runs a file parser the engine cannot
// trust with damaged input. The HDF5 library overruns its buffers, follows
// wild pointers and allocates whatever a damaged object header claims;
// nothing the caller checks beforehand can prevent that, because it happens
// inside the library's own calls. Here such a fault costs the child: the
// reader reports the file as unreadable and the engine goes on.
//
// The child is a fork of the caller without exec: it has the code and the
// memory as they were, runs only the handler given on one thread, and
// leaves with its parent (it stops when the socket to the parent closes).
// It keeps no descriptor of the parent's but the standard three, so it
// holds none of the parent's files, sockets or other children open. Its log
// lines travel with each reply and the parent logs them, in order.
//
// Memory: while serving a request the child may allocate the working
// memory of a reader (kWorkingMemory) plus twice the reply the caller
// expects, within the memory budget; a child that goes beyond fails (a
// damaged HDF5 header may claim gigabytes). The kernel stops the child
// before the parent when memory runs out.
//
// Messages are NQSerialisation records; a reply the parent cannot take
// whole counts as the child failing.
//
// Failure: a child that dies, answers nothing within the time limit or
// sends a broken reply is stopped and reaped; that is logged once, naming
// the file and the cause ("HDF5 reader for f.ims stopped by signal 11"),
// and every later call fails at once. A caller that makes the failure its
// own refusal of the file (one parse, one child) asks for kLeftToCaller:
// then nothing is logged here, and GetFailure holds the cause, also of a
// child that could not be started, for the caller's one line.
//
// Threads: Call serialises its callers, one request at a time. Not copied.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqrecords/nqserialisation.h"

class ReaderProcess {
 public:
  // Serves one request in the child: reads it from `request`, writes the
  // reply to `reply`. A thrown exception ends the child.
  using Handler =
      std::function<void(NQSerialisation::Serialiser& request, NQSerialisation::Serialiser& reply)>;

  // Who tells of a failure: this process, in the log, or the caller.
  enum class Failures { kLogged, kLeftToCaller };

  // `what` names the reader and its file in the messages.
  explicit ReaderProcess(std::string what, Failures failures = Failures::kLogged);
  // Stops the child, if one runs, and waits for it.
  ~ReaderProcess();
  ReaderProcess(const ReaderProcess&) = delete;
  ReaderProcess& operator=(const ReaderProcess&) = delete;

  // Starts a child that serves requests with `handler`. False (logged,
  // and kept for GetFailure) when no process can be made, or when a child
  // already runs.
  bool Start(Handler handler);
  // What a reader may use besides the reply: the library's caches and
  // one decompressed chunk of a large data set.
  static constexpr uint64_t kWorkingMemory = uint64_t{1} << 30;

  // Sends the bytes of `request` (the whole memory file), waits for the
  // reply, which should hold about `replyBytes`, and hands it to `read`.
  // False when the child is not running, fails while serving, answers
  // nothing within `limit` (at most TimeLimit()), or sends a reply `read`
  // throws on; see above.
  bool Call(const NQ::FileHandle& request, uint64_t replyBytes,
            const std::function<void(NQSerialisation::Serialiser& reply)>& read);
  bool Call(const NQ::FileHandle& request, uint64_t replyBytes,
            const std::function<void(NQSerialisation::Serialiser& reply)>& read, std::chrono::milliseconds limit);
  // True while a child runs that has not failed.
  bool Running() const;
  // How the child failed, as logged ("the HDF5 reader for f.ims failed
  // while reading; stopped by signal 11 (Segmentation fault)"), or why none
  // could start ("no process could be started for the HDF5 reader for
  // f.ims: Resource temporarily unavailable"); "" while neither happened.
  std::string GetFailure() const;

  // How long one request may take before the child is stopped as hung
  // (five minutes; reading a large block from a slow disk takes time).
  static std::chrono::milliseconds TimeLimit();
  // For tests: another limit for the rest of the process (0 restores it).
  static void SetTimeLimit(std::chrono::milliseconds limit);

 private:
  // What the child may allocate for a request whose reply holds `replyBytes`.
  static uint64_t Allowance(uint64_t replyBytes);
  // Sends and receives one message within `limit`; false on any failure,
  // with the cause. `hung` tells a time-out from a child that ended.
  bool Exchange(const NQ::FileHandle& request, uint64_t allowance, std::chrono::milliseconds limit,
                NQ::FileHandle& reply, std::string& cause, bool& hung);
  // Closes the socket, reaps the child and describes how it ended. A child
  // that has not ended within a second (or at once, when `hung`) is killed.
  std::string Stop(bool hung, bool& killed);
  // Keeps `failure` (and logs it, unless left to the caller); false.
  // REQUIRES: m_mutex held.
  bool Fail(std::string failure);

  const std::string m_what;
  const Failures m_failures;
  mutable std::mutex m_mutex;
  int m_socket = -1;
  int m_pid = -1;
  std::string m_failure;  // guarded by m_mutex
  // Readable once the child has ended (-1 when the kernel gives none).
  int m_pidDescriptor = -1;
  // The last log and reply frames received, kept for the next ones.
  std::vector<char> m_logBuffer;
  std::vector<char> m_replyBuffer;
};

// What the readers' requests and replies are made of, beyond
// NQSerialisation's values.
namespace ReaderMessages {

// A new request: a memory file holding `operation`, for the arguments to
// follow.
NQ::FileHandle Request(int32_t operation, NQSerialisation::Serialiser& arguments);
// A channel selection: an int32 count, then the channels.
void WriteChannels(NQSerialisation::Serialiser& s, const std::vector<int>& channels);
std::vector<int> ReadChannels(NQSerialisation::Serialiser& s);
void WriteIVec3(NQSerialisation::Serialiser& s, const glm::ivec3& value);
glm::ivec3 ReadIVec3(NQSerialisation::Serialiser& s);
// A raster or none: a bool, then the raster record when there is one.
void WriteRaster(NQSerialisation::Serialiser& s, const Raster& raster);
// What WriteRaster wrote: an empty Raster when none was sent. A raster that
// is not of `type` and `size` (what was asked for) throws.
Raster ReadRaster(NQSerialisation::Serialiser& s, Raster::DataType type, const glm::ivec3& size);
// Sends a block request and reads the raster of `type` and `size` it
// answers: empty when the process fails or sends none.
Raster CallForRaster(ReaderProcess& process, const NQ::FileHandle& request, Raster::DataType type,
                     const glm::ivec3& size);

}  // namespace ReaderMessages
