/*
 * Keeps a byte count and an item count against their limits; usage may stand above a limit, which
 * only makes Fits fail and Exceeded hold.
 */
#include "foundation/voxels/streaming/streamingbudget.h"

void StreamingBudget::SetLimits(uint64_t bytes, uint64_t items) {
  m_byteLimit = bytes;
  m_itemLimit = items;
}

void StreamingBudget::SetUsage(uint64_t bytes, uint64_t items) {
  m_bytes = bytes;
  m_items = items;
}

void StreamingBudget::Add(uint64_t bytes) {
  m_bytes += bytes;
  ++m_items;
}

void StreamingBudget::Remove(uint64_t bytes) {
  m_bytes = m_bytes > bytes ? m_bytes - bytes : 0;
  if (m_items > 0) --m_items;
}

bool StreamingBudget::Fits(uint64_t bytes) const {
  // Subtracting on the limit's side avoids overflow: with a limit of 100 and 80 in use, 20 fits
  // and 21 does not.
  return m_items < m_itemLimit && bytes <= m_byteLimit && m_bytes <= m_byteLimit - bytes;
}

bool StreamingBudget::Exceeded() const {
  return m_bytes > m_byteLimit || m_items > m_itemLimit;
}
