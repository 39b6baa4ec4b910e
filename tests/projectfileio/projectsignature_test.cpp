/*
 * Signs small project files and checks what the signature does to opening, verifying and reading
 * them. The test class makes one key pair and one signed file for each test, which then reads it,
 * flips a byte in it or offers other keys. The fault tests first count the storage steps of a
 * signing that works, then repeat the signing on a new fixture with one step after another made to
 * fail or crash, so the loops follow the signing code when its number of steps changes.
 */
#include "projectfileio/projectsignature.h"

#include <gtest/gtest.h>

#include <cstring>

#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "projectfileio/projectfilereader.h"
#include "projectfileio/projectfiles.h"
#include "projectfileio/standardproject.h"
#include "projectfixture.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

namespace {

using ProjectIO::ProjectFileReader;
using ProjectIO::ProjectSignature;
using testing_support::ProjectFixture;
using Operation = testing_support::FaultStorage::Operation;

// SetUp signs before each test body, and a failed ASSERT there skips the body. The log and message
// box recorders are declared ahead of fixture_, so they exist before it is built and are destroyed
// after it.
class ProjectSignatureTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ProjectSignature::CreateSigningKeyPair(publicKey_, secretKey_));
    ASSERT_TRUE(ProjectSignature::SignProject(fixture_.Path(), secretKey_));
  }
  // Opens a new reader on each call, so the answer follows the file's present bytes. It is false
  // both when the file does not open and when the signature is refused. An empty list names no
  // signer and accepts the file's own key.
  bool Verifies(const std::vector<std::string>& trusted = {}) {
    ProjectFileReader reader;
    return reader.Open(fixture_.Path()) && ProjectSignature::Verify(reader, trusted);
  }

  testing_support::LogCapture log_;
  testing_support::MessageBoxRecorder boxes_;
  ProjectFixture fixture_;
  std::string publicKey_;
  std::string secretKey_;
};

TEST_F(ProjectSignatureTest, SignedFileVerifiesAndStillReadsEveryBlock) {
  EXPECT_TRUE(IsProjectSigned(fixture_.Path()));
  EXPECT_TRUE(Verifies());
  // One matching key anywhere in the list is enough.
  EXPECT_TRUE(Verifies({"someone else", publicKey_}));
  ProjectFileReader reader;
  ASSERT_TRUE(reader.Open(fixture_.Path()));
  ProjectSignature::Record record;
  ASSERT_TRUE(ProjectSignature::ReadRecord(reader, record));
  EXPECT_EQ(record.publicKey, publicKey_);
  EXPECT_EQ(record.blockHash.size(), 64u);
  for (int64_t node = 0; node < 9; ++node) {
    const Raster block = reader.ReadBlock(0, node, {});
    const Raster expected = fixture_.Expected(0, node);
    ASSERT_TRUE(block.Valid());
    EXPECT_EQ(std::memcmp(block.GetData(), expected.GetData(), block.GetLength()), 0);
  }
  // log_ already existed when SetUp signed, so this covers the signing as well as the reads.
  EXPECT_FALSE(log_.Contains(secretKey_));
}

TEST_F(ProjectSignatureTest, OneFlippedIndexByteOrHeaderByteFailsTheOpen) {
  // The index's own checksum catches its flip before the signature is read.
  const std::pair<uint64_t, const char*> cases[] = {
      {fixture_.IndexOffset() + 12 + 8 * 3, "the index of a signed project is damaged"},
      {36, "Project signature is invalid"},
  };
  // The first offset lies 12 + 24 = 36 bytes past the start of the index, the second at byte 36 of
  // the file. Both come from fixture_ but are used on another file, so that file must be signed
  // too and laid out alike. A new file for each case keeps the flips apart.
  for (const auto& [offset, message] : cases) {
    ProjectFixture fresh;
    ProjectSignature::SignProject(fresh.Path(), secretKey_);
    fresh.FlipByte(offset);
    auto impl = std::make_shared<ProjectIO::StandardProject>();
    EXPECT_FALSE(impl->Open(fresh.Path(), ProjectIO::DBAccessor()));
    EXPECT_NE(impl->GetError().find(message), std::string::npos) << impl->GetError();
  }
  EXPECT_TRUE(log_.Contains("Project signature is invalid"));
}

// Opening and Verify do not notice a changed block, since the index and header keep their bytes;
// only VerifyBlocks does. Its first call, on the untouched file, shows that the later refusal
// comes from the flip.
TEST_F(ProjectSignatureTest, BlockHashCatchesChangedVoxelsTheIndexCannotSee) {
  ProjectFileReader reader;
  ASSERT_TRUE(reader.Open(fixture_.Path()));
  EXPECT_TRUE(ProjectSignature::VerifyBlocks(reader));
  const uint64_t record = reader.GetIndex().RecordOffset(0, 2);
  reader.Close();
  fixture_.FlipByte(record + 30);
  ProjectFileReader damaged;
  ASSERT_TRUE(damaged.Open(fixture_.Path()));
  EXPECT_TRUE(ProjectSignature::Verify(damaged, {}));
  EXPECT_FALSE(ProjectSignature::VerifyBlocks(damaged));
}

