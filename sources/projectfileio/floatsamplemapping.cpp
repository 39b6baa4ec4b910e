/*
 * Keeps two vec4 under one database key and uses them to turn stored float samples into source
 * values, channel by channel and linearly. Read falls back to the identity instead of failing, so
 * its callers need no error path of their own.
 */
#include "projectfileio/floatsamplemapping.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/dbaccessor.h"

namespace ProjectIO {

namespace {

constexpr const char* kFloatSampleRangeKey = "floatSampleRange";

bool IsRange(const glm::vec4& least, const glm::vec4& greatest) {
  for (int c = 0; c < 4; ++c) {
    // The strict comparison also rejects a channel whose two ends are equal, which would have a
    // scale of 0.
    if (!std::isfinite(least[c]) || !std::isfinite(greatest[c]) || !(least[c] < greatest[c])) return false;
  }
  return true;
}

}  // namespace

FloatSampleMapping FloatSampleMapping::Read(const DBAccessor& db) {
  std::vector<glm::vec4> stored;
  try {
    stored = db.GetVec4ListOrDefault(kFloatSampleRangeKey, {});
  } catch (const std::runtime_error& error) {
    LOG_WARNING("The project's \"%s\" cannot be read (%s); its samples are reported as stored",
                kFloatSampleRangeKey, error.what());
    return {};
  }
  // A missing key arrives here as an empty list and fails the size test.
  if (stored.size() != 2 || !IsRange(stored[0], stored[1])) return {};
  return {stored[0], stored[1]};
}

void FloatSampleMapping::Write(DBAccessor& db) const { db.PutVec4List(kFloatSampleRangeKey, {m_least, m_greatest}); }

bool FloatSampleMapping::IsIdentity() const { return m_least == glm::vec4(0.0f) && m_greatest == glm::vec4(1.0f); }

double FloatSampleMapping::ToSource(double stored, int channel) const {
  if (!IsChannel(channel)) return stored;
  // With least -100 and greatest 300, a stored 0.25 gives -100 + 0.25 * 400 = 0.
  return static_cast<double>(m_least[channel]) + stored * Scale(channel);
}

double FloatSampleMapping::Scale(int channel) const {
  if (!IsChannel(channel)) return 1.0;
  // Both ends are widened before the subtraction, so the difference is not rounded to float.
  return static_cast<double>(m_greatest[channel]) - static_cast<double>(m_least[channel]);
}

bool FloatSampleMapping::IsChannel(int channel) { return channel >= 0 && channel < 4; }

}  // namespace ProjectIO
