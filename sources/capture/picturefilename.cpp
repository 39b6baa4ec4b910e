/*
 * Finds a free picture name by trying numbered candidates under one lock until neither the names
 * given out nor the storage holds the candidate.
 */
#include "capture/picturefilename.h"

#include <mutex>
#include <set>

#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"

std::string FreePictureFileName(const std::string& folder, const std::string& stamp, int32_t location) {
  static std::mutex mutex;
  static std::set<std::string> given;
  const std::string base = folder.empty() ? stamp : folder + "/" + stamp;
  const std::lock_guard<std::mutex> lock(mutex);
  for (int number = 1;; ++number) {
    const std::string name = base + (number == 1 ? "" : "-" + std::to_string(number)) + ".png";
    const std::string file =
        NQ::FileSystem::GetAbsolutePath(name, static_cast<NQ::Location::Type>(location)).string();
    if (given.count(file) != 0 || NQ::Storage::Current().Exists(file)) continue;
    // Remembered by absolute path, so equal relative names under different locations do not block
    // each other.
    given.insert(file);
    return name;
  }
}
