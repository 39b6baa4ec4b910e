// The skeleton's stored form: the exact record bytes and keys, numeric id
// order, the voxel-size conversion, the migration of older records and
// damaged records skipped with their key named.
#include "swcmanager/swcstore.h"

#include <gtest/gtest.h>

#include "projectfileio/metadatafixture.h"
#include "support/logcapture.h"

namespace {

// The raw bytes under a full key; empty when it is missing.
std::string StoredSWCBytes(const ProjectIO::DBAccessor& db, const std::string& key) {
  std::string bytes;
  db.Get(key, bytes);
  return bytes;
}

// Tests reach the same database from two sides: m_store is the code under test, while m_db writes
// and reads records beneath it, so that stored bytes and keys can be checked without trusting the
// store's own reading.
class SWCStoreTest : public testing::Test {
 protected:
  std::string Stored(const std::string& key) const { return StoredSWCBytes(m_db, key); }
  bool Has(const std::string& key) const { return !Stored(key).empty(); }

  // The order of these members matters: m_db is created from m_fixture and m_store is built on
  // m_db, and members are initialised in the order they are declared.
  testing_support::LogCapture m_log;
  testing_support::MetadataFixture m_fixture;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  SWCStore m_store{m_db};
};

TEST_F(SWCStoreTest, RecordsHaveTheirGoldenBytesUnderTheirKeys) {
  SWCP::Vertex vertex(5, 3, 1.0, 2.0, -3.5, 0.5f);
  vertex.visited = true;
  m_store.StoreVertex(vertex);
  // Any change to these bytes makes existing projects unreadable. The length 41 is passed because
  // the record contains zero bytes, at which a plain literal would end. It is no multiple of 8, so
  // the record is not a struct copied with its tail padding.
  EXPECT_EQ(Stored("default::swcVertices::5"),
            std::string("\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xf0\x3f\x00\x00\x00\x00\x00\x00"
                        "\x00\x40\x00\x00\x00\x00\x00\x00\x0c\xc0\x00\x00\x00\x3f\x01\x03\x00\x00\x00",
                        41));
  m_store.StoreEdge(SWCP::Edge(4, 5));
  EXPECT_EQ(Stored("default::edge::4-5"),
            std::string("\x04\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00", 16));
  // With parent -1 the key has two hyphens: the first is the sign, the second separates parent
  // from child.
  m_store.StoreEdge(SWCP::Edge(-1, 2));
  EXPECT_TRUE(Has("default::edge::-1-2"));
  m_store.DeleteEdge(4, 5);
  m_store.DeleteVertex(5);
  EXPECT_FALSE(Has("default::edge::4-5"));
  EXPECT_FALSE(Has("default::swcVertices::5"));
}

TEST_F(SWCStoreTest, VerticesLoadInNumericIdOrderScaledByTheVoxelSize) {
  m_db.PutVec3("voxelSize", glm::vec3(2.0f, 2.0f, 4.0f));
  // Sorted as text the keys would come as 10, 100, 9, so the expected 9, 10, 100 can only come
  // from comparing ids as numbers.
  for (int64_t id : {10, 9, 100}) {
    SWCP::Vertex vertex(id, 1, 10.0, 10.0, 10.0, 3.0f);
    vertex.visited = true;
    // Written past the store, so the values are in voxel units and visited is set in the stored
    // record.
    m_db.PutExperimentRecord("swcVertices::" + std::to_string(id), vertex);
  }
  const SWCStore::Skeleton skeleton = m_store.Load();
  ASSERT_EQ(skeleton.vertices.size(), 3u);
  EXPECT_EQ(skeleton.vertices[0].id, 9);
  EXPECT_EQ(skeleton.vertices[1].id, 10);
  EXPECT_EQ(skeleton.vertices[2].id, 100);
  const SWCP::Vertex& v = skeleton.vertices[0];
  EXPECT_EQ(v.x, 20.0);
  EXPECT_EQ(v.y, 20.0);
  EXPECT_EQ(v.z, 40.0);
  // The radius has no axis of its own and is scaled by the mean voxel size: (2 + 2 + 4) / 3 times
  // 3 is 8. The coordinates use their own axis, so z is 10 times 4.
  EXPECT_EQ(v.radius, 8.0f);
  // The stored flag was true; loading resets it.
  EXPECT_FALSE(v.visited);
}

TEST_F(SWCStoreTest, OlderVertexRecordsAreMigratedToVoxelUnitsAndRemoved) {
  m_db.PutVec3("voxelSize", glm::vec3(0.5f, 0.5f, 2.0f));
  // Older records hold scaled units, and the end of their key is not the id. The new key takes the
  // id from the record, so vertex::a becomes swcVertices::3.
  m_db.PutExperimentRecord("vertex::a", SWCP::Vertex(3, 2, 1.0, 1.0, 4.0, 1.0f));
  m_db.PutExperimentRecord("vertex::b", SWCP::Vertex(4, 2, 0.5, 0.0, 0.0, 2.0f));
  const SWCStore::Skeleton skeleton = m_store.Load();
  EXPECT_FALSE(Has("default::vertex::a"));
  EXPECT_FALSE(Has("default::vertex::b"));
  const SWCP::Vertex stored = m_db.GetExperimentValue("swcVertices::3", SWCP::Vertex());
  // Migration divides by the voxel size: x is 1 / 0.5 = 2 and z is 4 / 2 = 2. The radius stays 1
  // because the mean of 0.5, 0.5 and 2 is 1.
  EXPECT_EQ(stored.x, 2.0);
  EXPECT_EQ(stored.y, 2.0);
  EXPECT_EQ(stored.z, 2.0);
  EXPECT_EQ(stored.radius, 1.0f);
  ASSERT_EQ(skeleton.vertices.size(), 2u);
  // The same Load returns the migrated vertices, scaled back: 2 times 2 gives the original z of 4.
  EXPECT_EQ(skeleton.vertices[0].z, 4.0);
}

TEST_F(SWCStoreTest, DamagedRecordsAndKeysWithoutAnIdAreSkippedAndNamed) {
  for (int64_t id : {1, 3})
    m_db.PutExperimentRecord("swcVertices::" + std::to_string(id), SWCP::Vertex(id, 1, 0.0, 0.0, 0.0, 1.0f));
  // One byte short of the 41 a vertex record takes; the edge below is likewise one short of 16.
  m_db.Put("default::swcVertices::2", std::string(40, '\0'));
  // The record itself is whole and holds id 7, but x7 in the key is no number, and that alone gets
  // it skipped.
  m_db.PutExperimentRecord("swcVertices::x7", SWCP::Vertex(7, 1, 0.0, 0.0, 0.0, 1.0f));
  m_db.Put("default::edge::1-2", std::string(15, '\0'));
  m_db.PutExperimentRecord("edge::1-3", SWCP::Edge(1, 3));
  const SWCStore::Skeleton skeleton = m_store.Load();
  ASSERT_EQ(skeleton.vertices.size(), 2u);
  EXPECT_EQ(skeleton.vertices[0].id, 1);
  ASSERT_EQ(skeleton.edges.size(), 1u);
  EXPECT_EQ(skeleton.edges[0].idChild, 3);
  EXPECT_TRUE(m_log.Contains("default::swcVertices::2"));
  EXPECT_TRUE(m_log.Contains("default::swcVertices::x7"));
  EXPECT_TRUE(m_log.Contains("default::edge::1-2"));
}

TEST_F(SWCStoreTest, SectionRecordsLoadInKeyOrder) {
  // The key joins vertex and section, so two sections of vertex 5 are separate records and do not
  // overwrite each other.
  m_db.PutExperimentRecord("sectionMapping::5-1", SWCP::SectionMapping{5, 1});
  m_db.PutExperimentRecord("sectionMapping::5-2", SWCP::SectionMapping{5, 2});
  const SWCStore::Skeleton skeleton = m_store.Load();
  ASSERT_EQ(skeleton.sections.size(), 2u);
  EXPECT_EQ(skeleton.sections[1].section, 2);
  EXPECT_EQ(m_db.GetExperimentValue("sectionMapping::5-2", SWCP::SectionMapping{}).vertexId, 5);
}

}  // namespace
