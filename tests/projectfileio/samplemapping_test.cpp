#include "projectfileio/samplemapping.h"

#include <gtest/gtest.h>

#include <string>

#include "projectfileio/dbaccessor.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

constexpr const char* kKey = "storedSampleMapping";

class SampleMappingTest : public testing::Test {
 protected:
  testing_support::TempFolder folder_;
  ProjectIO::DBAccessor db_ = ProjectIO::DBAccessor::Create(folder_ / "p.vqg");  // after the folder
};

// Kept per channel with every digit: a 32-bit shift, a CT's slope.
TEST_F(SampleMappingTest, AMappingIsKeptForTheProjectsChannelsAndReadBack) {
  ProjectIO::SampleMapping(-2147483648.0, 1.0 / 3.0).Write(db_, 3);
  const ProjectIO::SampleMapping read = ProjectIO::SampleMapping::Read(db_);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(read.Offset(c), -2147483648.0) << c;
    EXPECT_EQ(read.Scale(c), 1.0 / 3.0) << c;
  }
  EXPECT_EQ(read.ToSource(3.0, 3), 3.0) << "a channel the project lacks maps onto itself";
  EXPECT_EQ(read.ToSource(3.0, 4), 3.0);
  EXPECT_EQ(read.ToSource(3.0, 0), -2147483647.0);
}

// An unsigned source, and a project converted before the key existed, read
// as stored; the float range of a float project is the same kind of map.
TEST_F(SampleMappingTest, TheIdentityWritesNothingAndTheFloatRangeReadsAsAMapping) {
  ProjectIO::SampleMapping().Write(db_, 1);
  std::string text;
  EXPECT_FALSE(db_.Get(kKey, text));
  EXPECT_TRUE(ProjectIO::SampleMapping::Read(db_).IsIdentity());

  ProjectIO::FloatSampleMapping(glm::vec4(-100.0f, 0.0f, 0.0f, 0.0f), glm::vec4(900.0f, 1.0f, 1.0f, 1.0f)).Write(db_);
  const ProjectIO::SampleMapping floats = ProjectIO::SampleMapping::Read(db_);
  EXPECT_EQ(floats.ToSource(0.25, 0), 150.0);
  EXPECT_EQ(floats.ToSource(0.25, 1), 0.25);
}

TEST_F(SampleMappingTest, AKeyThatHoldsNoMappingReadsAsStoredSaidInTheLog) {
  const struct {
    const char* what;
    const char* json;
  } cases[] = {
      {"a list", "[1, 2]"},
      {"no scale", R"({"offset": [-32768]})"},
      {"a scale of 0", R"({"offset": [-32768], "scale": [0]})"},
      {"lists of other lengths", R"({"offset": [-32768, 0], "scale": [1]})"},
      {"five channels", R"({"offset": [0, 0, 0, 0, 1], "scale": [1, 1, 1, 1, 1]})"},
      {"text", R"({"offset": ["-32768"], "scale": [1]})"},
      {"empty lists", R"({"offset": [], "scale": []})"},
      {"not JSON", "{offset"},
  };
  for (const auto& c : cases) {
    testing_support::LogCapture log;
    db_.PutValue(kKey, std::string(c.json));
    EXPECT_TRUE(ProjectIO::SampleMapping::Read(db_).IsIdentity()) << c.what;
    EXPECT_TRUE(log.Contains(kKey)) << c.what << ": " << log.Text();
  }
}

// A record the database cannot decode (bytes that are no stored text or
// list) is damage like any other: every readout of the project, the export
// worker included, goes on with the stored values instead of throwing.
TEST_F(SampleMappingTest, ARecordThatCannotBeDecodedReadsAsStoredSaidInTheLog) {
  for (const char* key : {kKey, "floatSampleRange"}) {
    testing_support::LogCapture log;
    ASSERT_TRUE(db_.Put(key, std::string("\x7f\x01", 2)));
    EXPECT_TRUE(ProjectIO::SampleMapping::Read(db_).IsIdentity()) << key;
    EXPECT_TRUE(log.Contains(key)) << key << ": " << log.Text();
    ASSERT_TRUE(db_.Delete(key));
  }
}

}  // namespace
