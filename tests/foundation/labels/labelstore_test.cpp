// The stored form of placed labels: keys, record bytes, the voxel-size
// conversion, the legacy conversions, orphans and keys over the limit.
#include "foundation/labels/labelstore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "projectfileio/metadatabatch.h"
#include "projectfileio/metadatafixture.h"
#include "support/logcapture.h"

namespace {

using StateRecords::PlacedLeaderLabelInfo;

// Put, Get and GetValuesWithPrefix take the whole key with its "default::" part, while
// PutExperimentRecord is given the key without it.
const std::string kPlacedPrefix = "default::labelInstancesScaledLeadEnabled::";

class LabelStoreTest : public testing::Test {
 protected:
  bool HasKey(const std::string& key) const {
    std::string bytes;
    return m_db.Get(key, bytes);
  }
  size_t CountKeys(const std::string& prefix) const {
    std::vector<std::pair<std::string, std::string>> values;
    m_db.GetValuesWithPrefix(prefix, values);
    return values.size();
  }
  // Counts the log calls that contain the text, so a test can demand one warning per record, or
  // none at all.
  long CountLogLines(const std::string& needle) const {
    const std::vector<std::string> calls = m_log.Calls();
    return std::count_if(calls.begin(), calls.end(),
                         [&](const std::string& call) { return call.find(needle) != std::string::npos; });
  }
  template <typename T>
  std::string StoredBytes(const T& record) {
    // The scratch key lies outside the label prefixes, so the record left behind is never loaded
    // or counted as a label.
    m_db.PutRecord(std::string("record"), record);
    std::string bytes;
    m_db.Get("record", bytes);
    return bytes;
  }
  // Loading is not read-only: it converts legacy records and deletes those whose text is not in
  // the set. Key counts taken after a call show that effect.
  std::vector<PlacedLeaderLabelInfo> LoadAvailable(const std::set<std::string>& texts) {
    return m_store.LoadPlacedLabels([&](const std::string& text) { return texts.count(text) != 0; });
  }

