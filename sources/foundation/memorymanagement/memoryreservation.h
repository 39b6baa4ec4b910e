#pragma once
// A share of a RAM budget, in bytes. Copies share one record; the bytes go
// back to where they came from (the reserver, or the reservation a child
// was carved from) when the last copy is destroyed. A default reservation
// holds 0 bytes and belongs to nobody (uninitialised).
//
// Threads: a reservation and the children carved from it are used by one
// thread at a time; only the final release into a reserver is thread-safe.
#include <cstdint>
#include <memory>

class IMemoryReserverImpl;

struct MemoryReservationImpl {
  uint64_t m_reservationSize = 0;
  std::shared_ptr<IMemoryReserverImpl> m_reserver;  // may be empty
  ~MemoryReservationImpl();
};

class MemoryReservation {
 public:
  MemoryReservation();
  MemoryReservation(uint64_t size, std::shared_ptr<IMemoryReserverImpl> reserver);

  // A child of `size` bytes taken from this reservation; its bytes come back
  // here (not to the reserver) when it dies, and it keeps this record alive.
  // Asserts "Uninitialized MemoryReservation was used!" for an empty
  // reservation; a child larger than what this holds asserts "Initial
  // reservation happened to be not enough." and is refused (an
  // uninitialised reservation, nothing taken).
  MemoryReservation MakeAReservation(uint64_t size);
  // A sibling of `size` bytes that goes back wherever this one's bytes go.
  // Asserts "Uninitialized MemoryReservation was used!" when this holds
  // nothing and `size` is not 0; more than this holds is refused like a
  // child too large.
  MemoryReservation SplitOff(uint64_t size);

  uint64_t GetSize() const { return m_impl->m_reservationSize; }
  bool IsInitialized() const { return m_impl->m_reservationSize != 0; }

 private:
  friend class ParentReservationImpl;
  std::shared_ptr<MemoryReservationImpl> m_impl;
};
