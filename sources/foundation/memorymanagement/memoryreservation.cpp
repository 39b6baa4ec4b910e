/*
 * Moves byte counts between reservation records, so that bytes handed on are subtracted from one
 * record before another holds them. A record's destructor releases what it still holds to its
 * reserver; for a child that is a ParentReservationImpl, which adds the bytes to the parent's
 * record instead. Children can nest, each level returning its bytes to the one above.
 */
#include "foundation/memorymanagement/memoryreservation.h"

#include "foundation/memorymanagement/imemoryreserverimpl.h"
#include "nqframework/nqbase/nqassert.h"

// The "reserver" of a child: gives the child's bytes back to its parent's
// record, which it keeps alive. Used by one thread at a time, like the
// reservations themselves.
class ParentReservationImpl : public IMemoryReserverImpl {
 public:
  explicit ParentReservationImpl(std::shared_ptr<MemoryReservationImpl> parent)
      : m_parent(std::move(parent)) {}
  void Reset(std::function<void()>, std::function<void()>) override {}
  bool Reserve(uint64_t) override { return false; }
  bool ReserveNow(uint64_t) override { return false; }
  void SetLimit(uint64_t) override {}
  void Release(uint64_t size) override { m_parent->m_reservationSize += size; }
  uint64_t GetLimit() const override { return 0; }
  uint64_t GetUsed() const override { return 0; }

 private:
  std::shared_ptr<MemoryReservationImpl> m_parent;
};

MemoryReservationImpl::~MemoryReservationImpl() {
  // A record emptied by SplitOff has nothing to give back, and a default one has no reserver.
  if (m_reservationSize != 0 && m_reserver) m_reserver->Release(m_reservationSize);
  m_reservationSize = 0;
}

MemoryReservation::MemoryReservation() : m_impl(std::make_shared<MemoryReservationImpl>()) {}

MemoryReservation::MemoryReservation(uint64_t size, std::shared_ptr<IMemoryReserverImpl> reserver)
    : m_impl(std::make_shared<MemoryReservationImpl>()) {
  m_impl->m_reservationSize = size;
  m_impl->m_reserver = std::move(reserver);
}

MemoryReservation MemoryReservation::MakeAReservation(uint64_t size) {
  VQASSERT(m_impl->m_reservationSize != 0, "Uninitialized MemoryReservation was used!");
  if (size > m_impl->m_reservationSize) {
    VQASSERT(size <= m_impl->m_reservationSize, "Initial reservation happened to be not enough.");
    return MemoryReservation();
  }
  m_impl->m_reservationSize -= size;
  // The child's reserver shares this record, so the record has its children's bytes back before
  // its own destructor runs: from 100 bytes, a child of 30 leaves 70, and its end makes that 100
  // again.
  return MemoryReservation(size, std::make_shared<ParentReservationImpl>(m_impl));
}

MemoryReservation MemoryReservation::SplitOff(uint64_t size) {
  VQASSERT(m_impl->m_reservationSize != 0 || size == 0, "Uninitialized MemoryReservation was used!");
  if (size > m_impl->m_reservationSize) {
    VQASSERT(size <= m_impl->m_reservationSize, "Initial reservation happened to be not enough.");
    return MemoryReservation();
  }
  m_impl->m_reservationSize -= size;
  // Sharing the reserver instead of this record lets the two end in either order: 100 split by 30
  // is released as 70 and 30.
  return MemoryReservation(size, m_impl->m_reserver);
}
