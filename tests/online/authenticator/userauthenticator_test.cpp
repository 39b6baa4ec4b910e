/*
 * Tests signing in, renewing and signing out against a local fixture server, and how an account is
 * kept on disk between runs. An authenticator reads the cache when it is constructed, so tests
 * either sign in first or write a prepared record, then construct a new one and look at its
 * credentials, the cache file and the request paths the server saw. The cache is sealed with a key
 * from a separate key file in the same temporary folder, and both have to match for an account to
 * be read back. The last tests cover the key store, the expiry times, the record's encoding and
 * the credential source that hands the AWS keys on.
 */
#include "online/authenticator/userauthenticator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/value.h>
#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>

#include "online/accountcache.h"
#include "online/authenticator/authenticatorcredentialsource.h"
#include "online/httpsfixture.h"
#include "online/urltext.h"
#include "online/webservice.h"
#include "online/webservicetestutil.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

using Credentials = UserAuthenticator::UserCredentials;

// The encoded form below is worked out by hand from the address and the password, so a change to
// either needs a new one.
constexpr const char* kEmail = "ad@example.org";
constexpr const char* kPassword = "r>>?ight";
// base64url of "ad@example.org:r>>?ight": standard base64 has a "+" there.
constexpr const char* kEncoded = "YWRAZXhhbXBsZS5vcmc6cj4-P2lnaHQ=";
constexpr const char* kToken = "tok-SECRET-123";

