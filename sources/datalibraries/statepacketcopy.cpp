/*
 * Measures an item by letting its state processor read it, then rewinds and copies that byte range
 * through one buffer, so the world has already changed if the copy throws.
 */
#include "datalibraries/statepacketcopy.h"

#include <stdexcept>
#include <vector>

#include "statesync/stateprocessorregister.h"

size_t CopyStatePacket(NQ::FileHandle source, NQ::FileHandle destination, uint64_t offset,
                       StateSync::WorldState* world) {
  const size_t start = static_cast<size_t>(offset);
  source.Seek(start);
  StateProcessorRegister::ProcessState(world, source, false);
  // A processor that consumed nothing would hold the walk in place.
  if (source.Tell() == start) source.Seek(source.GetSize());
  // Start 100 and end 140 give 40 bytes; a start at the source's end gives 0.
  const size_t length = source.Tell() - start;
  if (length == 0) return 0;
  std::vector<char> bytes(length);
  source.Seek(start);
  if (!source.Read(bytes.data(), length) || !destination.Write(bytes.data(), length)) {
    throw std::runtime_error("A state item could not be copied");
  }
  return length;
}
