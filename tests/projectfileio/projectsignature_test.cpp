#include "projectfileio/projectsignature.h"

#include <gtest/gtest.h>

#include <cstring>

#include "configsettings/configmanager.h"
#include "projectfileio/projectfilereader.h"
#include "projectfileio/projectfiles.h"
#include "projectfileio/standardproject.h"
#include "projectfixture.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

namespace {

using ProjectIO::ProjectFileReader;
using ProjectIO::ProjectSignature;
using testing_support::ProjectFixture;

class ProjectSignatureTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ProjectSignature::CreateSigningKeyPair(publicKey_, secretKey_));
    ASSERT_TRUE(ProjectSignature::SignProject(fixture_.Path(), secretKey_));
  }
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
  EXPECT_FALSE(log_.Contains(secretKey_));
}

TEST_F(ProjectSignatureTest, OneFlippedIndexByteOrHeaderByteFailsTheOpen) {
  for (uint64_t offset : {fixture_.IndexOffset() + 12 + 8 * 3, uint64_t{36}}) {
    ProjectFixture fresh;
    ProjectSignature::SignProject(fresh.Path(), secretKey_);
    fresh.FlipByte(offset);
    auto impl = std::make_shared<ProjectIO::StandardProject>();
    EXPECT_FALSE(impl->Open(fresh.Path(), ProjectIO::DBAccessor()));
    EXPECT_EQ(impl->GetError(), "Project signature is invalid");
  }
  EXPECT_TRUE(log_.Contains("Project signature is invalid"));
}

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
  ProjectFixture other;
  EXPECT_FALSE(ProjectSignature::SignProject(other.Path(), "c2hvcnQ="));
  EXPECT_FALSE(IsProjectSigned(other.Path()));
}

TEST_F(ProjectSignatureTest, TrustedKeysSettingDecidesWhichSignersOpen) {
  testing_support::RedirectedUserFolders folders;
  ConfigManager::SetStringVariable("trustedProjectKeys", "someoneElse, " + publicKey_);
  auto trusted = std::make_shared<ProjectIO::StandardProject>();
  EXPECT_TRUE(trusted->Open(fixture_.Path(), ProjectIO::DBAccessor()));
  ConfigManager::SetStringVariable("trustedProjectKeys", "someoneElse;another");
  auto untrusted = std::make_shared<ProjectIO::StandardProject>();
  EXPECT_FALSE(untrusted->Open(fixture_.Path(), ProjectIO::DBAccessor()));
  EXPECT_TRUE(log_.Contains("not in \"trustedProjectKeys\""));
}

TEST(IsProjectSignedTest, FileThatIsNotAProjectAsserts) {
  testing_support::LogCapture log;
  testing_support::MessageBoxRecorder boxes;
  testing_support::TempFolder folder;
  EXPECT_FALSE(IsProjectSigned(folder.WriteFile("x.vqg", "nothing")));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("Project file is invalid"), std::string::npos);
}

}  // namespace
