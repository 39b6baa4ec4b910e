/*
 * Signs a project with a freshly made key pair and opens it under successive values of one
 * setting, so only the list of keys decides whether the same file is accepted. The refused case is
 * also followed into the project's description and the log.
 */
#include "projectsettings.h"

#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "projectfileio/projectsignature.h"
#include "projectfileio/projectfixture.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

namespace {

// A signed project opens through the hosts' entry points only when the
// setting lists no keys or lists its signer.
TEST(ProjectSettingsTest, TrustedKeysComeFromTheSetting) {
  testing_support::RedirectedUserFolders folders;
  testing_support::FreshSettings settings;
  testing_support::LogCapture log;
  testing_support::MessageBoxRecorder boxes;
  testing_support::ProjectFixture fixture;
  std::string publicKey, secretKey;
  ASSERT_TRUE(ProjectIO::ProjectSignature::CreateSigningKeyPair(publicKey, secretKey));
  ASSERT_TRUE(ProjectIO::ProjectSignature::SignProject(fixture.Path(), secretKey));

  ConfigManager::SetStringVariable("trustedProjectKeys", "");
  EXPECT_TRUE(ProjectSettings::TrustedKeys().empty());
  EXPECT_TRUE(ProjectSettings::OpenStandardProject(fixture.Path()).Valid());
  // The blank after the comma must not become part of the key: the list has to come back as
  // exactly two entries, the second equal to publicKey, or the signer would not match.
  ConfigManager::SetStringVariable("trustedProjectKeys", "someoneElse, " + publicKey);
  EXPECT_EQ(ProjectSettings::TrustedKeys(), (std::vector<std::string>{"someoneElse", publicKey}));
  EXPECT_TRUE(ProjectSettings::OpenStandardProject(fixture.Path()).Valid());
  // Neither name is the signer's key, so the project that opened a moment ago is now refused.
  ConfigManager::SetStringVariable("trustedProjectKeys", "someoneElse;another");
  EXPECT_FALSE(ProjectSettings::OpenStandardProject(fixture.Path()).Valid());
  EXPECT_NE(ProjectSettings::DescribeProject(fixture.Path()).find("Project signature is invalid"),
            std::string::npos);
  EXPECT_TRUE(log.Contains("not in \"trustedProjectKeys\""));
}

}  // namespace
