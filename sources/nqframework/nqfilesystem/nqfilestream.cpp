/*
 * Disguises the address of a heap-allocated FileHandle as a FILE* for libraries that want C-style
 * stream callbacks. Opening records the address in a registry, and closing looks it up there to
 * tell such a stream from a C runtime one. Reading, seeking and telling cast straight back without
 * a lookup, so they need a stream opened here and not yet closed.
 */
#include "nqframework/nqfilesystem/nqfilestream.h"

#include <mutex>
#include <set>
#include <string>

#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace {

std::mutex g_registryMutex;
// Every stream handed out and not yet closed. GUARDED_BY(g_registryMutex)
std::set<NQ::FileHandle*> g_openStreams;

// Only exact spellings match: "rb", like a null mode, falls through to plain reading.
NQ::IFile::MODE ModeOf(const char* mode) {
  const std::string text = mode ? mode : "";
  if (text == "w") return NQ::IFile::FILE_WRITE;
  if (text == "w+") return NQ::IFile::FILE_WRITE_UPDATE;
  if (text == "a") return NQ::IFile::FILE_APPEND;
  if (text == "a+") return NQ::IFile::FILE_APPEND_UPDATE;
  if (text == "r+") return NQ::IFile::FILE_READ_UPDATE;
  return NQ::IFile::FILE_READ;
}

NQ::FileHandle* HandleOf(FILE* stream) { return reinterpret_cast<NQ::FileHandle*>(stream); }

}  // namespace

FILE* FileHandleStreamOpen(const char* fileName, const char* mode) {
  if (!fileName) return nullptr;
  auto* handle = new NQ::FileHandle(NQ::FileSystem::OpenFileAuto(fileName, ModeOf(mode)));
  if (!handle->Valid()) {
    delete handle;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_registryMutex);
  g_openStreams.insert(handle);
  return reinterpret_cast<FILE*>(handle);
}

int FileHandleStreamClose(FILE* stream) {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  const auto found = g_openStreams.find(HandleOf(stream));
  // Until the set has confirmed the pointer it is only compared, not followed as a handle.
  if (found == g_openStreams.end()) return fclose(stream);
  delete *found;
  g_openStreams.erase(found);
  return 0;
}

size_t FileHandleStreamRead(void* destination, size_t elementSize, size_t elementCount,
                            FILE* stream) {
  size_t size;
  if (__builtin_mul_overflow(elementSize, elementCount, &size)) return 0;
  size_t count = 0;
  HandleOf(stream)->Read(static_cast<char*>(destination), size, &count);
  return count;
}

int FileHandleStreamSeek(FILE* stream, int32_t offset, int origin) {
  const NQ::FileHandle& handle = *HandleOf(stream);
  // Signed 64-bit arithmetic lets a negative target show before the cast to size_t: from position
  // 10, offset -4 seeks to 6, while -11 gives -1 and returns 1.
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = static_cast<int64_t>(handle.Tell()); break;
    case 2: base = static_cast<int64_t>(handle.GetSize()); break;
    default: return 1;
  }
  if (base + offset < 0) return 1;
  handle.Seek(static_cast<size_t>(base + offset));
  return 0;
}

size_t FileHandleStreamTell(FILE* stream) { return HandleOf(stream)->Tell(); }
