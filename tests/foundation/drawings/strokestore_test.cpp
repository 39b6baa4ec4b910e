// The stored stroke list: its exact bytes, a round trip, and a damaged
// value read as no strokes with a warning.
#include "foundation/drawings/strokestore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "projectfileio/metadatafixture.h"
#include "support/logcapture.h"

namespace {

using DN = DrawingNodes;

class StrokeStoreTest : public testing::Test {
 protected:
  std::string Stored() const {
    std::string bytes;
    m_db.Get("default::drawings", bytes);
    return bytes;
  }

  testing_support::MetadataFixture m_fixture;
  testing_support::LogCapture m_log;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  StrokeStore m_store{m_db};
};

TEST_F(StrokeStoreTest, AListIsCountsThenFiftyByteNodes) {
  // The two bytes of the id differ, so the check below can tell their order: 0x0102 is stored as
  // 02 01, low byte first.
  const DN::Node node = DN::MakeNode({1, 2, 3}, {0, 0, 1}, {0, 240, 15}, 0.5f, 0x0102, DN::kPointAdded, 1);
  m_store.Save({{node, node}, {node}});
  const std::string bytes = Stored();
  // The list count, then for each stroke its node count and nodes: 4 + 104 + 54 = 162 bytes.
  ASSERT_EQ(bytes.size(), 4u + (4u + 100u) + (4u + 50u));
  int32_t counts[2];
  std::memcpy(&counts[0], bytes.data(), 4);
  std::memcpy(&counts[1], bytes.data() + 4, 4);
  EXPECT_EQ(counts[0], 2);
  EXPECT_EQ(counts[1], 2);
  // Skips the list count and the first stroke's count. A node is packed without padding: 40 bytes
  // up to and including the width, 2 for the id, and 4 each for action and brush. Action and brush
  // are unaligned, hence the memcpy.
  const char* first = bytes.data() + 8;
  float width;
  std::memcpy(&width, first + 36, 4);
  EXPECT_EQ(width, 0.5f);
  EXPECT_EQ(std::string(first + 40, 2), std::string("\x02\x01", 2));
  int32_t action, brush;
  std::memcpy(&action, first + 42, 4);
  std::memcpy(&brush, first + 46, 4);
  EXPECT_EQ(action, 1);
  EXPECT_EQ(brush, 1);
  const DN::StrokeList loaded = m_store.Load();
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(DN::Color(loaded[1][0]), glm::vec3(0, 240, 15));
  // Saving no strokes overwrites the old value with a zero count and does not remove the key.
  m_store.Save({});
  EXPECT_EQ(Stored(), std::string(4, '\0'));
}

TEST_F(StrokeStoreTest, AMissingOrDamagedValueLoadsAsNoStrokes) {
  EXPECT_TRUE(m_store.Load().empty());
  // One stroke announced, its node cut short.
  m_db.Put("default::drawings", std::string("\x01\x00\x00\x00\x01\x00\x00\x00\x05", 9));
  // After the two counts only one of the node's fifty bytes is left.
  EXPECT_TRUE(m_store.Load().empty());
  EXPECT_TRUE(m_log.Contains("damaged"));
  // A store without a database also loads as empty.
  EXPECT_TRUE(StrokeStore().Load().empty());
}

}  // namespace
