#pragma once
// Helpers of the zip and file-system tests: archives built in memory and the
// bytes of memory handles.
#include <functional>
#include <string>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqfilesystem/nqzipwriter.h"

namespace ziptest {

// A handle over a private copy of `bytes`.
NQ::FileHandle HandleOver(const std::string& bytes, const std::string& path = "bytes");
// The whole contents of a memory handle.
std::string Bytes(const NQ::FileHandle& handle);
// The archive `fill` writes through a writer with `password`; `closed`
// receives Close's result when given.
std::string BuildArchive(const std::function<void(NQ::ZipWriter&)>& fill,
                         const char* password = "", bool* closed = nullptr);
// `size` bytes mixing runs and noise: deflate and LZ4 shrink it, but not to
// nothing, so a 3 MiB sample stays above one 1 MiB piece when compressed.
std::string SampleData(size_t size, unsigned seed = 7);

}  // namespace ziptest