TEST_F(ProjectSignatureTest, UntrustedKeysAndBadSecretsAreRefused) {
  EXPECT_FALSE(Verifies({"not-the-key"}));
  EXPECT_FALSE(ProjectSignature::SignProject(fixture_.Path(), secretKey_));  // signed already
  // An unsigned file is needed here: fixture_ would be refused for being signed already, whatever
  // the secret.
  ProjectFixture other;
  EXPECT_FALSE(ProjectSignature::SignProject(other.Path(), "c2hvcnQ="));
  EXPECT_FALSE(IsProjectSigned(other.Path()));
}

TEST_F(ProjectSignatureTest, TrustedKeysDecideWhichSignersOpen) {
  auto trusted = std::make_shared<ProjectIO::StandardProject>();
  EXPECT_TRUE(trusted->Open(fixture_.Path(), ProjectIO::DBAccessor(), {"someoneElse", publicKey_}));
  auto untrusted = std::make_shared<ProjectIO::StandardProject>();
  EXPECT_FALSE(
      untrusted->Open(fixture_.Path(), ProjectIO::DBAccessor(), {"someoneElse", "another"}));
  // The refusal must give its reason in the log.
  EXPECT_TRUE(log_.Contains("not in \"trustedProjectKeys\""));
  // Commas, semicolons and tabs part the keys, blanks around them are dropped, and the empty
  // pieces of the closing ";;" give no keys.
  EXPECT_EQ(ProjectSignature::ParseKeyList(" a, b;c\td ;;"),
            (std::vector<std::string>{"a", "b", "c", "d"}));
}

// The steps of signing a fresh fixture.
uint64_t StepsOfSigning(const std::string& secretKey) {
  // The fixture is built before the counter takes over as storage, so its own writes are not
  // counted. The check below is an EXPECT because ASSERT cannot be used in a function that returns
  // a value.
  ProjectFixture fixture;
  testing_support::FaultStorage counter(NQ::Storage::Disk());
  NQ::ScopedStorage scope(counter);
  EXPECT_TRUE(ProjectSignature::SignProject(fixture.Path(), secretKey));
  return counter.GetCount(Operation::kAnyStep);
}

// In the later steps the record and index have already been written, so equal bytes mean that
// signing took its changes back. Each fixture is built before the fault storage is in scope, which
// makes step 1 the first step of signing.
TEST_F(ProjectSignatureTest, EveryFailedStepOfSigningLeavesTheFileAsItWas) {
  const uint64_t steps = StepsOfSigning(secretKey_);
  ASSERT_GE(steps, 7u);  // open, record, index, size, sync, header, sync
  for (uint64_t step = 1; step <= steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    ProjectFixture fixture;
    const std::string before = fixture.Bytes();
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.FailNth(Operation::kAnyStep, step);
    EXPECT_FALSE(ProjectSignature::SignProject(fixture.Path(), secretKey_));
    EXPECT_TRUE(log_.Contains("failed while writing: Injected failure"));
    EXPECT_EQ(fixture.Bytes(), before);
  }
  // A short write differs from a failed one in that part of the data may land. The steps listed
  // above hold three writes: record, index and header.
  for (uint64_t write = 1; write <= 3; ++write) {
    SCOPED_TRACE("short write " + std::to_string(write));
    ProjectFixture fixture;
    const std::string before = fixture.Bytes();
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.ShortWriteNth(write);
    EXPECT_FALSE(ProjectSignature::SignProject(fixture.Path(), secretKey_));
    EXPECT_EQ(fixture.Bytes(), before);
  }
}

// A crash at any step, then a power cut: the file opens, every block reads
// as written, and it is either signed with a signature that verifies or
// not signed at all.
TEST_F(ProjectSignatureTest, ACrashAtAnyStepOfSigningLeavesAFileThatOpens) {
  const uint64_t steps = StepsOfSigning(secretKey_);
  for (uint64_t step = 1; step <= steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    ProjectFixture fixture;
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.CrashAtStep(step);
    EXPECT_FALSE(ProjectSignature::SignProject(fixture.Path(), secretKey_));
    // The power cut comes before the file is reopened, so the reader sees what outlived both
    // events.
    faults.PowerCut();
    ProjectFileReader reader;
    ASSERT_TRUE(reader.Open(fixture.Path()));
    // Either outcome is allowed, as it depends on how far signing got; a header that says signed
    // must come with a signature that verifies.
    if (reader.GetHeader().IsSigned()) {
      EXPECT_TRUE(ProjectSignature::Verify(reader, {publicKey_}));
    }
    for (int64_t node = 0; node < 9; ++node) {
      const Raster block = reader.ReadBlock(0, node, {});
      ASSERT_TRUE(block.Valid());
      EXPECT_EQ(
          std::memcmp(block.GetData(), fixture.Expected(0, node).GetData(), block.GetLength()), 0);
    }
  }
}

// The answer is false, as for an unsigned project, but a message box tells the two apart. The
// count is asserted first because the next line reads element 0.
TEST(IsProjectSignedTest, FileThatIsNotAProjectAsserts) {
  testing_support::LogCapture log;
  testing_support::MessageBoxRecorder boxes;
  testing_support::TempFolder folder;
  EXPECT_FALSE(IsProjectSigned(folder.WriteFile("x.vqg", "nothing")));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("Project file is invalid"), std::string::npos);
}

}  // namespace