// Returns the permission bits alone, or -1 when the path cannot be examined, so a missing file
// never passes for one with the expected mode.
int Mode(const boost::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

class UserAuthenticatorTest : public testing_support::FixtureServerTest {
 protected:
  // Some tests spell this path out again relative to the temporary folder, so the name has to
  // change in both places.
  boost::filesystem::path CachePath() const { return m_folder / "data" / "UserAuth_1_8_0.bin"; }
  // Builds a new cache and key store over the same two paths on each call. What one authenticator
  // leaves for the next therefore passes through the disk only.
  std::unique_ptr<WebUtils::AccountCache> MakeCache() const {
    return std::make_unique<WebUtils::AccountCache>(
        CachePath(), WebUtils::MakeKeyFileStore(m_folder / "data" / "UserAuth.key"));
  }
  // An empty base stands for the fixture server; another one lets a test aim at an address where
  // nothing answers. Construction itself may read the cache and send a renewal, so the cache must
  // be prepared before this call.
  std::unique_ptr<UserAuthenticator> Make(const std::string& base = "") const {
    return std::make_unique<UserAuthenticator>(base.empty() ? Server().Base() : base, MakeCache());
  }
  // Every request path the server saw so far.
  static std::vector<std::string> SeenPaths() {
    // Asking for the list is a request too, and the server records it. Two calls with nothing
    // between them differ by one entry, which is why tests that expect no traffic compare with the
    // earlier count plus one.
    const auto done = testing_support::RunRequest(
        testing_support::MakeRequest(WebUtils::UrlRequest::kGet, JoinUrl(Server().Base(), "serverApp", "requests")));
    std::vector<std::string> paths;
    for (const Json::Value& request : done->response->GetJson()) paths.push_back(request["path"].asString());
    return paths;
  }
  // The first date applies to the instance credentials only, the second to the user token. The
  // storage credentials are fixed at 2099, so a test can let one thing expire at a time.
  static Credentials Account(const std::string& awsExpiry, const std::string& tokenExpiry) {
    Credentials record;
    record.email = kEmail;
    record.userToken = kToken;
    record.userTokenExpiration = tokenExpiry;
    record.ec2_ssm_creds = {"id", "secret", awsExpiry, "session", "arn:aws:iam::1:role/user-42"};
    record.dydb_s3_creds = {"id3", "secret3", "2099-01-01T00:00:00Z", "session3", "role3"};
    record.adminID = "admin-7";
    record.firstName = "Ada";
    record.lastName = "Lovelace";
    record.role = "teacher";
    record.rememberMe = true;
    return record;
  }
  void WriteCache(const Credentials& record) const {
    ASSERT_TRUE(MakeCache()->Write(UserAuthenticator::EncodeCredentials(record)));
  }

  testing_support::TempFolder m_folder;
  testing_support::LogCapture m_log;
};

TEST_F(UserAuthenticatorTest, LogInResultsAndWhatEachLeaves) {
  struct Case {
    const char* what;
    std::string base;
    const char* password;
    int result;
  };
  const Case cases[] = {
      {"accepted", "", kPassword, UserAuthenticator::kSignedIn},
      {"wrong password", "", "wrong", UserAuthenticator::kRefused},
      {"not JSON", "", "plain-text", UserAuthenticator::kNoReply},
      {"nobody listening", "https://127.0.0.1:1", kPassword, UserAuthenticator::kNoReply},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The accepted case leaves a remembered account, which would sign the next authenticator in as
    // soon as it is constructed.
    boost::filesystem::remove(CachePath());
    auto authenticator = Make(c.base);
    EXPECT_EQ(authenticator->LogIn({kEmail, c.password, true}), c.result);
    EXPECT_EQ(authenticator->IsLoggedIn(), c.result == UserAuthenticator::kSignedIn);
    // The cache file must appear on success and on nothing else, so a refused or unanswered
    // sign-in leaves no trace on disk.
    EXPECT_EQ(boost::filesystem::exists(CachePath()), c.result == UserAuthenticator::kSignedIn);
    if (c.result != UserAuthenticator::kSignedIn) {
      // A failed sign-in changes nothing, not even the form's fields.
      EXPECT_EQ(authenticator->GetCredentials(), Credentials());
    }
  }
  // Address and password travel together as one path segment. The URL form of base64 keeps that
  // segment free of characters that have a meaning in a URL.
  EXPECT_THAT(SeenPaths(), testing::Contains(std::string("/login/") + kEncoded + "/"));
}

TEST_F(UserAuthenticatorTest, RememberedAccountRoundTripsThroughTheSealedCache) {
  Credentials signedIn;
  {
    // The block ends the first authenticator's life before the second is made, so the comparison
    // below tests the stored record.
    auto authenticator = Make();
    ASSERT_EQ(authenticator->LogIn({kEmail, kPassword, true}), 0);
    signedIn = authenticator->GetCredentials();
    EXPECT_EQ(authenticator->GetUserToken(), kToken);
    EXPECT_EQ(authenticator->GetUserID(), "role/user-42");
    EXPECT_EQ(authenticator->GetAwsTokenSecret_DYDB_S3(), "aws-secret-storage");
    EXPECT_EQ(authenticator->GetAdminID(), "admin-7");
  }
  EXPECT_EQ(Mode(CachePath()), 0600);
  EXPECT_EQ(Mode(CachePath().parent_path()), 0700);
  // The record's encoding keeps strings as they are, so an unsealed cache would contain these
  // texts and the search would find them.
  const std::string bytes = m_folder.ReadFile("data/UserAuth_1_8_0.bin");
  for (const char* secret : {kToken, "aws-secret-instance", "aws-secret-storage", "session-storage"})
    EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;

  const size_t requestsBefore = SeenPaths().size();
  auto reloaded = Make();
  EXPECT_EQ(reloaded->GetCredentials(), signedIn);
  EXPECT_EQ(SeenPaths().size(), requestsBefore + 1) << "AWS credentials still valid: nothing sent";
}

// The account lives in memory only: the user is signed in, but a later start would find nothing to
// read.
TEST_F(UserAuthenticatorTest, NotRememberedLeavesNoCache) {
  auto authenticator = Make();
  ASSERT_EQ(authenticator->LogIn({kEmail, kPassword, false}), 0);
  EXPECT_TRUE(authenticator->IsLoggedIn());
  EXPECT_FALSE(boost::filesystem::exists(CachePath()));
}

TEST_F(UserAuthenticatorTest, DamagedCacheMeansSignedOut) {
  // Nothing has written a cache in this test yet, so its folder has to be made before the damaged
  // files are put there.
  boost::filesystem::create_directories(CachePath().parent_path());
  for (const std::string& damage : {std::string("VQAC\x01short"), std::string(200, 'x')}) {
    m_folder.WriteFile("data/UserAuth_1_8_0.bin", damage);
    ASSERT_TRUE(boost::filesystem::exists(CachePath()));
    auto authenticator = Make();
    EXPECT_FALSE(authenticator->IsLoggedIn());
    // The unreadable file is renamed and not deleted, which also keeps the next start from
    // stumbling over it again.
    EXPECT_FALSE(boost::filesystem::exists(CachePath()));
    EXPECT_TRUE(boost::filesystem::exists(CachePath().string() + ".corrupt"));
  }
  // One flipped byte of a sealed record fails its tag.
  WriteCache(Account("2099-01-01T00:00:00Z", "2099-01-01T00:00:00Z"));
  std::string sealed = m_folder.ReadFile("data/UserAuth_1_8_0.bin");
  sealed[sealed.size() / 2] ^= 0x01;
  m_folder.WriteFile("data/UserAuth_1_8_0.bin", sealed);
  EXPECT_FALSE(Make()->IsLoggedIn());
  // Sealed under another key (the key file lost): also signed out.
  WriteCache(Account("2099-01-01T00:00:00Z", "2099-01-01T00:00:00Z"));
  // With its file gone the key store creates a new key, which cannot open a record sealed under
  // the old one.
  boost::filesystem::remove(m_folder / "data" / "UserAuth.key");
  EXPECT_FALSE(Make()->IsLoggedIn());
  EXPECT_TRUE(m_log.Contains("could not be read and was set aside"));
}

TEST_F(UserAuthenticatorTest, ExpiredAwsCredentialsAreRenewedAtConstruction) {
  // The instance credentials ran out in 2001 while the user token is good until 2099, the
  // combination in which the constructor renews without being asked.
  WriteCache(Account("2001-01-01T00:00:00Z", "2099-01-01T00:00:00Z"));
  auto authenticator = Make();
  // The renewal keeps the token, names and role; AWS sets and admin id come anew.
  EXPECT_EQ(authenticator->GetUserToken(), kToken);
  EXPECT_EQ(authenticator->GetFirstName(), "Ada");
  EXPECT_EQ(authenticator->GetAwsTokenSecret(), "aws-secret-instance-renewed");
  EXPECT_EQ(authenticator->GetAdminID(), "admin-8");
  // The user ID in the path, role/user-42, is what follows the last colon in the record's ARN.
  EXPECT_THAT(SeenPaths(), testing::Contains(std::string("/loginWithToken/") + kToken + "/role/user-42/"));
  EXPECT_TRUE(boost::filesystem::exists(CachePath()));
}

// The AWS dates are still valid, so construction sends nothing and the explicit call is the first
// to offer the token. The refusal removes the cache, yet the credentials already in memory stay
// usable.
TEST_F(UserAuthenticatorTest, RenewalWithoutUserTokenIsRefusedAndStoresNothing) {
  Credentials account = Account("2099-01-01T00:00:00Z", "2099-01-01T00:00:00Z");
  account.userToken = "not-accepted";
  WriteCache(account);
  auto authenticator = Make();
  EXPECT_EQ(authenticator->LogInWithToken(), UserAuthenticator::kRefused);
  EXPECT_EQ(authenticator->GetAwsTokenSecret(), "secret");
  EXPECT_FALSE(boost::filesystem::exists(CachePath()));
}

TEST_F(UserAuthenticatorTest, ExpiredUserTokenSignsOutWithoutSending) {
  WriteCache(Account("2099-01-01T00:00:00Z", "2001-01-01T00:00:00Z"));
  auto authenticator = Make();
  // Counted after construction, so that only requests made by LogInWithToken could add to it. The
  // one extra entry expected below comes from SeenPaths itself.
  const size_t before = SeenPaths().size();
  EXPECT_EQ(authenticator->LogInWithToken(), UserAuthenticator::kTokenExpired);
  EXPECT_FALSE(authenticator->IsLoggedIn());
  EXPECT_FALSE(boost::filesystem::exists(CachePath()));
  EXPECT_EQ(SeenPaths().size(), before + 1);
}

TEST_F(UserAuthenticatorTest, TokenSignInWithAnEmptyTokenSendsAnEmptySegmentAndLogOutClears) {
  auto authenticator = Make();
  EXPECT_EQ(authenticator->LogInWithToken("", "part"), UserAuthenticator::kRefused);
  // The empty token leaves two slashes in a row; the segment is kept, so the part after it does
  // not move into the token's place.
  EXPECT_THAT(SeenPaths(), testing::Contains(std::string("/loginWithToken//part/")));
  ASSERT_EQ(authenticator->LogInWithToken(kToken, "part"), UserAuthenticator::kSignedIn);
  EXPECT_EQ(authenticator->LogOut(), 0);
  EXPECT_FALSE(authenticator->IsLoggedIn());
  EXPECT_EQ(authenticator->GetCredentials().version, 0);
  // Signing out twice is allowed and reports the same result.
  EXPECT_EQ(authenticator->LogOut(), 0);
}

TEST_F(UserAuthenticatorTest, NoSecretReachesTheLogWithOrWithoutTheTrace) {
  for (const bool trace : {false, true}) {
    SCOPED_TRACE(trace);
    RestartService(3, trace);
    testing_support::LogCapture log;
    // Both the log and the error stream are searched, since a trace could write to either. Reading
    // the captured text further down also ends the capture.
    testing::internal::CaptureStderr();
    auto authenticator = Make();
    authenticator->LogIn({kEmail, kPassword, true});
    authenticator->LogIn({kEmail, "wrong", true});
    authenticator->LogInWithToken(kToken, "part");
    const std::string text = log.Text() + testing::internal::GetCapturedStderr();
    // Shows that the trace was really on and shortens the path after /login/. Without this the
    // search for secrets could pass simply because nothing had been logged.
    if (trace) {
      EXPECT_THAT(log.Text(), testing::HasSubstr("curl > POST /login/..."));
    }
    for (const char* secret : {kToken, kPassword, kEncoded, "aws-secret-instance", "session-storage"})
      EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
}

// Without a reachable session bus the key goes into the owner-only key file.
TEST(AccountKeyStore, UnreachableSecretServiceFallsBackToTheKeyFile) {
  testing_support::TempFolder folder;
  testing_support::LogCapture log;
  const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied at once, because the setenv below may invalidate the text that getenv returned. The
  // pointer is afterwards used only to tell an unset variable from an empty one.
  const std::string saved = previous == nullptr ? "" : previous;
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (folder / "no-bus").string()).c_str(), 1);
  const std::string key = WebUtils::MakeDefaultAccountKeyStore(folder / "keys" / "UserAuth.key")->LoadOrCreateKey();
  // The environment is shared by the whole test process, so it is put back before the results are
  // checked.
  if (previous == nullptr) {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  } else {
    setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  }
  EXPECT_EQ(key.size(), 32u);
  // The file holds the 32 key bytes as they are, with no encoding around them.
  EXPECT_EQ(folder.ReadFile("keys/UserAuth.key"), key);
  EXPECT_EQ(Mode(folder / "keys" / "UserAuth.key"), 0600);
  EXPECT_TRUE(log.Contains("The Secret Service is not available"));
  // The same key next time.
  EXPECT_EQ(WebUtils::MakeKeyFileStore(folder / "keys" / "UserAuth.key")->LoadOrCreateKey(), key);
}

