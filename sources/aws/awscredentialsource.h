#pragma once
// AwsCredentialSource: where the AWS clients read the signed-in user's
// temporary credentials, and how they renew an expired sign-in. The
// application fills it from its user authenticator; the clients never see
// the account itself.
//
// Threads: Read may be called from any thread; Renew blocks its caller
// until the back-end has answered.
#include <string>

// One set of temporary credentials as the back-end hands them out.
struct AwsCredentialSet {
  std::string keyId;
  std::string secretKey;
  std::string sessionToken;
  std::string roleId;
};

class AwsCredentialSource {
 public:
  // The sign-in carries two sets: one for the user's cloud machines, one
  // for the user's storage.
  enum class Set { kInstance, kStorage };

  virtual ~AwsCredentialSource() = default;
  virtual AwsCredentialSet Read(Set set) const = 0;
  // Renews the sign-in with the stored user token; true when it worked.
  virtual bool Renew() = 0;

  // The user id a role id names: the text after its last ":" (the whole
  // id when there is none; "" for "" and for an id ending with ":").
  static std::string UserIdOfRole(const std::string& roleId);
};
