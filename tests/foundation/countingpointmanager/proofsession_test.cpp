// The stored proofreading session: its exact layout and a round trip.
#include "foundation/countingpointmanager/proofsession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "foundation/countingpointmanager/proofsessionfixture.h"

namespace {

using testing_support::FilledProofSession;

std::string SerialisedProofSession(const ProofSession& session) {
  NQ::FileHandle handle(new NQ::MemoryFileAppenable());
  Serialise(handle, session);
  // The length is passed along because the record holds zero bytes, at which a plain C string
  // would end.
  return std::string(handle.GetPointerConst(), handle.GetSize());
}

TEST(ProofSessionTest, TheRecordIsCountersFloatsThenTheFourLists) {
  const ProofSession session = FilledProofSession();
  const std::string bytes = SerialisedProofSession(session);
  // Each list is a four-byte count and its entries: 2 region indices, 3 corners of 12 bytes, 2
  // index and time pairs, 3 index and count pairs. That makes 100 bytes, 192 with the fixed part.
  const size_t lists = 4 + 2 * 4 + 4 + 3 * 12 + 4 + 2 * 8 + 4 + 3 * 8;
  ASSERT_EQ(bytes.size(), 32u + 60u + lists);
  int32_t counters[8];
  std::memcpy(counters, bytes.data(), sizeof counters);
  EXPECT_EQ(counters[0], 2);
  EXPECT_EQ(counters[6], 150);
  EXPECT_EQ(counters[7], 152);
  float floats[15];
  // Six single values and three vectors make the 15 floats, so index 5 is the margin of error and
  // 14 the box maximum's z.
  std::memcpy(floats, bytes.data() + 32, sizeof floats);
  EXPECT_EQ(floats[0], 1200.5f);
  EXPECT_EQ(floats[5], 7.75f);
  EXPECT_EQ(floats[14], 5.0f);
  int32_t visitedCount = 0;
  // The lists begin at 32 + 60 = 92.
  std::memcpy(&visitedCount, bytes.data() + 92, 4);
  EXPECT_EQ(visitedCount, 2);
}

TEST(ProofSessionTest, ARecordReadsBackEqualAndAShortOneThrows) {
  const ProofSession session = FilledProofSession();
  const std::string bytes = SerialisedProofSession(session);
  ProofSession back;
  Deserialise(NQ::FileHandle(new NQ::MemoryFileNoCopy(bytes.data(), bytes.size())), back);
  EXPECT_EQ(back, session);
  ProofSession shortBack;
  // At 91 bytes the record ends one byte short of its fixed part, inside the last float.
  EXPECT_THROW(Deserialise(NQ::FileHandle(new NQ::MemoryFileNoCopy(bytes.data(), 91)), shortBack),
               std::runtime_error);
}

}  // namespace
