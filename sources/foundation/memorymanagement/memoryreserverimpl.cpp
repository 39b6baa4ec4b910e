#include "foundation/memorymanagement/memoryreserverimpl.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "misc/profiler.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"

void MemoryReserverImpl::Reset(std::function<void()> onReserve, std::function<void()> freeMemory) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_used = 0;
  GetProfiler().SetMemoryInUse(0);
  m_onReserve = std::move(onReserve);
  m_freeMemory = std::move(freeMemory);
}

void MemoryReserverImpl::CallOnReserve() const {
  if (m_onReserve) m_onReserve();
}

void MemoryReserverImpl::CallFreeMemory() const {
  if (m_freeMemory) m_freeMemory();
}

MemoryReserverImpl::Attempt MemoryReserverImpl::TryReserve(uint64_t size) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const uint64_t limit = m_limit;
  // A limit of 0 is not set yet: everything waits for the owner to set one.
  if (limit != 0 && size >= limit) return Attempt::kNeverFits;
  if (m_used + size < limit) {
    m_used += size;
    GetProfiler().SetMemoryInUse(m_used);
    return Attempt::kGranted;
  }
  return Attempt::kWait;
}

MemoryReserverImpl::Attempt MemoryReserverImpl::ReserveOrFree(uint64_t size) {
  // Freeing and granting under one hold of the lock: bytes freed for this
  // reservation cannot go to another reserving thread in between, which
  // would leave this one to sleep a poll period with the room it made gone.
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (;;) {
    const Attempt attempt = TryReserve(size);
    if (attempt != Attempt::kWait) return attempt;
    const uint64_t before = m_used;
    CallFreeMemory();
    if (m_used >= before) return Attempt::kWait;
  }
}

bool MemoryReserverImpl::Reserve(uint64_t size) {
  CallOnReserve();
  for (;;) {
    const Attempt attempt = ReserveOrFree(size);
    if (attempt == Attempt::kGranted) return true;
    if (attempt == Attempt::kNeverFits) {
      // Waiting cannot help: report once and refuse.
      // Shared by every reserving thread, like a VQASSERT site.
      static AssertSite site{0};
      if (!IsAssertSiteIgnored(site)) {
        ReportAssertFailure(&site, __FILE__, __LINE__, "additionalSpace < cacheSize", "%s",
                            "Critical error. Trying to allocate more memory than allowed");
      }
      return false;
    }
    // Nothing more can be freed now: the bytes come back as their holders
    // release them.
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
  }
}

bool MemoryReserverImpl::ReserveNow(uint64_t size) {
  CallOnReserve();
  return ReserveOrFree(size) == Attempt::kGranted;
}

void MemoryReserverImpl::SetLimit(uint64_t limit) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_limit = limit;
  while (m_used > limit) {
    const uint64_t before = m_used;
    CallFreeMemory();
    if (m_used >= before) {
      Log(1, "Memory in use (%llu bytes) stays above the new limit of %llu bytes: nothing more "
             "can be freed.",
          static_cast<unsigned long long>(m_used.load()), static_cast<unsigned long long>(limit));
      return;
    }
  }
}

void MemoryReserverImpl::Release(uint64_t size) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_used -= size;
  GetProfiler().SetMemoryInUse(m_used);
}

uint64_t MemoryReserverImpl::GetLimit() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_limit;
}

uint64_t MemoryReserverImpl::GetUsed() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_used;
}
