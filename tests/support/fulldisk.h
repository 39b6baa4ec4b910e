#pragma once
// testing_support::FullDisk: while it lives, no file of the process may
// grow more than a given number of bytes past the largest file in a folder
// (RLIMIT_FSIZE, with SIGXFSZ ignored): to a database's log in that folder
// the disk is full, and its next large write fails part way (EFBIG), as on
// a full disk. Put back when it goes.
//
// Threads: made and destroyed by one thread; the limit holds for every
// thread of the process meanwhile, so the test writes nothing else large.
#include <sys/resource.h>

#include <boost/filesystem/path.hpp>

namespace testing_support {

class FullDisk {
 public:
  FullDisk(const boost::filesystem::path& folder, rlim_t bytes);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit m_before{};
  void (*m_signal)(int) = nullptr;
};

}  // namespace testing_support
