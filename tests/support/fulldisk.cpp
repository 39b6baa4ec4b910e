/*
 * Simulates a full disk by lowering the process's file size limit for the object's lifetime.
 */
#include "support/fulldisk.h"

#include <algorithm>
#include <csignal>

#include <boost/filesystem/operations.hpp>

namespace testing_support {

FullDisk::FullDisk(const boost::filesystem::path& folder, rlim_t bytes) {
  rlim_t largest = 0;
  for (const auto& entry : boost::filesystem::recursive_directory_iterator(folder)) {
    if (!boost::filesystem::is_regular_file(entry)) continue;
    largest = std::max<rlim_t>(largest, boost::filesystem::file_size(entry));
  }
  getrlimit(RLIMIT_FSIZE, &m_before);
  // Ignored before the limit drops: by default the signal would end the process instead of letting
  // the write fail.
  m_signal = std::signal(SIGXFSZ, SIG_IGN);
  // With a largest file of 4096 and `bytes` 1000, the limit is 5096.
  const rlimit limit{largest + bytes, m_before.rlim_max};
  setrlimit(RLIMIT_FSIZE, &limit);
}

FullDisk::~FullDisk() {
  setrlimit(RLIMIT_FSIZE, &m_before);
  std::signal(SIGXFSZ, m_signal);
}

}  // namespace testing_support
