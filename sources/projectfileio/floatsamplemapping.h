#pragma once
// FloatSampleMapping: how the float samples of a project stand for its
// source's. The engine draws, thresholds and bins float samples on the range
// 0 to 1, so a conversion maps a float source whose samples leave that
// range (a scaled MRI in the thousands, a signed difference image) onto it,
// channel by channel: the channel's least finite sample becomes 0 and its
// greatest 1. The project keeps both under "floatSampleRange" (two vec4:
// the least of each channel, then the greatest), so every value it reports
// (statistics, slider bounds) can be given in the source's units.
//
// Channels that stay within 0 to 1, and every channel of a project without
// the key, map onto themselves (least 0, greatest 1). Plain value.
#include <string>

#include <glm/vec4.hpp>

namespace ProjectIO {

class DBAccessor;

class FloatSampleMapping {
 public:
  // The identity on every channel.
  FloatSampleMapping() = default;
  FloatSampleMapping(const glm::vec4& least, const glm::vec4& greatest) : m_least(least), m_greatest(greatest) {}

  // The mapping stored in `db`; the identity when the key is missing or
  // holds anything but two vec4 of finite numbers, each least below its
  // greatest (logged when the record cannot be decoded at all).
  static FloatSampleMapping Read(const DBAccessor& db);
  void Write(DBAccessor& db) const;

  bool IsIdentity() const;
  // The source value a stored sample of `channel` (0 to 3) stands for. A
  // channel outside 0 to 3 is none a project has: it maps onto itself, as
  // every channel a project lacks does.
  double ToSource(double stored, int channel) const;
  // How far the source's values move when a stored one moves by 1 (1 for a
  // channel outside 0 to 3).
  double Scale(int channel) const;
  const glm::vec4& GetLeast() const { return m_least; }
  const glm::vec4& GetGreatest() const { return m_greatest; }

 private:
  static bool IsChannel(int channel);

  glm::vec4 m_least{0.0f};
  glm::vec4 m_greatest{1.0f};
};

}  // namespace ProjectIO
