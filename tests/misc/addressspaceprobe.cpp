// addressspaceprobe THREADS: loads the address-space fit as the engine's
// code loads it (the fit's own file, with its load-time constructor) and
// reports what a process started under a cap then gets:
//   stack BYTES      the stack a new thread takes by default
//   started N        how many of THREADS threads, each allocating from an
//                    arena of its own, could start and live at once
//   budget BYTES allocated|refused
//                    the memory budget, and whether one block of its size
//                    could be had while those threads live
// It is built without the sanitisers: their shadow memory takes terabytes of
// address space at start, which no cap leaves room for.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "misc/memorybudget.h"

namespace {

pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_released = PTHREAD_COND_INITIALIZER;
bool g_release = false;

// Takes memory, as a worker does (the allocator gives the thread an arena
// when one is left), and keeps it and the thread until released.
void* HoldArena(void*) {
  const size_t bytes = 64 << 10;
  void* block = std::malloc(bytes);
  if (block != nullptr) std::memset(block, 1, bytes);
  pthread_mutex_lock(&g_mutex);
  while (!g_release) pthread_cond_wait(&g_released, &g_mutex);
  pthread_mutex_unlock(&g_mutex);
  std::free(block);
  return nullptr;
}

size_t DefaultStackBytes() {
  pthread_attr_t defaults;
  size_t stack = 0;
  if (pthread_getattr_default_np(&defaults) != 0) return 0;
  pthread_attr_getstacksize(&defaults, &stack);
  pthread_attr_destroy(&defaults);
  return stack;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: addressspaceprobe THREADS\n");
    return 2;
  }
  const int wanted = std::atoi(argv[1]);
  std::vector<pthread_t> threads;
  threads.reserve(size_t(wanted > 0 ? wanted : 0));
  for (int i = 0; i < wanted; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, HoldArena, nullptr) != 0) break;
    threads.push_back(thread);
  }
  std::printf("stack %zu\nstarted %zu\n", DefaultStackBytes(), threads.size());
  const uint64_t budget = MemoryBudget::Bytes();
  void* block = budget <= SIZE_MAX ? std::malloc(size_t(budget)) : nullptr;
  std::printf("budget %llu %s\n", static_cast<unsigned long long>(budget), block != nullptr ? "allocated" : "refused");
  std::free(block);
  pthread_mutex_lock(&g_mutex);
  g_release = true;
  pthread_cond_broadcast(&g_released);
  pthread_mutex_unlock(&g_mutex);
  for (const pthread_t thread : threads) pthread_join(thread, nullptr);
  return 0;
}
