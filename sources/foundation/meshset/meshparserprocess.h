#pragma once
// MeshParserProcess: one parse of a mesh file by a third-party library
// (assimp for FBX, Open CASCADE for STEP), run in a ReaderProcess of its
// own. Those libraries crash, loop or allocate without bound on damaged
// files, from inside their own calls; in the child such a fault costs the
// child, and the reader refuses the file with the cause ("the FBX reader
// for a.fbx failed while reading; stopped by signal 11 (Segmentation
// fault)").
//
// Limits: a minute, and ten seconds a megabyte of the file, for the whole
// parse, within ReaderProcess's time limit (a 4 kB STEP file has been seen
// to keep Open CASCADE busy for the whole five minutes of that), and
// ReaderProcess's memory allowance for a reply of kReplyBytesPerFileByte
// per byte of the file (what the parsed triangles take, with room for
// triangulation), beside the reader's working memory, within the RAM
// budget.
//
// The child runs `parse` on one thread, with the parent's memory as it was
// when Run was called; it must not take a lock another thread of the parent
// may hold (the engine's file system, the log's sinks): it is handed what it
// needs in the request. The parent gets the reply through `read`, which
// must check everything it takes: the reply comes from a process that
// parsed hostile bytes. A `read` that throws fails the file like a child
// that died.
//
// Threads: any thread; each Run makes and ends its own child.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/voxels/readers/shared/readerprocess.h"

class MeshParserProcess {
 public:
  static constexpr uint64_t kReplyBytesPerFileByte = 32;
  // The time a parse of a file of `fileBytes` may take.
  static std::chrono::milliseconds TimeLimit(uint64_t fileBytes);

  // `what` names the reader and the file ("FBX reader for a.fbx"). False,
  // with the cause in `failure`, when no child could be made or it failed;
  // nothing is logged here: the caller refuses the file with `failure`.
  static bool Run(const std::string& what, uint64_t fileBytes,
                  const std::function<void(NQSerialisation::Serialiser& request)>& write,
                  const ReaderProcess::Handler& parse,
                  const std::function<void(NQSerialisation::Serialiser& reply)>& read, std::string& failure);
};
