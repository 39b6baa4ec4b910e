/*
 * Turns stored samples into source values with an offset and a scale for each of four channels.
 * Read takes the mapping from the metadata database, trying the float range first and the JSON
 * object second, and falls back to the identity; Write stores the JSON form. ToSource, Scale and
 * Offset check the channel with IsChannel before they index the arrays.
 */
#include "projectfileio/samplemapping.h"

#include <cmath>
#include <vector>

#include <json/json.h>

#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/dbaccessor.h"

namespace ProjectIO {

namespace {

constexpr const char* kStoredSampleMappingKey = "storedSampleMapping";

// The numbers of `list` when it holds 1 to 4 finite ones (none 0 when
// `nonZero`); empty otherwise.
std::vector<double> Numbers(const Json::Value& list, bool nonZero) {
  if (!list.isArray() || list.empty() || list.size() > 4) return {};
  std::vector<double> numbers;
  for (const Json::Value& item : list) {
    // One bad item discards the whole list: skipping it would shift the later numbers onto the
    // wrong channels.
    if (!item.isNumeric() || !std::isfinite(item.asDouble()) || (nonZero && item.asDouble() == 0.0)) return {};
    numbers.push_back(item.asDouble());
  }
  return numbers;
}

}  // namespace

SampleMapping::SampleMapping(double offset, double scale) {
  m_offset.fill(offset);
  m_scale.fill(scale);
}

SampleMapping::SampleMapping(const FloatSampleMapping& floats) {
  for (int c = 0; c < 4; ++c) {
    m_offset[c] = static_cast<double>(floats.GetLeast()[c]);
    m_scale[c] = floats.Scale(c);
  }
}

SampleMapping SampleMapping::Read(const DBAccessor& db) {
  const FloatSampleMapping floats = FloatSampleMapping::Read(db);
  if (!floats.IsIdentity()) return SampleMapping(floats);
  // Null: no key, or text that does not parse (which GetJSON logs).
  const Json::Value stored = db.GetJSON(kStoredSampleMappingKey, Json::Value());
  if (stored.isNull()) return {};
  // The type is checked before the lookup, because jsoncpp does not allow a member lookup by name
  // on an array, string or number.
  const std::vector<double> offsets = stored.isObject() ? Numbers(stored["offset"], false) : std::vector<double>();
  const std::vector<double> scales = stored.isObject() ? Numbers(stored["scale"], true) : std::vector<double>();
  // An empty vector also stands for a malformed list, so this catches a missing, bad or unequal
  // pair.
  if (offsets.empty() || offsets.size() != scales.size()) {
    LOG_WARNING("The project's \"%s\" holds no mapping of its samples; they are reported as stored",
                kStoredSampleMappingKey);
    return {};
  }
  SampleMapping mapping;
  // Channels past the end of the lists keep the identity they were constructed with.
  for (size_t c = 0; c < offsets.size(); ++c) {
    mapping.m_offset[c] = offsets[c];
    mapping.m_scale[c] = scales[c];
  }
  return mapping;
}

void SampleMapping::Write(DBAccessor& db, int channels) const {
  if (IsIdentity()) return;
  Json::Value stored(Json::objectValue);
  // This reference stays valid when "scale" is added below, since jsoncpp keeps object members in
  // a map.
  Json::Value& offsets = stored["offset"] = Json::Value(Json::arrayValue);
  Json::Value& scales = stored["scale"] = Json::Value(Json::arrayValue);
  for (int c = 0; c < channels && c < 4; ++c) {
    offsets.append(m_offset[c]);
    scales.append(m_scale[c]);
  }
  db.PutJSON(kStoredSampleMappingKey, stored);
}

bool SampleMapping::IsIdentity() const {
  return m_offset == std::array<double, 4>{0.0, 0.0, 0.0, 0.0} && m_scale == std::array<double, 4>{1.0, 1.0, 1.0, 1.0};
}

SampleMapping SampleMapping::OfChannels(const std::vector<int>& channels) const {
  SampleMapping chosen;
  // For {2, 7}, channel 0 takes the values of channel 2, and channel 1 gets offset 0 and scale 1
  // because 7 is out of range.
  for (size_t i = 0; i < channels.size() && i < 4; ++i) {
    chosen.m_offset[i] = Offset(channels[i]);
    chosen.m_scale[i] = Scale(channels[i]);
  }
  return chosen;
}

double SampleMapping::ToSource(double stored, int channel) const {
  // With offset -32768 and scale 1, a stored 0 gives -32768 and a stored 32769 gives 1.
  return IsChannel(channel) ? m_offset[channel] + stored * m_scale[channel] : stored;
}

double SampleMapping::Scale(int channel) const { return IsChannel(channel) ? m_scale[channel] : 1.0; }

double SampleMapping::Offset(int channel) const { return IsChannel(channel) ? m_offset[channel] : 0.0; }

bool SampleMapping::IsChannel(int channel) { return channel >= 0 && channel < 4; }

}  // namespace ProjectIO
