// Typed values in the project database: their exact stored bytes, defaults
// and what a short value does.
#include <gtest/gtest.h>
#include <json/json.h>

#include <stdexcept>

#include "foundation/voxels/raster/raster.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/metadatafixture.h"
#include "support/logcapture.h"

namespace {

using ProjectIO::DBAccessor;

class DBValuesTest : public testing::Test {
 protected:
  // Reads through the raw Get, so the tests see the bytes as stored, with no typed reader in
  // between. A missing key fails the test and gives an empty string.
  std::string Stored(const std::string& key) const {
    std::string bytes;
    EXPECT_TRUE(m_db.Get(key, bytes)) << key;
    return bytes;
  }

  // The message a short value throws, or "" when nothing was thrown.
  template <typename Read>
  static std::string ThrownBy(Read read) {
    // Catches std::runtime_error and types derived from it; any other exception escapes and fails
    // the test.
    try {
      read();
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return "";
  }

  testing_support::MetadataFixture m_fixture;
  testing_support::LogCapture m_log;
  DBAccessor m_db = m_fixture.Create();
};

// Taking ints lets numbers such as 0xff and characters stand in one list, and push_back keeps zero
// bytes, which a string literal would end at.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

// These bytes are the storage format, so a change that breaks this test also changes how existing
// databases read. Numbers are little-endian, fixed-size values carry no header, and strings and
// lists start with a four-byte count.
TEST_F(DBValuesTest, StoresExactBytes) {
  m_db.PutExperimentInt("m_arrow_count", 5);
  EXPECT_EQ(Bytes({5, 0, 0, 0}), Stored("default::m_arrow_count"));
  EXPECT_EQ(5, m_db.GetExperimentInt("m_arrow_count", 0));

  m_db.PutValue("iv", glm::ivec2(3, -1));
  EXPECT_EQ(Bytes({3, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}), Stored("iv"));

  m_db.PutRecord("s", std::string("abc"));
  EXPECT_EQ(Bytes({3, 0, 0, 0, 'a', 'b', 'c'}), Stored("s"));
  EXPECT_EQ("abc", m_db.GetString("s"));

  m_db.PutIntList("il", {1, -2});
  EXPECT_EQ(Bytes({2, 0, 0, 0, 1, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff}), Stored("il"));

  m_db.PutVec3("v3", glm::vec3(1.0f, 0.0f, -2.0f));
  // As little-endian floats, 1.0 is 0x3f800000 and -2.0 is 0xc0000000.
  EXPECT_EQ(Bytes({0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0xc0}), Stored("v3"));

  m_db.PutIVec4("iv4", glm::ivec4(1, 2, 3, 4));
  EXPECT_EQ(Bytes({1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}), Stored("iv4"));

  m_db.PutUInt64("u", 0x0102030405060708ull);
  EXPECT_EQ(Bytes({8, 7, 6, 5, 4, 3, 2, 1}), Stored("u"));

  m_db.PutValue("b", true);
  EXPECT_EQ(Bytes({1}), Stored("b"));

  m_db.PutValue("list", std::vector<std::string>{"x", ""});
  // The list count 2 comes first, then each string with its own length: 1 and 'x', then 0 for the
  // empty string, which still takes four bytes.
  EXPECT_EQ(Bytes({2, 0, 0, 0, 1, 0, 0, 0, 'x', 0, 0, 0, 0}), Stored("list"));
}

TEST_F(DBValuesTest, ExperimentValuesUseTheExperimentKey) {
  const glm::mat4 transform = glm::mat4(2.0f);
  m_db.PutExperimentValue("meshTransform::a", transform);
  // Sixteen floats of four bytes, with no count in front.
  EXPECT_EQ(64u, Stored("default::meshTransform::a").size());
  EXPECT_EQ(transform, m_db.GetExperimentValue("meshTransform::a", glm::mat4(1.0f)));
  EXPECT_EQ(glm::vec3(4.0f), m_db.GetExperimentVec3OrDefault("missing", glm::vec3(4.0f)));
}

TEST_F(DBValuesTest, MissingKeysGiveTheDefault) {
  EXPECT_EQ(glm::vec3(1.0f), m_db.GetVec3OrDefault("voxelSize", glm::vec3(1.0f)));
  EXPECT_EQ(glm::mat4(3.0f), m_db.GetValue("none", glm::mat4(3.0f)));
  EXPECT_EQ((std::vector<int32_t>{7}), m_db.GetIntList("none", {7}));
  EXPECT_TRUE(m_db.GetVec4List("none").empty());
  EXPECT_EQ("fallback", m_db.GetString("none", "fallback"));
  // A missed GetUInt64 leaves the output untouched, so the 9 survives; the string Get clears its
  // output instead.
  uint64_t value = 9;
  EXPECT_FALSE(m_db.GetUInt64("none", value));
  EXPECT_EQ(9u, value);
  EXPECT_FALSE(m_db.GetRaster("none", Raster()).Valid());
  Json::Value fallback;
  fallback["a"] = 1;
  EXPECT_EQ(fallback, m_db.GetJSON("none", fallback));
}

TEST_F(DBValuesTest, ShortValuesThrowTheSerialisationError) {
  // A matrix needs 64 bytes; 60 hold fifteen floats, so the read of the sixteenth fails. The whole
  // message is compared, line number included, so a change of its text fails here too.
  m_db.Put("m", std::string(60, '\0'));
  EXPECT_EQ("IO Error. Failed on ReadFloat in NQSerialisation.h line 239",
            ThrownBy([&] { m_db.GetValue("m", glm::mat4(1.0f)); }));
  // Eight bytes hold two of the three floats.
  m_db.Put("v", std::string(8, '\0'));
  EXPECT_EQ("IO Error. Failed on ReadFloat in NQSerialisation.h line 239",
            ThrownBy([&] { m_db.GetVec3OrDefault("v", glm::vec3(0.0f)); }));
  // Two bytes are too few even for the list's four-byte count.
  m_db.Put("i", Bytes({1, 0}));
  EXPECT_EQ("IO Error. Failed on ReadInt in NQSerialisation.h line 191",
            ThrownBy([&] { m_db.GetIntList("i"); }));
  // A count larger than the items present is refused before allocating.
  m_db.Put("l", Bytes({0xff, 0xff, 0xff, 0x7f, 1, 0, 0, 0}));
  EXPECT_NE("", ThrownBy([&] { m_db.GetIntList("l"); }));
  // The raw int never throws: fewer than four bytes read as missing.
  m_db.Put("default::short", Bytes({1, 2}));
  EXPECT_EQ(-3, m_db.GetExperimentInt("short", -3));
}

TEST_F(DBValuesTest, TrailingBytesAreIgnored) {
  // Four bytes make 1.0 and the two nines after them are left unread, without an error.
  m_db.Put("f", Bytes({0, 0, 0x80, 0x3f, 9, 9}));
  EXPECT_EQ(1.0f, m_db.GetValue("f", 0.0f));
}

TEST_F(DBValuesTest, PrefixWalkSkipsEmptyValuesInKeyOrder) {
  m_db.PutValue("default::meshes::2", glm::ivec2(2, 0));
  m_db.PutValue("default::meshes::10", glm::ivec2(10, 0));
  m_db.Put("default::meshes::1", "");
  // Shares all but the end of the prefix, "meshez" against "meshes::", and must not be picked up.
  m_db.PutValue("default::meshez", glm::ivec2(-1, 0));
  // The old entry must be gone afterwards: the call replaces the contents of the vector and does
  // not append.
  std::vector<std::pair<std::string, glm::ivec2>> values = {{"stale", {}}};
  EXPECT_TRUE(m_db.GetValuesWithPrefix("default::meshes::", values));
  ASSERT_EQ(2u, values.size());
  EXPECT_EQ("default::meshes::10", values[0].first);
  EXPECT_EQ(glm::ivec2(10, 0), values[0].second);
  EXPECT_EQ("default::meshes::2", values[1].first);

  std::vector<std::pair<std::string, glm::ivec2>> experimentValues;
  m_db.GetExperimentRecordsWithPrefix("meshes::", experimentValues);
  // The experiment version takes the prefix without "default::" yet returns full keys, which is
  // why both results can be equal.
  EXPECT_EQ(values, experimentValues);

  m_db.PutRecord("labels::a", std::string("first"));
  m_db.Put("labels::b", "");
  std::vector<std::pair<std::string, std::string>> labels;
  m_db.GetRecordsWithPrefix("labels::", labels);
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"labels::a", "first"}}), labels);
}

