/*
 * Keeps one immutable client and its user id behind a lock, and replaces both when credentials
 * change. Send works on its own reference to the client, so a request under way outlives a
 * sign-out or a renewal. An expired token leads through Renew to SetCredentials and one retry.
 */
#include "aws/awssession.h"

#include "configsettings/configmanager.h"

AwsSession::AwsSession(AwsCredentialSource* source, AwsCredentialSource::Set set, std::string service,
                       std::string region, std::string endpointSetting)
    : m_source(source),
      m_set(set),
      m_service(std::move(service)),
      m_region(std::move(region)),
      m_endpointSetting(std::move(endpointSetting)) {}

void AwsSession::SetCredentials() {
  if (m_source == nullptr) return;
  const AwsCredentialSet set = m_source->Read(m_set);
  const std::string endpoint = ConfigManager::GetStringVariable(m_endpointSetting.c_str());
  auto client = std::make_shared<const AwsClient>(
      AwsSigner::Keys{set.keyId, set.secretKey, set.sessionToken}, endpoint, m_region, m_service);
  // Taken only for the swap, after the slow reading is done; client and user id change under one
  // lock.
  std::lock_guard<std::mutex> lock(m_lock);
  m_client = std::move(client);
  m_userId = AwsCredentialSource::UserIdOfRole(set.roleId);
}

void AwsSession::ClearCredentials() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_client.reset();
  m_userId.clear();
}

std::string AwsSession::GetUserID() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_userId;
}

std::shared_ptr<const AwsClient> AwsSession::GetClient() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_client;
}

bool AwsSession::IsExpiredToken(const std::string& errorCode) {
  return errorCode == "ExpiredToken" || errorCode == "ExpiredTokenException";
}

bool AwsSession::Renew(const AwsClient& expired) {
  std::lock_guard<std::mutex> renewal(m_renewalLock);
  const std::shared_ptr<const AwsClient> current = GetClient();
  // Compared by address: if two requests fail with client A, the first puts B in place and the
  // second finds B here and skips its renewal. The caller must keep `expired` alive, or its
  // address could be reused.
  if (current.get() != &expired) return current != nullptr;
  if (m_source == nullptr || !m_source->Renew()) return false;
  // The renewal refreshed the account; the retry must carry its new keys.
  SetCredentials();
  return GetClient() != nullptr;
}

AwsOutcome AwsSession::Send(const AwsRequest& request, const std::string& payloadHash) {
  std::shared_ptr<const AwsClient> client = GetClient();
  if (!client) return AwsOutcome::Failure("NoCredentials", "not signed in");
  AwsOutcome outcome = client->Send(request, payloadHash);
  if (!IsExpiredToken(outcome.errorCode) || !Renew(*client)) return outcome;
  client = GetClient();
  // A sign-out may have dropped the client since the renewal; the first answer then stands.
  return client ? client->Send(request, payloadHash) : outcome;
}
