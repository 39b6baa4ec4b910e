/*
 * Forwards to the shared implementation and wraps each granted size in a reservation that carries
 * that implementation, so the bytes can still be released after the last handle is gone.
 */
#include "foundation/memorymanagement/memoryreserver.h"

#include "foundation/memorymanagement/memoryreserverimpl.h"
#include "misc/profiler.h"

MemoryReserver::MemoryReserver() : MemoryReserver({}, {}) {}

MemoryReserver::MemoryReserver(std::function<void()> onReserve, std::function<void()> freeMemory)
    : m_impl(std::make_shared<MemoryReserverImpl>()) {
  m_impl->Reset(std::move(onReserve), std::move(freeMemory));
}

MemoryReservation MemoryReserver::Reserve(uint64_t size) {
  const int32_t thread = static_cast<int32_t>(CurrentThreadId());
  // Reserve may sleep until other holders release bytes, so the profiler shows this thread as
  // throttled until the call returns, granted or refused.
  GetProfiler().SetThreadState(thread, Profiler::kThrottled);
  const bool granted = m_impl->Reserve(size);
  GetProfiler().SetThreadState(thread, Profiler::kWorking);
  if (!granted) return MemoryReservation();
  return MemoryReservation(size, m_impl);
}

MemoryReservation MemoryReserver::ReserveNow(uint64_t size) {
  // Without a polling wait there is no throttled state to show.
  if (!m_impl->ReserveNow(size)) return MemoryReservation();
  return MemoryReservation(size, m_impl);
}

void MemoryReserver::SetLimit(uint64_t limit) {
  m_impl->SetLimit(limit);
  GetProfiler().SetMemoryLimit(limit);
}

uint64_t MemoryReserver::GetLimit() const { return m_impl->GetLimit(); }

uint64_t MemoryReserver::GetUsed() const { return m_impl->GetUsed(); }
