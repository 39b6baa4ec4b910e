// The streaming cache's budgets, rank-keeping eviction and the loader's
// still-wanted checks.
#include "foundation/voxels/streaming/streamingcache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <thread>

namespace {

constexpr uint64_t kBlock = 1000;

TEST(StreamingBudgetTest, FitsWithinBothLimits) {
  StreamingBudget budget;
  budget.SetLimits(3 * kBlock, 2);
  EXPECT_TRUE(budget.Fits(kBlock));
  budget.Add(kBlock);
  budget.Add(kBlock);
  EXPECT_FALSE(budget.Fits(kBlock));  // the item limit
  budget.SetLimits(2 * kBlock + 10, 5);
  EXPECT_FALSE(budget.Fits(kBlock));  // the byte limit
  EXPECT_FALSE(budget.Exceeded());
  budget.SetLimits(kBlock, 5);
  EXPECT_TRUE(budget.Exceeded());
  budget.Remove(kBlock);
  EXPECT_FALSE(budget.Exceeded());
  // A block larger than the whole limit never fits, even without overflow.
  budget.SetLimits(10, 5);
  budget.SetUsage(0, 0);
  EXPECT_FALSE(budget.Fits(StreamingBudget::kUnlimited));
}

class StreamingCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    cache_.Reset(16, kBlock);
    cache_.GetTexture().SetLimits(3 * kBlock, StreamingBudget::kUnlimited);
  }
  void Resident(int64_t node) {
    cache_.Touch(node);
    cache_.AddResident(node);
  }

  StreamingCache cache_;
};

TEST_F(StreamingCacheTest, EvictsOnlyBlocksTheCurrentUpdateDidNotUse) {
  Resident(1);
  Resident(2);
  Resident(3);
  cache_.BeginUpdate();
  cache_.Touch(2);
  std::vector<int64_t> evicted;
  ASSERT_TRUE(cache_.MakeRoomFor(evicted));
  EXPECT_EQ(evicted, (std::vector<int64_t>{1}));
  EXPECT_EQ(cache_.GetState(1), BlockState::kUnrequested);
  cache_.AddResident(4);
  cache_.Touch(4);
  // 3 is the last block not used by this update.
  evicted.clear();
  ASSERT_TRUE(cache_.MakeRoomFor(evicted));
  EXPECT_EQ(evicted, (std::vector<int64_t>{3}));
  cache_.AddResident(5);
  cache_.Touch(5);
  // Everything left was used by this update: nothing goes for a newcomer.
  evicted.clear();
  EXPECT_FALSE(cache_.MakeRoomFor(evicted));
  EXPECT_TRUE(evicted.empty());
  EXPECT_EQ(cache_.GetResidentCount(), 3);
}

TEST(BlockRankTest, OrdersByTierThenDistanceThenLevel) {
  const BlockRank nearVisible = MakeBlockRank(BlockTier::kVisible, 0.5f, 3);
  EXPECT_LT(MakeBlockRank(BlockTier::kVisible, 0.0f, 1), nearVisible);
  EXPECT_LT(nearVisible, MakeBlockRank(BlockTier::kVisible, 0.5f, 4));
  EXPECT_LT(MakeBlockRank(BlockTier::kVisible, 0.5f, 4), MakeBlockRank(BlockTier::kVisible, 0.6f, 0));
  EXPECT_LT(MakeBlockRank(BlockTier::kVisible, 1e30f, 9), MakeBlockRank(BlockTier::kPrefetch, 0.0f, 0));
  // The head inside the box, or a distance that is no number: nearest.
  EXPECT_EQ(MakeBlockRank(BlockTier::kVisible, -1.0f, 2), MakeBlockRank(BlockTier::kVisible, 0.0f, 2));
  EXPECT_EQ(MakeBlockRank(BlockTier::kVisible, std::nanf(""), 2),
            MakeBlockRank(BlockTier::kVisible, 0.0f, 2));
  EXPECT_LT(MakeBlockRank(BlockTier::kRecent, 1e30f, 0xFFFF), kLowestRank);
}