TEST_F(DBValuesTest, EmptyStringListReadsBackEmpty) {
  m_db.Put("list", Bytes({0, 0, 0, 0}));
  // A stored list with count 0 is a value, not a missing key, so the default must not replace it.
  EXPECT_TRUE(m_db.GetValue("list", std::vector<std::string>{"default"}).empty());
}

TEST_F(DBValuesTest, ListsAndBoxesRoundTrip) {
  const std::vector<glm::vec4> colours = {{1, 0, 0, 1}, {0, 0.5f, 0, 1}};
  m_db.PutVec4List("cutPlanesColorList", colours);
  EXPECT_EQ(colours, m_db.GetVec4ListOrDefault("cutPlanesColorList", {}));
  const NQSerialisation::Box box = {glm::vec3(-1.0f), glm::vec3(2.0f)};
  m_db.PutValue("box", box);
  EXPECT_EQ(box, m_db.GetValue("box", NQSerialisation::Box()));
  uint64_t value = 0;
  m_db.PutUInt64("u", 42);
  EXPECT_TRUE(m_db.GetUInt64("u", value));
  EXPECT_EQ(42u, value);
}

TEST_F(DBValuesTest, JsonRoundTripsAsCompactText) {
  Json::Value document;
  document["points"][0] = 1.5;
  document["name"] = "review";
  m_db.PutJSON("meshReview", document);
  EXPECT_EQ(document, m_db.GetJSON("meshReview", Json::Value()));
  // The text stays on one line, so no indented writer was used.
  EXPECT_EQ(std::string::npos, m_db.GetString("meshReview").find('\n'));

  // The record is well formed as a string, but its text is not JSON. That gives the fallback and a
  // log message, not an exception as a short value does.
  m_db.PutRecord("broken", std::string("{not json"));
  Json::Value fallback("fallback");
  EXPECT_EQ(fallback, m_db.GetJSON("broken", fallback));
  EXPECT_TRUE(m_log.Contains("does not parse"));
}

