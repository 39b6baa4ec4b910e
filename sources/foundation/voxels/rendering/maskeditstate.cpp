/*
 * Keeps a single pending mask edit and moves it between its forms: a local stroke, a probe, a
 * clear, a merge or a stroke taken from the remote queue. All forms share the same position,
 * radius, ids and flags, so a later request overwrites parts of an earlier one. A probe runs in
 * two steps: RequestMaskProbe records the mode, and ApplyProbeResult turns the id found into a
 * pick, a merge or a clear.
 */
#include "foundation/voxels/rendering/maskeditstate.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float kCubeReach = 1.4142135f;

uint16_t LowId(uint32_t bits) { return static_cast<uint16_t>(bits & MaskEditState::kFlagIdMask); }

uint32_t FloatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float BitsAsFloat(int32_t bits) {
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

// Integer division drops the remainder, so adding 3 first rounds up: 5 gives 8 / 4 * 4 = 8, while
// 8 gives 11 / 4 * 4 = 8 and 0 stays 0.
void MaskEditState::SetMaskVolumeSize(const glm::ivec3& size) { m_volumeSize = (size + 3) / 4 * 4; }

void MaskEditState::RequestMaskStroke(const glm::vec3& position, float radius, bool erase, int brushType) {
  m_pending = true;
  m_position = position;
  m_radius = radius;
  m_erase = erase;
  // The mask shaders read the brush type from the rotation's unused corner.
  m_cubeRotation[3][3] = BitsAsFloat(brushType);
}

void MaskEditState::SetClearMaskID(uint16_t id) {
  m_pending = true;
  m_clearId = id;
}

void MaskEditState::RequestMaskProbe(const glm::vec3& position, float radius, int mode) {
  m_probe = true;
  m_pickSecond = mode == kPickSecond;
  m_probeAndDelete = mode == kProbeAndDelete;
  // ApplyProbeResult accepts a second id only while this is 0, so an earlier second pick has to go
  // first.
  if (m_pickSecond) m_second = 0;
  m_position = position;
  m_radius = radius;
}

uint16_t MaskEditState::FindProbedID(const std::vector<uint32_t>& counts) {
  uint16_t found = 0;
  uint32_t best = 0;
  // Id 0 is skipped and the bound keeps every index within 16 bits for the cast. Counts of {9, 2,
  // 5, 5} give 2: the 9 is never looked at, and the strict comparison keeps the earlier of the two
  // fives.
  for (size_t id = 1; id < std::min(counts.size(), kProbeCounters); ++id) {
    if (counts[id] > best) {
      best = counts[id];
      found = static_cast<uint16_t>(id);
    }
  }
  return found;
}

MaskEditState::ProbeOutcome MaskEditState::ApplyProbeResult(uint16_t found, ProbeSource source) {
  const bool blockEdit = source == ProbeSource::kBlockEdit;
  ProbeOutcome record = ProbeOutcome::kNone;
  if (m_pickSecond) {
    m_pickSecond = false;
    // A merge needs two different nonzero ids. With first id 3, a probe that finds 3 or 0 changes
    // neither id, yet the mode and the probe flag are still used up.
    if (m_first != 0 && m_second == 0 && found != 0 && found != m_first) {
      m_second = found;
      if (blockEdit) m_globalRequested = true;
      if (blockEdit) record = ProbeOutcome::kMerge;
    }
  } else if (m_probeAndDelete) {
    m_probeAndDelete = false;
    if (found != 0) {
      m_pending = true;
      m_clearId = found;
      if (blockEdit) m_globalRequested = true;
      if (blockEdit) record = ProbeOutcome::kDelete;
    }
  } else {
    m_first = found;
    if (!blockEdit) m_second = 0;
  }
  m_probe = false;
  return record;
}

void MaskEditState::SetGlobalEditActive(bool active) {
  m_globalActive = active;
  if (!active) m_clearId = 0;
}

glm::uvec2 MaskEditState::GetIdPair() const { return m_globalActive ? glm::uvec2(m_first, m_second) : glm::uvec2(0); }

bool MaskEditState::IsOutsideEdit(const glm::vec3& boxMin, const glm::vec3& boxMax, float roiTransformW) const {
  // Tested before the active flag, so a box counts as outside when both flags are set.
  if (m_globalRequested) return true;
  if (m_globalActive) return false;
  const float reach = roiTransformW > 0.0f ? m_radius * kCubeReach : m_radius;
  for (int axis = 0; axis < 3; ++axis) {
    // One separating axis is enough, and mere touching counts as outside. At position 10 and
    // radius 2 a box starting at 12 is missed by the plain reach, but not by the cube's, which
    // extends to about 12.83.
    if (m_position[axis] - reach >= boxMax[axis] || boxMin[axis] >= m_position[axis] + reach) return true;
  }
  return false;
}

bool MaskEditState::TakeRemoteMaskStroke(uint32_t& flags) {
  if (m_remote.empty()) return false;
  const StateRecords::MaskStroke stroke = m_remote.front();
  m_remote.pop_front();
  flags = stroke.flags;
  m_pending = true;
  // Clear is tested before merge and wins if both bits are set; it leaves the picked ids and the
  // stroke's geometry as they were.
  if (flags & kFlagClear) {
    m_clearId = LowId(flags);
    return true;
  }
  // A clear id left by an earlier stroke would otherwise stay set during this merge or paint
  // stroke.
  m_clearId = 0;
  if (flags & kFlagMerge) {
    m_first = LowId(FloatBits(stroke.head[3]));
    m_second = LowId(flags);
    m_globalActive = true;
    return true;
  }
  m_position = glm::vec3(stroke.head[0], stroke.head[1], stroke.head[2]);
  m_radius = stroke.head[3];
  m_erase = (flags & kFlagErase) != 0;
  // Copying bytes keeps the bit pattern of the brush type in the last element intact.
  std::memcpy(&m_cubeRotation[0][0], stroke.tail.data(), sizeof(float) * 16);
  m_globalActive = false;
  m_first = m_second = 0;
  m_flatStroke = (flags & kFlagFlatStroke) != 0;
  m_maskId = LowId(flags);
  return true;
}

MaskEditState::LocalChoices MaskEditState::SaveLocalChoices() const {
  return {m_maskId, m_first, m_second, m_clearId, m_globalActive, m_flatStroke, m_erase};
}

void MaskEditState::RestoreLocalChoices(const LocalChoices& saved) {
  m_maskId = saved.maskId;
  m_first = saved.first;
  m_second = saved.second;
  m_clearId = saved.clearId;
  m_globalActive = saved.globalActive;
  m_flatStroke = saved.flatStroke;
  m_erase = saved.erase;
}

void MaskEditState::RequestDilation(int channel, const glm::vec2& thresholds) {
  m_dilationState = 1;
  m_dilationChannel = channel;
  m_dilationThresholds = thresholds;
}

void MaskEditState::CancelMaskDilation() {
  m_dilationState = 0;
  m_dilationBlocks.clear();
}
