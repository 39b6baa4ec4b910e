/*
 * Checks the packed form of the metadata: what Write stores, Read must return byte for byte, and
 * damaged files must be refused with a message naming the damage. Packs are written through a
 * source callback and read through a visitor, and damage is done on the raw bytes through
 * MetadataFixture. The Replace tests first count the storage steps of one replacement, then fail
 * or crash at each step in turn and look at which pack is left.
 */
#include "projectfileio/metadatapack.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "projectfileio/metadatafixture.h"
#include "projectfileio/metadatapackformat.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"

namespace {

using ProjectIO::MetadataPack;
using ProjectIO::MetadataPackPaths;
using Entries = std::map<std::string, std::string>;
using Operation = testing_support::FaultStorage::Operation;

class MetadataPackTest : public testing::Test {
 protected:
  // The entry count is passed ahead of the entries, and the source must then yield exactly that
  // many.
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
    // Works on the file as it is on disk, so a good pack must be there first and damages add up
    // until it is rewritten.
    std::string bytes = m_fixture.Read(m_fixture.Pack());
    bytes[offset] = value;
    m_fixture.Write(m_fixture.Pack(), bytes);
    m_fixture.FixChecksum(m_fixture.Pack());
  }

  testing_support::MetadataFixture m_fixture;
  testing_support::LogCapture m_log;
};

// Covers the awkward cases: an empty key, an empty value, and a value with a zero byte, whose
// explicit length of 3 keeps it from ending at that byte.
const Entries kEntries = {{"", "empty key"},
                          {"a::1", std::string("\0\1\2", 3)},
                          {"b", ""},
                          {"currentExp", std::string(5000, 'x')}};

TEST_F(MetadataPackTest, RoundTripsEntriesWithTheirExactBytes) {
  ASSERT_TRUE(WritePack(kEntries));
  const std::string bytes = m_fixture.Read(m_fixture.Pack());
  EXPECT_EQ("VQMD", bytes.substr(0, 4));
  // Version 1 as four little-endian bytes; the explicit lengths keep the zero bytes in the
  // comparison.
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
  // Marks the start of each 4096 bytes with its index, so a chunk lost or put in the wrong place
  // changes the value.
  for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i / 4096);
  const Entries entries = {{"a", "small"}, {"big", big}, {"c", "after"}};
  ASSERT_TRUE(WritePack(entries));
  Entries read;
  ASSERT_TRUE(ReadPack(read));
  // A plain comparison, because EXPECT_EQ would print the chunk-sized value on a failure.
  EXPECT_TRUE(entries == read);
}

TEST_F(MetadataPackTest, SourceYieldingAnotherCountFails) {
  // Promises three entries and yields one; a pack with a wrong count must not pass as written.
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
  // The first two damages leave the old checksum in place and stop there, while DamageByte repairs
  // it to reach later checks. Byte 11 is the top byte of the little-endian chunk length that
  // follows the magic and version: 0x7f makes the length huge and 0x80 makes it negative.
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
    // Restores the good pack first, since DamageByte changes whatever is on disk.
    m_fixture.Write(m_fixture.Pack(), good);
    damage.apply();
    Entries read;
    EXPECT_FALSE(ReadPack(read));
    EXPECT_TRUE(m_log.Contains(damage.message));
  }
}