TEST_F(DBValuesTest, RasterRoundTrips) {
  Raster raster = Raster::ConstructEmpty(Raster::RG8, glm::ivec3(3, 2, 1));
  // RG8 has two bytes per voxel, so 3 x 2 x 1 voxels make 12 bytes, numbered 0 to 11 so that a
  // shifted or reordered byte would show.
  for (uint64_t i = 0; i < raster.GetLength(); ++i) raster.GetData()[i] = static_cast<uint8_t>(i);
  m_db.PutRecord("roiMask::0", raster);
  const Raster read = m_db.GetRaster("roiMask::0", Raster());
  ASSERT_TRUE(read.Valid());
  EXPECT_EQ(Raster::RG8, read.GetDataType());
  EXPECT_EQ(glm::ivec3(3, 2, 1), read.GetSize());
  EXPECT_EQ(0, std::memcmp(raster.GetData(), read.GetData(), raster.GetLength()));
}

}  // namespace

namespace {

TEST_F(DBValuesTest, MeshRecordsKeepTheirFieldOrder) {
  MeshDataRecord mesh;
  mesh.vertexData = {1, 2};
  mesh.vertexByteCount = 8;
  mesh.vertexStride = 3;
  mesh.indexSize = 4;
  mesh.bounds = {glm::vec3(0.0f), glm::vec3(1.0f)};
  m_db.PutValue("default::meshes::a", mesh);
  m_db.Put("default::meshes::b", "");
  const std::string bytes = Stored("default::meshes::a");
  // 4 bytes of count, 2 of vertex data, 4 of byte count, 4 of stride, 8 that stay zero here, 4 of
  // index size and 24 for the six floats of the bounds: 50 in all.
  ASSERT_EQ(50u, bytes.size());
  EXPECT_EQ(Bytes({2, 0, 0, 0, 1, 2, 8, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0}),
            bytes.substr(0, 26));
  // The last four bytes are the final float of the bounds, the 1.0 of the upper corner's z.
  EXPECT_EQ(Bytes({0, 0, 0x80, 0x3f}), bytes.substr(46));

  std::vector<std::pair<std::string, MeshDataRecord>> meshes;
  m_db.GetValuesWithPrefix("default::meshes::", meshes);
  // The record under "b" is empty and is skipped; reading it as a mesh would throw instead.
  ASSERT_EQ(1u, meshes.size());
  EXPECT_EQ(mesh.vertexData, meshes[0].second.vertexData);
  EXPECT_EQ(mesh.bounds, meshes[0].second.bounds);

  MeshTextureRecord texture;
  texture.dataType = 9;
  texture.size = glm::ivec3(2, 1, 1);
  texture.packedData = {-1, 5};
  m_db.PutExperimentValue("meshMaterials::a", texture);
  // The type, three size components and the item count take four bytes each, then come the packed
  // bytes, with -1 stored as 0xff. Four more zero bytes follow the packed data, making 26.
  EXPECT_EQ(Bytes({9, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0xff, 5, 0, 0, 0,
                   0}),
            Stored("default::meshMaterials::a"));
  const MeshTextureRecord read = m_db.GetExperimentValue("meshMaterials::a", MeshTextureRecord());
  EXPECT_EQ(texture.packedData, read.packedData);
  EXPECT_EQ(texture.size, read.size);
}

}  // namespace
