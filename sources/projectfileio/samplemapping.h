#pragma once
// SampleMapping: the source value each stored sample of a project stands
// for, channel by channel: source = offset + stored x scale. Every value
// the engine reports of a project's samples (statistics, readouts, slider
// bounds, their files) goes through ToSource, so it is given in the
// source's units whatever the project stores. Two kinds of sources are
// stored in other units:
// - float sources whose samples leave 0 to 1 are stored mapped onto it,
//   kept under "floatSampleRange" (FloatSampleMapping);
// - integer sources whose samples the engine's unsigned types cannot hold
//   as they are: signed samples are stored shifted onto the unsigned range
//   of their width (a 16-bit -32768 stored as 0), and a DICOM image's
//   stored samples are its file's before Rescale Slope and Intercept. The
//   reader says how (IReader::GetStoredSampleMapping); the project keeps it
//   under "storedSampleMapping": a JSON object {"offset": [...], "scale":
//   [...]}, one number per channel, written only when it is not the
//   identity.
//
// A project without either key (one converted before the keys existed, an
// unsigned source, a float source within 0 to 1), a key that does not hold
// a mapping, and every channel beyond those a key names map onto
// themselves. Plain value.
#include <array>
#include <vector>

#include "projectfileio/floatsamplemapping.h"

namespace ProjectIO {

class DBAccessor;

class SampleMapping {
 public:
  // The identity on every channel.
  SampleMapping() = default;
  // source = offset + stored x scale on every channel.
  SampleMapping(double offset, double scale);
  // What a float project's stored samples on 0 to 1 stand for.
  explicit SampleMapping(const FloatSampleMapping& floats);

  // The float range when `db` holds one, else the stored integer mapping,
  // else the identity. A "storedSampleMapping" that is not two lists of the
  // same 1 to 4 finite numbers, no scale 0, is logged and taken as the
  // identity.
  static SampleMapping Read(const DBAccessor& db);
  // Keeps the first `channels` channels under "storedSampleMapping"; writes
  // nothing for the identity. Float projects keep their FloatSampleMapping
  // instead.
  void Write(DBAccessor& db, int channels) const;

  bool IsIdentity() const;
  // The mapping of a choice of this one's channels: its channel i is this
  // one's channel channels[i] (the first four listed; one outside 0 to 3
  // maps onto itself), channels beyond the list the identity.
  SampleMapping OfChannels(const std::vector<int>& channels) const;
  // The source value a stored sample of `channel` (0 to 3) stands for; a
  // channel outside 0 to 3 maps onto itself.
  double ToSource(double stored, int channel) const;
  // How far the source's values move when a stored one moves by 1 (1 for a
  // channel outside 0 to 3); negative for a mapping that reverses order.
  double Scale(int channel) const;
  // The source value a stored 0 stands for (0 outside 0 to 3).
  double Offset(int channel) const;

 private:
  static bool IsChannel(int channel);

  std::array<double, 4> m_offset{0.0, 0.0, 0.0, 0.0};
  std::array<double, 4> m_scale{1.0, 1.0, 1.0, 1.0};
};

}  // namespace ProjectIO