  testing_support::LogCapture m_log;
  testing_support::MetadataFixture m_fixture;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  LabelStore m_store{m_db};
};

TEST_F(LabelStoreTest, KeysAndRecordBytesAreTheStoredForm) {
  // Numbers are written with six decimals. The legacy key ends after the position and has no
  // scale.
  EXPECT_EQ(LabelRecords::PlacedKey("Cell", {1, 2, 3}, 1.0f), "Cell1.000000_2.000000_3.000000_scale:1.000000");
  EXPECT_EQ(LabelRecords::LegacyKey("Cell", {-1, 0.5f, 3}), "Cell-1.000000_0.500000_3.000000");
  const std::string placed = StoredBytes(PlacedLeaderLabelInfo{3, {1, 2, 3}, "ab", 0.5f, {4, 5, 6}});
  // One literal per field: version 4, position 12, text length 4, text 2, scale 4 and second
  // anchor 12 make 38 bytes. The length is passed because the string would otherwise end at its
  // first zero byte.
  const std::string golden("\x03\0\0\0" "\0\0\x80\x3f" "\0\0\0\x40" "\0\0\x40\x40" "\x02\0\0\0" "ab"
                           "\0\0\0\x3f" "\0\0\x80\x40" "\0\0\xa0\x40" "\0\0\xc0\x40", 38);
  EXPECT_EQ(placed, golden);
  // Position, text length and scale take 20 bytes; the legacy record has no scale and takes 16.
  EXPECT_EQ(StoredBytes(StateRecords::PlacedLabelInfo{{1, 2, 3}, "ab", 0.5f}).size(), 20u + 2u);
  EXPECT_EQ(StoredBytes(StateRecords::LegacyLabel{{1, 2, 3}, "ab"}).size(), 16u + 2u);
}

TEST(LabelRecordsTest, ALabelIsALeaderWhenOneComponentOfItsSecondAnchorDiffers) {
  EXPECT_FALSE(LabelRecords::IsLeader({3, {1, 2, 3}, "a", 1, {1, 2, 3}}));
  // A difference of 0.0001 in z alone is enough.
  EXPECT_TRUE(LabelRecords::IsLeader({3, {1, 2, 3}, "a", 1, {1, 2, 3.0001f}}));
}

TEST_F(LabelStoreTest, APlacedLabelIsStoredInVoxelsAndLoadedInProjectUnits) {
  m_db.PutVec3("voxelSize", glm::vec3(2.0f));
  // The position is divided by the voxel size of 2 on its way in, so (2, 4, 6) appears as (1, 2,
  // 3) in the key.
  ASSERT_TRUE(m_store.StorePlaced({3, {2, 4, 6}, "Cell", 1.0f, {2, 4, 6}}));
  EXPECT_TRUE(HasKey(kPlacedPrefix + "Cell1.000000_2.000000_3.000000_scale:1.000000"));
  m_db.PutVec3("voxelSize", glm::vec3(0.5f, 0.5f, 2.0f));
  // Writes over the record stored above, under the same key, with a second anchor that differs in
  // z.
  m_db.PutExperimentRecord("labelInstancesScaledLeadEnabled::Cell1.000000_2.000000_3.000000_scale:1.000000",
                           PlacedLeaderLabelInfo{3, {1, 2, 3}, "Cell", 1.0f, {1, 2, 4}});
  const std::vector<PlacedLeaderLabelInfo> loaded = LoadAvailable({"Cell"});
  ASSERT_EQ(loaded.size(), 1u);
  // Each component is multiplied by its own voxel size: (1, 2, 3) times (0.5, 0.5, 2) gives (0.5,
  // 1, 6), and the second anchor's z of 4 gives 8.
  EXPECT_EQ(loaded[0].position, glm::vec3(0.5f, 1.0f, 6.0f));
  EXPECT_EQ(loaded[0].secondPosition, glm::vec3(0.5f, 1.0f, 8.0f));
}

TEST_F(LabelStoreTest, LegacyRecordsOfAvailableTextsAreConvertedTheOthersDeleted) {
  // Covers both legacy forms, without and with a scale. "Gone" is left out of the available texts
  // below.
  m_db.PutExperimentRecord("labelInstances::Nucleus1.000000_2.000000_3.000000",
                           StateRecords::LegacyLabel{{1, 2, 3}, "Nucleus"});
  m_db.PutExperimentRecord("labelInstances::Gone1.000000_2.000000_3.000000",
                           StateRecords::LegacyLabel{{1, 2, 3}, "Gone"});
  m_db.PutExperimentRecord("labelInstancesScaled::Axon4.000000_5.000000_6.000000_scale:2.000000",
                           StateRecords::PlacedLabelInfo{{4, 5, 6}, "Axon", 2.0f});
  const std::vector<PlacedLeaderLabelInfo> loaded = LoadAvailable({"Nucleus", "Axon"});
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].text, "Axon");
  EXPECT_EQ(loaded[0].scale, 2.0f);
  EXPECT_EQ(loaded[1].text, "Nucleus");
  // The oldest form has no version, scale or second anchor. The conversion fills in version 3 and
  // scale 0.0005 and repeats the position as second anchor, so the label is no leader.
  EXPECT_EQ(loaded[1].version, 3);
  EXPECT_EQ(loaded[1].scale, 0.0005f);
  EXPECT_EQ(loaded[1].secondPosition, glm::vec3(1, 2, 3));
  EXPECT_TRUE(HasKey(kPlacedPrefix + "Nucleus1.000000_2.000000_3.000000_scale:0.000500"));
  // Both legacy prefixes end up empty, as converted records are removed along with the orphan. A
  // second load therefore has nothing left to convert.
  EXPECT_EQ(CountKeys("default::labelInstances::"), 0u);
  EXPECT_EQ(CountKeys("default::labelInstancesScaled::"), 0u);
  EXPECT_EQ(CountKeys(kPlacedPrefix), 2u);
}

TEST_F(LabelStoreTest, ARecordWhoseTextIsGoneIsDeletedByItsRebuiltKey) {
  // This label is a leader, yet its key is built from text, position and scale only; the second
  // anchor takes no part in finding the record to delete.
  ASSERT_TRUE(m_store.StorePlaced({3, {1, 1, 1}, "Orphan", 1.0f, {2, 2, 2}}));
  ASSERT_TRUE(m_store.StorePlaced({3, {1, 1, 1}, "Kept", 1.0f, {1, 1, 1}}));
  // This call also does the deleting, so the keys must be counted after it.
  EXPECT_EQ(LoadAvailable({"Kept"}).size(), 1u);
  EXPECT_EQ(CountKeys(kPlacedPrefix), 1u);
}