// Blocks 1 to 3 resident and used by the update with ranks 10, 20 and 30,
// block 4 resident but not used; the budget holds four.
TEST_F(StreamingCacheTest, UsedBlocksMakeRoomOnlyForBlocksOfHigherRank) {
  std::map<int64_t, BlockRank> ranks{{1, 10}, {2, 20}, {3, 30}, {4, 0}};
  int asked = 0;
  cache_.SetRanker([&](int64_t node) {
    ++asked;
    return ranks.at(node);
  });
  cache_.GetTexture().SetLimits(4 * kBlock, StreamingBudget::kUnlimited);
  for (int64_t node : {4, 1, 2, 3}) Resident(node);
  cache_.BeginUpdate();
  for (int64_t node : {3, 1, 2}) cache_.Touch(node);
  EXPECT_EQ(asked, 0);
  // The unused block goes first, whatever a rank would say of it.
  std::vector<int64_t> evicted;
  ASSERT_TRUE(cache_.MakeRoomFor(evicted, 40));
  EXPECT_EQ(evicted, (std::vector<int64_t>{4}));
  cache_.AddResident(5);
  cache_.Touch(5);  // uploaded after the ranking: 50, the lowest now
  ranks[5] = 50;
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(cache_.CanAdmit(50));
  EXPECT_EQ(asked, 4);  // each used block once, the late one included
  EXPECT_TRUE(cache_.CanAdmit(49));
  evicted.clear();
  ASSERT_TRUE(cache_.MakeRoomFor(evicted, 25));
  EXPECT_EQ(evicted, (std::vector<int64_t>{5}));
  cache_.AddResident(6);
  ranks[6] = 25;
  cache_.Touch(6);
  // 3 ranks below 25: it goes; 6 itself ranks alike and stays.
  evicted.clear();
  ASSERT_TRUE(cache_.MakeRoomFor(evicted, 25));
  EXPECT_EQ(evicted, (std::vector<int64_t>{3}));
  cache_.AddResident(7);
  ranks[7] = 25;
  cache_.Touch(7);
  evicted.clear();
  EXPECT_FALSE(cache_.CanAdmit(25));
  EXPECT_FALSE(cache_.MakeRoomFor(evicted, 25));
  EXPECT_TRUE(evicted.empty());
  // The default rank is the lowest: used blocks never make room for it.
  EXPECT_FALSE(cache_.MakeRoomFor(evicted));
  EXPECT_EQ(cache_.GetResidentCount(), 4);
  EXPECT_EQ(cache_.GetState(3), BlockState::kUnrequested);
}

TEST_F(StreamingCacheTest, TrimmingTakesTheLowestRankedButTheKeptBlock) {
  std::map<int64_t, BlockRank> ranks{{1, 30}, {2, 20}, {3, 10}};
  cache_.SetRanker([&](int64_t node) { return ranks.at(node); });
  for (int64_t node : {1, 2, 3}) Resident(node);
  cache_.BeginUpdate();
  for (int64_t node : {1, 2, 3}) cache_.Touch(node);
  int64_t node = 0;
  ASSERT_TRUE(cache_.TakeLowestRankedExcept(1, node));
  EXPECT_EQ(node, 2);
  ASSERT_TRUE(cache_.TakeLowestRankedExcept(1, node));
  EXPECT_EQ(node, 3);
  EXPECT_FALSE(cache_.TakeLowestRankedExcept(1, node));
  EXPECT_EQ(cache_.GetResidentCount(), 1);
  // A new update: 1 is no longer used and leaves first.
  Resident(2);
  cache_.BeginUpdate();
  cache_.Touch(2);
  ASSERT_TRUE(cache_.TakeLowestRankedExcept(2, node));
  EXPECT_EQ(node, 1);
}

