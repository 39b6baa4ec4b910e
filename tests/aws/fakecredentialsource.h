#pragma once
// A credential source for the AWS handler tests: fixed sets with the
// peer's test keys for the user it is given, and a renewal that answers
// as told, counts its calls and, when it succeeds, hands out the peer's
// renewed keys.
#include <atomic>
#include <string>

#include "aws/awscredentialsource.h"

namespace testing_support {

class FakeCredentialSource : public AwsCredentialSource {
 public:
  explicit FakeCredentialSource(std::string roleId, bool renewalWorks = true)
      : m_roleId(std::move(roleId)), m_renewalWorks(renewalWorks) {}

  AwsCredentialSet Read(Set set) const override {
    const std::string kind = set == Set::kStorage ? "STORAGE" : "INSTANCE";
    const std::string secret = set == Set::kStorage ? "aws-secret-storage" : "aws-secret-instance";
    const std::string suffix = m_renewed ? "-renewed" : "";
    return {"AKIA-" + kind + suffix, secret + suffix, "session-" + kind + suffix, m_roleId};
  }
  bool Renew() override {
    ++m_renewals;
    if (m_renewalWorks) m_renewed = true;
    return m_renewalWorks;
  }
  int Renewals() const { return m_renewals; }

 private:
  const std::string m_roleId;
  const bool m_renewalWorks;
  std::atomic<bool> m_renewed{false};
  std::atomic<int> m_renewals{0};
};

}  // namespace testing_support