// A label of a text too long for its key was shown but not stored, and so
// gone at the next opening.
TEST_F(LabelStoreTest, AKeyThatWouldReachTheLimitIsNeverCutShortIntoAnotherAndTheLabelIsStored) {
  // Two texts that differ only past the limit would collide if cut.
  const std::string longText(1000, 'x');
  EXPECT_TRUE(m_store.StorePlaced({3, {0, 0, 0}, longText + "a", 1.0f, {0, 0, 0}}));
  EXPECT_TRUE(m_store.StorePlaced({3, {0, 0, 0}, longText + "b", 1.0f, {0, 0, 0}}));
  EXPECT_EQ(CountKeys(kPlacedPrefix), 2u);
  std::vector<std::pair<std::string, std::string>> values;
  m_db.GetValuesWithPrefix(kPlacedPrefix, values);
  // The limit itself is already too long: a key has to stay strictly below it.
  for (const auto& [key, value] : values) EXPECT_LT(key.size(), ProjectIO::DBAccessor::kMaxKeyBytes);
  const std::vector<PlacedLeaderLabelInfo> loaded = LoadAvailable({longText + "a", longText + "b"});
  ASSERT_EQ(loaded.size(), 2u);
  // Each text has 1000 characters plus its last letter, 2002 in all, so both were loaded uncut.
  EXPECT_EQ(loaded[0].text.size() + loaded[1].text.size(), 2 * longText.size() + 2);
  // Each is deleted by its own key, and an unknown text deletes nothing.
  m_store.DeletePlaced(longText, {0, 0, 0}, 1.0f);
  m_store.DeletePlaced(longText + "a", {0, 0, 0}, 1.0f);
  // Both texts stay available in these loads, so the missing label was removed by DeletePlaced and
  // not as an orphan.
  ASSERT_EQ(LoadAvailable({longText + "a", longText + "b"}).size(), 1u);
  EXPECT_EQ(LoadAvailable({longText + "a", longText + "b"})[0].text, longText + "b");
  EXPECT_EQ(CountLogLines("Database key"), 0);
  EXPECT_EQ(CountLogLines("not stored"), 0);
}

TEST_F(LabelStoreTest, DamagedRecordsOfEveryKindAreLeftOutAndTheRestLoads) {
  const std::string good = StoredBytes(PlacedLeaderLabelInfo{3, {1, 1, 1}, "Good", 1.0f, {1, 1, 1}});
  const std::string scaled = StoredBytes(StateRecords::PlacedLabelInfo{{2, 2, 2}, "Good", 1.0f});
  const std::string legacy = StoredBytes(StateRecords::LegacyLabel{{3, 3, 3}, "Good"});
  // Each record cut one byte short, and a text count past the value's end.
  m_db.Put(kPlacedPrefix + "cut", good.substr(0, good.size() - 1));
  m_db.Put("default::labelInstancesScaled::cut", scaled.substr(0, scaled.size() - 1));
  m_db.Put("default::labelInstances::cut", legacy.substr(0, legacy.size() - 1));
  // Version, position and text length fill the 20 bytes. The length says 2147483647 with no text
  // behind it, so it must be checked against the value's size before it is used.
  m_db.Put(kPlacedPrefix + "count", std::string("\x03\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xff\xff\xff\x7f", 20));
  ASSERT_TRUE(m_store.StorePlaced({3, {1, 1, 1}, "Good", 1.0f, {1, 1, 1}}));
  EXPECT_EQ(LoadAvailable({"Good"}).size(), 1u);
  // One warning for each of the three cut records and one for the impossible length; the intact
  // label logs none.
  EXPECT_EQ(CountLogLines("damaged"), 4);
}

TEST_F(LabelStoreTest, NewTextsAreStoredOnceUnderTheirTimeStamp) {
  // Returns how many texts were added: the repeat within the list is skipped, and so is a text
  // stored by an earlier call.
  EXPECT_EQ(m_store.StoreNewTexts({"Nucleus", "Membrane", "Nucleus"}), 2);
  EXPECT_EQ(m_store.StoreNewTexts({"Membrane"}), 0);
  EXPECT_EQ(CountKeys("default::labels::"), 2u);
}

TEST_F(LabelStoreTest, ATextTooLongToFollowItsTimeStampIsStoredWholeUnderAKeyWithinTheLimit) {
  // Stored in one batch, as an import does: the store cannot look up the
  // keys it has given out before the batch is written.
  const std::string longText(2000, 'y');
  // The batch has to be open before the texts are stored and committed before they are read back
  // below.
  ProjectIO::MetadataBatch batch(m_db);
  // The two long texts differ only in their last character, so a key made from their common start
  // alone would let one overwrite the other.
  EXPECT_EQ(LabelStore(m_db).StoreNewTexts({longText + "1", longText + "2", "Short"}), 3);
  ASSERT_TRUE(batch.Commit());
  std::vector<std::string> texts = m_store.LoadTexts();
  // Sorted so that the check does not depend on the loading order; the capital S comes before y.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"Short", longText + "1", longText + "2"}));
  std::vector<std::pair<std::string, std::string>> values;
  m_db.GetValuesWithPrefix("default::labels::", values);
  for (const auto& [key, value] : values) EXPECT_LT(key.size(), ProjectIO::DBAccessor::kMaxKeyBytes);
  // The long text is recognised as already stored even though its key cannot hold it whole.
  EXPECT_EQ(m_store.StoreNewTexts({longText + "2"}), 0);
}

}  // namespace