// Copies the value's bytes in the machine's own order, so the result is little-endian only on a
// little-endian machine.
template <typename T>
std::string LittleEndian(T value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

// A 4-byte length goes before the key and another before the value: ("k", "v") takes 4 + 1 + 4 + 1
// = 10 bytes.
std::string PackEntry(const std::string& key, const std::string& value) {
  return LittleEndian<int32_t>(key.size()) + key + LittleEndian<int32_t>(value.size()) + value;
}

// Entry streams that a well-formed file (valid checksum, one raw chunk)
// may still carry.
TEST_F(MetadataPackTest, RefusesMalformedEntryStreams) {
  // A stream opens with an 8-byte entry count. The first case claims 2 entries and holds one, so
  // the reader runs out while looking for the second.
  const struct {
    const char* name;
    std::string stream;
    const char* message;
  } streams[] = {
      {"count past the entries", LittleEndian<int64_t>(2) + PackEntry("k", "v"),
       "ends before its last entry"},
      {"key longer than the stream", LittleEndian<int64_t>(1) + LittleEndian<int32_t>(100) + "k",
       "ends before its last entry"},
      {"bytes after the last entry", LittleEndian<int64_t>(1) + PackEntry("k", "v") + "x",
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
    // Builds the file by hand: magic, version 1, the chunk's length, -1 for a raw chunk, the
    // stream, and a zero length to end the chunks. The 32 zero bytes only make room for the digest
    // that FixChecksum writes over them.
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

// The lambda keeps the pointer and not the text, so the string must outlive the source; the
// literals passed here do.
MetadataPack::EntrySource OneEntry(const char* value) {
  return [value](const MetadataPack::EntryVisitor& visit) { visit("k", value); };
}

std::string ReadValue(const boost::filesystem::path& pack) {
  // Stays as it is when no entry is delivered, and so matches neither "first" nor "second".
  std::string value = "<unreadable>";
  MetadataPack::Read(pack, [&](std::string_view, std::string_view stored) {
    value = stored;
    return true;
  });
  return value;
}

TEST_F(MetadataPackTest, ReplaceKeepsThePreviousPackAsBackup) {
  const MetadataPackPaths paths = MetadataPackPaths::Beside(m_fixture.Project());
  EXPECT_EQ(m_fixture.Pack(), paths.pack);
  EXPECT_EQ(m_fixture.Backup(), paths.backup);
  EXPECT_EQ(m_fixture.Temporary(), paths.temporary);
  // There is no pack to keep yet; the second Replace is the one that moves "first" to the backup
  // name.
  ASSERT_TRUE(MetadataPack::Replace(paths, 1, OneEntry("first")));
  ASSERT_TRUE(MetadataPack::Replace(paths, 1, OneEntry("second")));
  EXPECT_FALSE(boost::filesystem::exists(paths.temporary));
  Entries read;
  ASSERT_TRUE(ReadPack(read));
  EXPECT_EQ("second", read["k"]);
  // The visitor answers false for a value other than "first", and the assertion is on what Read
  // returns.
  ASSERT_TRUE(MetadataPack::Read(paths.backup, [](std::string_view, std::string_view value) {
    return value == "first";
  }));
}

// Counts the steps of one Replace over a pack holding "first".
uint64_t StepsOfAReplace() {
  testing_support::MetadataFixture fixture;
  const MetadataPackPaths paths = MetadataPackPaths::Beside(fixture.Project());
  MetadataPack::Replace(paths, 1, OneEntry("first"));
  // Installed after the first Replace, so only the steps of the second are counted.
  testing_support::FaultStorage counter(NQ::Storage::Disk());
  NQ::ScopedStorage scope(counter);
  EXPECT_TRUE(MetadataPack::Replace(paths, 1, OneEntry("second")));
  return counter.GetCount(Operation::kAnyStep);
}

// Whichever step of a Replace fails, the Replace says so and, up to the
// rename that publishes the new pack, the pack keeps its bytes; after a
// failed folder sync the new pack is in place (the old one as the backup)
// but a power cut brings the old one back.
TEST_F(MetadataPackTest, EveryFailedStepOfAReplaceKeepsThePreviousPack) {
  const uint64_t steps = StepsOfAReplace();
  ASSERT_GE(steps, 6u);  // open, writes, sync, two renames, folder sync
  for (uint64_t step = 1; step <= steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    testing_support::MetadataFixture fixture;
    const MetadataPackPaths paths = MetadataPackPaths::Beside(fixture.Project());
    ASSERT_TRUE(MetadataPack::Replace(paths, 1, OneEntry("first")));
    const std::string before = fixture.Read(paths.pack);
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.FailNth(Operation::kAnyStep, step);
    EXPECT_FALSE(MetadataPack::Replace(paths, 1, OneEntry("second")));
    // Up to the renames (open, writes, sync) the new pack is not whole and
    // goes; a failed rename keeps it for the next open.
    if (step <= steps - 3) {
      // With 6 steps, 1 to 3 are the open, one write and the sync; 4 and 5 are the renames and 6
      // is the folder sync.
      EXPECT_FALSE(boost::filesystem::exists(paths.temporary));
    }
    if (step < steps) {
      // This includes the second rename, by which time the old pack has moved to the backup name
      // and has to be put back.
      EXPECT_EQ(fixture.Read(paths.pack), before);
    } else {
      EXPECT_TRUE(m_log.Contains("Could not make the new packed metadata"));
      EXPECT_EQ(ReadValue(paths.pack), "second");
      EXPECT_EQ(fixture.Read(paths.backup), before);
      // The renames were never made lasting by a folder sync, so the power cut undoes them.
      faults.PowerCut();
      EXPECT_EQ(fixture.Read(paths.pack), before);
    }
  }
}

TEST_F(MetadataPackTest, ARenameFailingWhileReplacingThePackKeepsItByteIdentical) {
  const MetadataPackPaths paths = MetadataPackPaths::Beside(m_fixture.Project());
  ASSERT_TRUE(MetadataPack::Replace(paths, 1, OneEntry("first")));
  const std::string before = m_fixture.Read(paths.pack);
  // Both rounds share one folder, so the second also has to cope with what the first left behind.
  for (const uint64_t rename : {1, 2}) {  // the pack to the backup, the new file to the pack
    SCOPED_TRACE("rename " + std::to_string(rename));
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.FailNth(Operation::kRename, rename);
    EXPECT_FALSE(MetadataPack::Replace(paths, 1, OneEntry("second")));
    EXPECT_TRUE(m_log.Contains("Could not rename"));
    EXPECT_EQ(m_fixture.Read(paths.pack), before);
  }
}

// A crash at any step, then a power cut: a complete pack is found under one
// of the three names, and opening puts it in place.
TEST_F(MetadataPackTest, ACrashAtAnyStepLeavesACompletePack) {
  const uint64_t steps = StepsOfAReplace();
  for (uint64_t step = 1; step <= steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    testing_support::MetadataFixture fixture;
    const MetadataPackPaths paths = MetadataPackPaths::Beside(fixture.Project());
    ASSERT_TRUE(MetadataPack::Replace(paths, 1, OneEntry("first")));
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.CrashAtStep(step);
    EXPECT_FALSE(MetadataPack::Replace(paths, 1, OneEntry("second")));
    faults.PowerCut();
    // After the cut the whole pack may be under the backup or temporary name, so this must run
    // before the pack is read.
    ASSERT_TRUE(MetadataPack::CompleteInterruptedReplace(paths));
    const std::string value = ReadValue(paths.pack);
    // Either value is right, depending on how far the Replace got; what may not happen is a pack
    // that cannot be read.
    EXPECT_TRUE(value == "first" || value == "second") << value;
  }
}

}  // namespace