TEST(UserAuthenticatorExpiry, TimesAreReadAsUtc) {
  // Fractions of a second are dropped, and a time without the Z is read as UTC as well, so both
  // forms give the same number whatever the machine's time zone.
  EXPECT_EQ(UserAuthenticator::ExpiryTime("2030-01-02T03:04:05.123Z"), 1893553445);
  EXPECT_EQ(UserAuthenticator::ExpiryTime("2030-01-02T03:04:05"), 1893553445);
  EXPECT_EQ(UserAuthenticator::ExpiryTime(""), -1);
  // Text that cannot be read as a time counts as expired, so a damaged date leads to a renewal or
  // a sign-out and never to an endless validity.
  EXPECT_TRUE(UserAuthenticator::IsExpired(""));
  EXPECT_TRUE(UserAuthenticator::IsExpired("garbage"));
  EXPECT_TRUE(UserAuthenticator::IsExpired("2001-01-01T00:00:00Z"));
  EXPECT_FALSE(UserAuthenticator::IsExpired("2999-01-01T00:00:00Z"));
}

TEST(UserAuthenticatorRecord, NineteenItemsRoundTripAndShortRecordsThrow) {
  Credentials record;
  record.email = "e";
  record.userToken = "t";
  record.ec2_ssm_creds = {"1", "2", "3", "4", "5"};
  record.dydb_s3_creds = {"6", "7", "8", "9", "10"};
  record.adminID = "a";
  record.firstName = "f";
  record.lastName = "l";
  record.role = "r";
  record.rememberMe = true;
  const std::string bytes = UserAuthenticator::EncodeCredentials(record);
  EXPECT_EQ(UserAuthenticator::DecodeCredentials(bytes), record);
  // int32 version, 17 strings of 4 + n bytes, one bool byte.
  EXPECT_EQ(bytes.size(), 4u + 17 * 4 + 17 + 1);
  // The missing byte is the last item, the bool, so even the smallest cut has to be noticed.
  EXPECT_THROW(UserAuthenticator::DecodeCredentials(bytes.substr(0, bytes.size() - 1)), std::runtime_error);
}

// The cloud clients outlive the authenticator in the Core's teardown: once
// detached, their credential source answers nothing and never reaches it.
TEST_F(UserAuthenticatorTest, ADetachedCredentialSourceOutlivesItsAuthenticator) {
  WriteCache(Account("2099-01-01T00:00:00Z", "2099-01-01T00:00:00Z"));
  std::unique_ptr<UserAuthenticator> authenticator = Make();
  AuthenticatorCredentialSource source(authenticator.get());
  // The storage set comes from dydb_s3_creds and the instance set from ec2_ssm_creds; the
  // different key IDs would reveal a mix-up.
  EXPECT_EQ(source.Read(AwsCredentialSource::Set::kStorage).keyId, "id3");
  EXPECT_EQ(source.Read(AwsCredentialSource::Set::kInstance).keyId, "id");
  // Detach has to come before the authenticator is destroyed, because the source was given only a
  // plain pointer to it.
  source.Detach();
  authenticator.reset();
  EXPECT_TRUE(source.Read(AwsCredentialSource::Set::kStorage).keyId.empty());
  EXPECT_FALSE(source.Renew());
}

}  // namespace
