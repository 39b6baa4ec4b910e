#pragma once
// While it lives, every new thread of the process fails to start, as under
// an address-space cap with no room left: new threads take a default stack
// larger than any process's address space, which no mapping can give.
// Made and destroyed on the test's thread, while the test starts no other
// thread it needs.
#include <pthread.h>

#include <cstddef>

namespace testing_support {

class ThreadsRefused {
 public:
  ThreadsRefused() {
    m_saved = pthread_getattr_default_np(&m_defaults) == 0;
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, size_t{127} << 40);
    pthread_setattr_default_np(&huge);
    pthread_attr_destroy(&huge);
  }
  ~ThreadsRefused() {
    if (!m_saved) return;
    pthread_setattr_default_np(&m_defaults);
    pthread_attr_destroy(&m_defaults);
  }
  ThreadsRefused(const ThreadsRefused&) = delete;
  ThreadsRefused& operator=(const ThreadsRefused&) = delete;

 private:
  pthread_attr_t m_defaults;
  bool m_saved = false;
};

}  // namespace testing_support
