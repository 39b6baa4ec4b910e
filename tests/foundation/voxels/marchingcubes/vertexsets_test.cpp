// The component search's disjoint sets: representatives by union order,
// marks carried to the root, sets made one by one, the 32-bit limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "foundation/voxels/marchingcubes/vertexsets.h"

namespace {

// A union keeps a's representative whichever root the sizes leave on top,
// ORs the marks, and reports b's marks and both representatives.
TEST(VertexSetsTest, UnionKeepsASideRepresentativeAndOrsTheMarks) {
  VertexSets sets;
  sets.SizeWithoutSets(6);
  for (uint64_t v = 0; v < 6; ++v) sets.MakeSet(v, v == 1 ? 1 : v == 4 ? 2 : 0);
  ASSERT_TRUE(sets.Unite(0, 1));
  ASSERT_TRUE(sets.Unite(2, 0));  // {0, 1} is larger: its root stays on top
  EXPECT_EQ(sets.RepresentativeOf(1), 2u);
  EXPECT_EQ(sets.SizeOf(0), 3u);
  EXPECT_EQ(sets.MarksOf(2), 1u);
  EXPECT_EQ(sets.MarksOf(3), 0u);
  VertexSets::Union found;
  ASSERT_TRUE(sets.Unite(4, 1, found));
  EXPECT_EQ(found.representativeA, 4u);
  EXPECT_EQ(found.representativeB, 2u);
  EXPECT_EQ(found.marksB, 1u);
  EXPECT_EQ(sets.RepresentativeOf(0), 4u);
  EXPECT_EQ(sets.MarksOf(0), 3u);
  EXPECT_FALSE(sets.Unite(2, 4));
}

// Sized without sets, only the vertices made sets are used: they unite and
// grow as sets of a reset would, and a reset after makes every vertex one.
TEST(VertexSetsTest, SetsMadeOneByOneInRoomLeftUnwritten) {
  VertexSets sets;
  sets.SizeWithoutSets(uint64_t{1} << 20);
  for (uint64_t v : {7u, 900000u, 1048575u}) sets.MakeSet(v);
  ASSERT_TRUE(sets.Unite(900000, 7));
  ASSERT_TRUE(sets.Unite(1048575, 7));
  sets.Grow(7, 10);
  EXPECT_EQ(sets.RepresentativeOf(7), 1048575u);
  EXPECT_EQ(sets.SizeOf(900000), 13u);
  sets.Reset(4);
  for (uint64_t v = 0; v < 4; ++v) EXPECT_EQ(sets.RepresentativeOf(v), v);
}

// Sets made with their marks in room left unwritten read back, root by
// root, as a reset's would after the same unions; a find from a guessed
// root gives the vertex's own root whether the guess is its set's root or
// another set's.
TEST(VertexSetsTest, SetsMadeWithMarksAndFindsFromAGuessedRoot) {
  VertexSets sets;
  sets.SizeWithoutSets(8);
  for (uint64_t v = 0; v < 8; ++v) sets.MakeSet(v, v == 5 ? 4u : 0u);
  ASSERT_TRUE(sets.Unite(3, 5));
  ASSERT_TRUE(sets.Unite(6, 3));
  ASSERT_TRUE(sets.Unite(7, 6));
  const uint64_t root = sets.RootOf(5);
  const VertexSets::RootSet set = sets.SetOfRoot(root);
  EXPECT_EQ(set.representative, 7u);
  EXPECT_EQ(set.size, 4u);
  EXPECT_EQ(set.marks, 4u);
  for (uint64_t guess : {root, uint64_t{0}, uint64_t{1}}) {
    SCOPED_TRACE(testing::Message() << "guess " << guess);
    for (uint64_t v : {3u, 5u, 6u, 7u}) EXPECT_EQ(sets.FindRootNear(v, guess), root);
    EXPECT_EQ(sets.FindRootNear(0, guess), 0u);
    EXPECT_EQ(sets.FindRootNear(1, guess), 1u);
  }
}

// Vertices are numbered in 32 bits: a larger count is refused before any
// room is taken.
TEST(VertexSetsTest, FourBillionVerticesAreRefused) {
  VertexSets sets;
  EXPECT_THROW(sets.SizeWithoutSets(uint64_t{1} << 32), std::length_error);
  EXPECT_THROW(sets.Reset(uint64_t{1} << 32), std::length_error);
  EXPECT_NO_THROW(sets.Reset(3));
}

}  // namespace
