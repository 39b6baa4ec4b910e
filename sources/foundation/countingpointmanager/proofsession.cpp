/*
 * Writes a proofreading session to a file handle and reads it back as a fixed sequence of
 * counters, floats, vectors, lists and maps. Serialise and Deserialise hand the matching write or
 * read function to shared helpers. Both directions must go through the fields in the same order,
 * so a change to one side needs the same change on the other.
 */
#include "foundation/countingpointmanager/proofsession.h"

#include "nqframework/nqrecords/staterecords.h"

namespace NQSerialisation {

namespace {

// A four-byte key plus a four-byte float, as WriteRegionTimes emits for each entry; it has to
// follow any change of those types.
constexpr uint64_t kProofRegionTimeEntryBytes = 8;
constexpr uint64_t kProofVisitedRegionBytes = 4;

// One field list serves both directions: the session is const when writing and mutable when
// reading, and the callable does the transfer. Inserting or reordering a field here changes the
// stored layout, so sessions saved earlier would be read into the wrong fields.
template <typename Fields>
void TransferProofCounters(Fields&& transfer, auto& session) {
  transfer(session.regionsProofed);
  transfer(session.regionCount);
  transfer(session.falseNegatives);
  transfer(session.falsePositives);
  transfer(session.currentRegion);
  transfer(session.samplingInterval);
  transfer(session.originalCount);
  transfer(session.finalCount);
}

template <typename Fields>
void TransferProofFloats(Fields&& transfer, auto& session) {
  transfer(session.predictedTotal);
  transfer(session.proofreadTime);
  transfer(session.percentOfVolumeProofed);
  transfer(session.sampleMean);
  transfer(session.sampleStdDev);
  transfer(session.marginOfError);
}

}  // namespace

void WriteRegionTimes(Serialiser& s, const std::map<int32_t, float>& times) {
  WriteMap(s, times, [](Serialiser& out, int32_t key) { WriteInt(out, key); },
           [](Serialiser& out, float value) { WriteFloat(out, value); });
}

void ReadRegionTimes(Serialiser& s, std::map<int32_t, float>& times) {
  ReadMap(s, times, kProofRegionTimeEntryBytes, [](Serialiser& in, int32_t& key) { ReadInt(in, key); },
          [](Serialiser& in, float& value) { ReadFloat(in, value); });
}

void WriteProofSession(Serialiser& s, const ProofSession& session) {
  TransferProofCounters([&s](int32_t value) { WriteInt(s, value); }, session);
  TransferProofFloats([&s](float value) { WriteFloat(s, value); }, session);
  WriteVec3(s, session.regionSize);
  WriteVec3(s, session.boxMin);
  WriteVec3(s, session.boxMax);
  WriteList(s, session.visitedRegions, [](Serialiser& out, int32_t value) { WriteInt(out, value); });
  WriteVec3List(s, session.regions);
  WriteRegionTimes(s, session.regionTimes);
  // The region counts are an int-to-int map like the one this colour map function handles, so it
  // is reused for them.
  WriteCountingPointColorMap(s, session.regionCounts);
}

// Mirrors WriteProofSession step by step. Whether the fields agree with one another is not decided
// here but by CountProofreader::CanResume before a session is resumed.
void ReadProofSession(Serialiser& s, ProofSession& session) {
  TransferProofCounters([&s](int32_t& value) { ReadInt(s, value); }, session);
  TransferProofFloats([&s](float& value) { ReadFloat(s, value); }, session);
  ReadVec3(s, session.regionSize);
  ReadVec3(s, session.boxMin);
  ReadVec3(s, session.boxMax);
  ReadList(s, session.visitedRegions, kProofVisitedRegionBytes,
           [](Serialiser& in, int32_t& value) { ReadInt(in, value); });
  ReadVec3List(s, session.regions);
  ReadRegionTimes(s, session.regionTimes);
  ReadCountingPointColorMap(s, session.regionCounts);
}

}  // namespace NQSerialisation

void Serialise(const NQ::FileHandle& handle, const ProofSession& session) {
  NQSerialisation::SerialiseWith(handle, session, NQSerialisation::WriteProofSession);
}

void Deserialise(const NQ::FileHandle& handle, ProofSession& session) {
  NQSerialisation::DeserialiseWith(handle, session, NQSerialisation::ReadProofSession);
}
