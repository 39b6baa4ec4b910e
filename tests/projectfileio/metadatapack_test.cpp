#include "projectfileio/metadatapack.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "projectfileio/metadatafixture.h"
#include "projectfileio/metadatapackformat.h"
#include "support/logcapture.h"

namespace {

using ProjectIO::MetadataPack;
using ProjectIO::MetadataPackPaths;
using Entries = std::map<std::string, std::string>;

class MetadataPackTest : public testing::Test {
 protected:
  bool WritePack(const Entries& entries) {
    return MetadataPack::Write(m_fixture.Pack(), entries.size(),
                               [&](const MetadataPack::EntryVisitor& visit) {
                                 for (const auto& [key, value] : entries) visit(key, value);
                               });
  }

  bool ReadPack(Entries& entries) {
    return MetadataPack::Read(m_fixture.Pack(), [&](std::string_view key, std::string_view value) {
      entries.emplace(key, value);
      return true;
    });
  }

  // Changes one byte, then repairs the checksum so the structural checks
  // see the damage.
  void DamageByte(size_t offset, char value) {
    std::string bytes = m_fixture.Read(m_fixture.Pack());
    bytes[offset] = value;
    m_fixture.Write(m_fixture.Pack(), bytes);
    m_fixture.FixChecksum(m_fixture.Pack());
  }

  testing_support::MetadataFixture m_fixture;
  testing_support::LogCapture m_log;
};

const Entries kEntries = {{"", "empty key"},
                          {"a::1", std::string("\0\1\2", 3)},
                          {"b", ""},
                          {"currentExp", std::string(5000, 'x')}};

TEST_F(MetadataPackTest, RoundTripsEntriesWithTheirExactBytes) {
  ASSERT_TRUE(WritePack(kEntries));
  const std::string bytes = m_fixture.Read(m_fixture.Pack());
  EXPECT_EQ("VQMD", bytes.substr(0, 4));
  EXPECT_EQ(std::string("\1\0\0\0", 4), bytes.substr(4, 4));
  Entries read;
  ASSERT_TRUE(ReadPack(read));
  EXPECT_EQ(kEntries, read);
}

TEST_F(MetadataPackTest, EmptyDatabaseRoundTrips) {
  ASSERT_TRUE(WritePack({}));
  Entries read;
  EXPECT_TRUE(ReadPack(read));
  EXPECT_TRUE(read.empty());
}

// A value larger than a chunk spans chunk boundaries.
TEST_F(MetadataPackTest, EntriesStraddleChunks) {
  std::string big(ProjectIO::MetadataPackFormat::kMaxChunkBytes + 100, '\0');
  for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i / 4096);
  const Entries entries = {{"a", "small"}, {"big", big}, {"c", "after"}};
  ASSERT_TRUE(WritePack(entries));
  Entries read;
  ASSERT_TRUE(ReadPack(read));
  EXPECT_TRUE(entries == read);
}

TEST_F(MetadataPackTest, SourceYieldingAnotherCountFails) {
  EXPECT_FALSE(MetadataPack::Write(m_fixture.Pack(), 3, [](const MetadataPack::EntryVisitor& visit) {
    visit("only", "one");
  }));
  EXPECT_TRUE(m_log.Contains("Could not write packed metadata"));
}

TEST_F(MetadataPackTest, RefusesDamagedFiles) {
  ASSERT_TRUE(WritePack(kEntries));
  const std::string good = m_fixture.Read(m_fixture.Pack());
  struct Damage {
    const char* name;
    std::function<void()> apply;
    const char* message;
  };
  const Damage damages[] = {
      {"flipped byte", [&] { std::string b = good; b[20] ^= 1; m_fixture.Write(m_fixture.Pack(), b); },
       "failed its checksum"},
      {"truncated", [&] { m_fixture.Write(m_fixture.Pack(), good.substr(0, good.size() - 10)); },
       "failed its checksum"},
      {"too short", [&] { m_fixture.Write(m_fixture.Pack(), good.substr(0, 20)); }, "too short"},
      {"bad magic", [&] { DamageByte(0, 'X'); }, "does not start with VQMD"},
      {"unknown version", [&] { DamageByte(4, 2); }, "unknown version 2"},
      {"chunk length past the limit", [&] { DamageByte(11, 0x7f); }, "bad chunk length"},
      {"negative chunk length", [&] { DamageByte(11, static_cast<char>(0x80)); },
       "bad chunk length"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    m_fixture.Write(m_fixture.Pack(), good);
    damage.apply();
    Entries read;
    EXPECT_FALSE(ReadPack(read));
    EXPECT_TRUE(m_log.Contains(damage.message));
  }
}

template <typename T>
std::string LittleEndian(T value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

std::string Entry(const std::string& key, const std::string& value) {
  return LittleEndian<int32_t>(key.size()) + key + LittleEndian<int32_t>(value.size()) + value;
}

// Entry streams that a well-formed file (valid checksum, one raw chunk)
// may still carry.
TEST_F(MetadataPackTest, RefusesMalformedEntryStreams) {
  const struct {
    const char* name;
    std::string stream;
    const char* message;
  } streams[] = {
      {"count past the entries", LittleEndian<int64_t>(2) + Entry("k", "v"),
       "ends before its last entry"},
      {"key longer than the stream", LittleEndian<int64_t>(1) + LittleEndian<int32_t>(100) + "k",
       "ends before its last entry"},
      {"bytes after the last entry", LittleEndian<int64_t>(1) + Entry("k", "v") + "x",
       "bytes after the last entry"},
      {"negative count", LittleEndian<int64_t>(-1), "negative entry count"},
      {"negative key length", LittleEndian<int64_t>(1) + LittleEndian<int32_t>(-5),
       "negative key length"},
      {"negative value length",
       LittleEndian<int64_t>(1) + LittleEndian<int32_t>(1) + "k" + LittleEndian<int32_t>(-1),
       "negative value length"},
  };
  for (const auto& stream : streams) {
    SCOPED_TRACE(stream.name);
    m_fixture.Write(m_fixture.Pack(),
                    std::string("VQMD") + LittleEndian<int32_t>(1) +
                        LittleEndian<int32_t>(stream.stream.size()) + LittleEndian<int32_t>(-1) +
                        stream.stream + LittleEndian<int32_t>(0) + std::string(32, '\0'));
    m_fixture.FixChecksum(m_fixture.Pack());
    Entries read;
    EXPECT_FALSE(ReadPack(read));
    EXPECT_TRUE(m_log.Contains(stream.message));
  }
}

TEST_F(MetadataPackTest, ReplaceKeepsThePreviousPackAsBackup) {
  const MetadataPackPaths paths = MetadataPackPaths::Beside(m_fixture.Project());
  EXPECT_EQ(m_fixture.Pack(), paths.pack);
  EXPECT_EQ(m_fixture.Backup(), paths.backup);
  EXPECT_EQ(m_fixture.Temporary(), paths.temporary);
  auto source = [](const char* value) {
    return [value](const MetadataPack::EntryVisitor& visit) { visit("k", value); };
  };
  ASSERT_TRUE(MetadataPack::Replace(paths, 1, source("first")));
  ASSERT_TRUE(MetadataPack::Replace(paths, 1, source("second")));
  EXPECT_FALSE(boost::filesystem::exists(paths.temporary));
  Entries read;
  ASSERT_TRUE(ReadPack(read));
  EXPECT_EQ("second", read["k"]);
  ASSERT_TRUE(MetadataPack::Read(paths.backup, [](std::string_view, std::string_view value) {
    return value == "first";
  }));
}

}  // namespace
