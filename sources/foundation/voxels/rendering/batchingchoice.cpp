#include "foundation/voxels/rendering/batchingchoice.h"

bool BatchingChoice::NextFrameGrouped() {
  if (m_latest[1] < 0.0) return true;
  if (m_latest[0] < 0.0) return false;
  const bool groupedIsFaster = m_latest[1] <= m_latest[0];
  if (++m_framesSinceTrial < kTrialInterval) return groupedIsFaster;
  m_framesSinceTrial = 0;
  return !groupedIsFaster;
}

void BatchingChoice::Record(bool grouped, double milliseconds) {
  const int way = grouped ? 1 : 0;
  if (!m_seen[way]) {
    m_seen[way] = true;
    return;
  }
  m_latest[way] = milliseconds;
}
