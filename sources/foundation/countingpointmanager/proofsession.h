#pragma once
// ProofSession: the result of the last finished count proofreading, as the
// project database keeps it under the experiment key "proofSession" and the
// exchange files print it. An empty session has every number 0 and every
// list empty; a proofread time of 0 means "no statistics to show".
//
// Stored form, little-endian and packed: the eight int32 counters (32
// bytes), the fifteen float32 values from predictedTotal to boxMax (60
// bytes), then visitedRegions (int32 count, int32 each), regions (int32
// count, three float32 each), regionTimes (int32 count, int32 index and
// float32 seconds per entry) and regionCounts (int32 count, int32 index and
// int32 count per entry), the maps in ascending index. A stored value
// shorter than that throws the serialisation error. Value type; any thread.
#include <cstdint>
#include <map>
#include <vector>

#include <glm/vec3.hpp>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqrecords/nqserialisation.h"

struct ProofSession {
  int32_t regionsProofed = 0;
  int32_t regionCount = 0;
  int32_t falseNegatives = 0;  // the additions
  int32_t falsePositives = 0;  // the deletions
  int32_t currentRegion = 0;
  int32_t samplingInterval = 0;
  int32_t originalCount = 0;
  int32_t finalCount = 0;  // originalCount + additions - deletions
  float predictedTotal = 0.0f;
  float proofreadTime = 0.0f;  // seconds, the sum of the region times
  float percentOfVolumeProofed = 0.0f;
  float sampleMean = 0.0f;
  float sampleStdDev = 0.0f;
  float marginOfError = 0.0f;
  glm::vec3 regionSize{0.0f};
  glm::vec3 boxMin{0.0f};
  glm::vec3 boxMax{0.0f};
  std::vector<int32_t> visitedRegions;
  std::vector<glm::vec3> regions;  // minimum corners, x fastest, then y, then z
  std::map<int32_t, float> regionTimes;
  std::map<int32_t, int32_t> regionCounts;

  bool operator==(const ProofSession& other) const = default;
};

namespace NQSerialisation {

void WriteProofSession(Serialiser& s, const ProofSession& session);
void ReadProofSession(Serialiser& s, ProofSession& session);
void WriteRegionTimes(Serialiser& s, const std::map<int32_t, float>& times);
void ReadRegionTimes(Serialiser& s, std::map<int32_t, float>& times);

}  // namespace NQSerialisation

// The entry points the project database's record operations find by
// argument-dependent lookup.
void Serialise(const NQ::FileHandle& handle, const ProofSession& session);
void Deserialise(const NQ::FileHandle& handle, ProofSession& session);
