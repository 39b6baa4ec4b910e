#include "foundation/voxels/rendering/batchingchoice.h"

#include <algorithm>

bool BatchingChoice::NextFrameGrouped() {
  if (m_chosenMilliseconds < 0.0) return m_grouped;
  const unsigned interval = m_ratioCount < kPairs ? 2 : kTrialInterval;
  if (++m_framesSinceTrial < interval) return m_grouped;
  m_framesSinceTrial = 0;
  return !m_grouped;
}

void BatchingChoice::Record(bool grouped, double milliseconds) {
  const int way = grouped ? 1 : 0;
  if (!m_seen[way]) {
    m_seen[way] = true;
    return;
  }
  if (grouped == m_grouped) {
    m_chosenMilliseconds = milliseconds;
    return;
  }
  if (m_chosenMilliseconds <= 0.0) return;
  m_ratios[m_nextRatio] = milliseconds / m_chosenMilliseconds;
  m_nextRatio = (m_nextRatio + 1) % kPairs;
  m_ratioCount = std::min(m_ratioCount + 1, kPairs);
  if (MedianTrialRatio() >= 1.0) return;
  // The trial's way is the faster: it becomes the chosen one, and the
  // pairs are seen from its side.
  m_grouped = grouped;
  m_chosenMilliseconds = milliseconds;
  for (size_t i = 0; i < m_ratioCount; ++i) m_ratios[i] = 1.0 / m_ratios[i];
}

double BatchingChoice::MedianTrialRatio() const {
  if (m_ratioCount == 0) return 0.0;
  std::array<double, kPairs> sorted = m_ratios;
  const size_t middle = m_ratioCount / 2;
  // Only the ratios up to the middle one need to be in order.
  std::partial_sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(middle + 1),
                    sorted.begin() + static_cast<std::ptrdiff_t>(m_ratioCount));
  return m_ratioCount % 2 == 1 ? sorted[middle] : 0.5 * (sorted[middle - 1] + sorted[middle]);
}
