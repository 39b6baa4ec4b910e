#pragma once
// Repairs a project data file whose index had to be rebuilt: the index the
// reader rebuilt (projectfilereader.h) is appended after everything the
// file holds and synced, so that the next open finds it. Every byte already
// in the file stays: nothing is truncated or overwritten, and a repair
// that fails removes only what it appended. Blocks the rebuilt index marks
// as lost stay marked in the file.
//
// Files go through the storage given (the current one by default).
// Threads: any; the file must not be open for writing elsewhere.
#include <string>

#include <boost/filesystem/path.hpp>

#include "nqframework/nqfilesystem/nqstorage.h"

namespace ProjectIO {

// True when the file needed no repair or was repaired; false, logged, with
// the reason in `error`, when it is refused or the index could not be
// written (the file then holds what it held before, when the storage lets
// the appended bytes be taken off again).
bool RepairProjectFile(const boost::filesystem::path& path, std::string& error,
                       NQ::Storage& storage = NQ::Storage::Current());

}  // namespace ProjectIO
