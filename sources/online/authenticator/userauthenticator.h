#pragma once
// UserAuthenticator: the account of the user signed in to the maker's
// back-end: the user token and its expiry, names, role, e-mail address,
// the administrator id and two sets of temporary AWS credentials. It signs
// in with e-mail address and password or a token, renews with the stored
// token, signs out, and keeps a remembered account in the sealed account
// cache (AccountCache) across runs.
//
// The Core owns the one authenticator; the host calls the operations
// through the bindings. Sign-in operations block their caller for the
// whole exchange (polling every 100 ms); the request service guarantees a
// completion, so the wait ends after at most the connect limit plus the
// inactivity limit. One exchange runs at a time (m_exchangeLock); the
// record has its own lock, so the accessors may be called from any thread,
// also during an exchange. The completion never touches the record: it
// fills a reply that the waiting caller applies.
//
// The sign-in listener hears every change of the signed-in account the
// host makes (a sign-in, a renewal, a sign-out, an expired token), after
// the exchange and with no lock held, on the caller's thread. The cloud
// clients' own renewal (RenewQuietly) is not told: they take the renewed
// keys themselves, on their transfer threads.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "online/accountcache.h"

class CSharpCallback;

class UserAuthenticator {
 public:
  struct AWSCredentials {
    std::string awsTokenID;
    std::string awsTokenSecret;
    std::string awsTokenExpiration;
    std::string awsSessionToken;
    std::string awsRoleID;
    bool operator==(const AWSCredentials&) const = default;
  };

  static constexpr int32_t k_UserCredentialVersion = 1;

  struct UserCredentials {
    int32_t version = k_UserCredentialVersion;
    std::string email;
    std::string userToken;
    std::string userTokenExpiration;
    AWSCredentials ec2_ssm_creds;
    AWSCredentials dydb_s3_creds;
    std::string adminID;
    std::string firstName;
    std::string lastName;
    std::string role;
    bool rememberMe = false;
    bool operator==(const UserCredentials&) const = default;
  };

  struct LoginFields {
    std::string email;
    std::string password;
    bool rememberMe = false;
  };

  // Result codes of the sign-in operations.
  enum Result : int { kSignedIn = 0, kTokenExpired = 1, kRefused = 2, kNoReply = 5 };

  // The back-end base from the setting "backendBaseUrl" (read at each
  // exchange), the cache in the user's data folder, its key from the Secret
  // Service or a key file. Renews at once when the cached AWS credentials
  // have expired.
  UserAuthenticator();
  // For tests and other hosts: the base (empty: the setting) and the cache
  // given.
  UserAuthenticator(std::string backendBase, std::unique_ptr<WebUtils::AccountCache> cache);
  ~UserAuthenticator();

  int LogIn(const LoginFields& form);
  // Renews with the stored token: 1 without sending when it has expired.
  int LogInWithToken();
  // LogInWithToken without telling the sign-in listener.
  int RenewQuietly();
  // Signs in with a token given by the caller; on success calls the login
  // status callback when one is set.
  int LogInWithToken(const std::string& token, const std::string& secondPart);
  // Clears the record and deletes the cache; always 0. Nothing is sent.
  int LogOut();

  bool IsLoggedIn() const;
  UserCredentials GetCredentials() const;
  std::string GetEmail() const;
  std::string GetUserToken() const;
  std::string GetFirstName() const;
  std::string GetLastName() const;
  std::string GetAdminID() const;
  // The instance set's role id after its last ":".
  std::string GetUserID() const;
  std::string GetAwsTokenID() const;
  std::string GetAwsTokenSecret() const;
  std::string GetAwsTokenExpiration() const;
  std::string GetAwsSessionToken() const;
  std::string GetAwsRoleID() const;
  std::string GetAwsTokenID_DYDB_S3() const;
  std::string GetAwsTokenSecret_DYDB_S3() const;
  std::string GetAwsTokenExpiration_DYDB_S3() const;
  std::string GetAwsSessionToken_DYDB_S3() const;
  std::string GetAwsRoleID_DYDB_S3() const;
  // In memory only; the next successful sign-in writes it.
  void SetAdminID(const std::string& id);
  // Owned by the host; may be null.
  void SetLoginStatusBarCallback(CSharpCallback* callback);
  // Called with true after a sign-in that worked, with false after a
  // sign-out (LogOut, or a renewal whose user token had expired); a refused
  // or unanswered sign-in changes nothing and calls nothing. May be empty.
  using SignInListener = std::function<void(bool signedIn)>;
  void SetSignInListener(SignInListener listener);

  // "YYYY-MM-DDThh:mm:ss" (anything after the seconds ignored) read as
  // UTC; true when that moment has come. Empty or unreadable: expired.
  static bool IsExpired(const std::string& time);
  // That moment in seconds since 1970 (UTC); -1 when nothing can be read.
  static int64_t ExpiryTime(const std::string& time);
  // The 19 items of the record in their stored order, and back; the read
  // throws std::runtime_error on a short or damaged record.
  static std::string EncodeCredentials(const UserCredentials& record);
  static UserCredentials DecodeCredentials(const std::string& bytes);

 private:
  struct Reply;
  std::string BackendBase() const;
  int SendLoginRequest(const std::string& url, bool fullUpdate);
  void LoadCache();
  // REQUIRES: m_exchangeLock held.
  void SaveOrDeleteCache(int result);
  template <class Field>
  std::string Read(Field field) const;
  // REQUIRES: m_exchangeLock not held.
  void TellSignIn(bool signedIn) const;

  const std::string m_backendBase;
  std::unique_ptr<WebUtils::AccountCache> m_cache;
  // One exchange at a time; taken before m_recordLock.
  std::mutex m_exchangeLock;
  mutable std::mutex m_recordLock;
  // Guarded by m_recordLock:
  UserCredentials m_record;
  CSharpCallback* m_loginStatusCallback = nullptr;
  SignInListener m_signInListener;
};