TEST_F(StreamingCacheTest, LeastRecentlyUsedComesOutFirstAndKeepOnlyKeepsTheSet) {
  for (int64_t node : {4, 2, 7, 5}) Resident(node);
  cache_.Touch(4);
  int64_t node = 0;
  ASSERT_TRUE(cache_.TakeLeastRecentlyUsed(node));
  EXPECT_EQ(node, 2);
  std::vector<int64_t> dropped = cache_.KeepOnly({5, 9});
  std::sort(dropped.begin(), dropped.end());
  EXPECT_EQ(dropped, (std::vector<int64_t>{4, 7}));
  EXPECT_EQ(cache_.GetResidentCount(), 1);
  EXPECT_EQ(cache_.GetState(5), BlockState::kResident);
  EXPECT_EQ(cache_.KeepOnly({}), (std::vector<int64_t>{5}));
  EXPECT_EQ(cache_.GetTexture().GetBytes(), 0u);
}

TEST_F(StreamingCacheTest, BlocksMadeResidentAfterTheirUseKeepTheirPlaceInTheUseOrder) {
  cache_.GetTexture().SetLimits(16 * kBlock, StreamingBudget::kUnlimited);
  for (int64_t node : {1, 2, 3}) cache_.Touch(node);
  for (int64_t node : {3, 2, 1}) cache_.AddResident(node);
  cache_.AddResident(2);  // again: still one block
  EXPECT_EQ(cache_.GetResidentCount(), 3);
  EXPECT_EQ(cache_.GetTexture().GetBytes(), 3 * kBlock);
  int64_t node = 0;
  ASSERT_TRUE(cache_.TakeLeastRecentlyUsed(node));
  EXPECT_EQ(node, 1);
  ASSERT_TRUE(cache_.TakeLeastRecentlyUsedExcept(2, node));
  EXPECT_EQ(node, 3);
  EXPECT_FALSE(cache_.TakeLeastRecentlyUsedExcept(2, node));
  EXPECT_EQ(cache_.TakeAllResident(), (std::vector<int64_t>{2}));
}

TEST_F(StreamingCacheTest, ChecksFollowThePublishedViewAndCountRequestsInFlight) {
  StreamingView::State state;
  state.resolutionMode = 1;
  state.roiActive = true;
  state.roi = OctreeBox{glm::vec3(0.0f), glm::vec3(1.0f)};
  cache_.PublishView(std::make_shared<const StreamingView>(state));
  const OctreeBox inside{glm::vec3(0.0f), glm::vec3(0.5f)};
  const OctreeBox outside{glm::vec3(2.0f), glm::vec3(3.0f)};
  cache_.SetState(3, BlockState::kQueued);
  cache_.SetState(4, BlockState::kQueued);
  cache_.SetMissing(2);
  auto wanted = cache_.MakeStillWanted(3, inside, false);
  auto stale = cache_.MakeStillWanted(4, outside, false);
  EXPECT_EQ(cache_.GetRequestsInFlight(), 2);
  EXPECT_TRUE(wanted());
  EXPECT_EQ(cache_.GetState(3), BlockState::kLoading);
  // The check runs on a loader thread.
  bool staleAnswer = true;
  std::thread loader([&] { staleAnswer = stale(); });
  loader.join();
  EXPECT_FALSE(staleAnswer);
  EXPECT_EQ(cache_.GetState(4), BlockState::kUnrequested);
  EXPECT_EQ(cache_.GetMissing(), 1);
  stale = nullptr;
  EXPECT_EQ(cache_.GetRequestsInFlight(), 1);
}

TEST_F(StreamingCacheTest, RequestsOutlivingTheCacheSeeADeadToken) {
  std::function<bool()> always;
  std::function<bool()> beforeReset;
  {
    auto cache = std::make_unique<StreamingCache>();
    cache->Reset(4, kBlock);
    beforeReset = cache->MakeStillWanted(1, OctreeBox(), true);
    cache->Reset(4, kBlock);
    EXPECT_EQ(cache->GetRequestsInFlight(), 0);
    EXPECT_FALSE(beforeReset());
    always = cache->MakeStillWanted(1, OctreeBox(), true);
    EXPECT_TRUE(always());
  }
  EXPECT_FALSE(always());
}

}  // namespace
