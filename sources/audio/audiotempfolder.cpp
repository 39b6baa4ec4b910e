/*
 * Prepares the private scratch folder and makes file names for it; the caller joins the two.
 */
#include "audio/audiotempfolder.h"

#include <unistd.h>

#include <atomic>

#include <boost/filesystem/operations.hpp>

#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"

namespace AudioTempFolder {

namespace fs = boost::filesystem;

fs::path Get() {
  const fs::path folder = NQ::FileSystem::GetAbsolutePath("audio", NQ::Location::LocalAppData);
  boost::system::error_code error;
  fs::create_directories(folder, error);
  // The result of create_directories is not consulted: what counts is whether a folder is there
  // now, new or old.
  if (!fs::is_directory(folder, error)) {
    LOG_ERROR("Audio scratch folder %s could not be made", folder.string().c_str());
    return {};
  }
  // Applied on every call, so a folder that already existed with wider permissions is narrowed
  // too.
  fs::permissions(folder, fs::owner_all, error);
  if (error) {
    LOG_ERROR("Audio scratch folder %s could not be restricted to its user", folder.string().c_str());
    return {};
  }
  return folder;
}

std::string UniqueTempName(const std::string& stem, const std::string& extension) {
  // Atomic, so threads asking at once get different numbers.
  static std::atomic<uint64_t> counter{0};
  return stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + extension;
}

}  // namespace AudioTempFolder
