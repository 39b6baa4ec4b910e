/*
 * Signs a user in at the backend and keeps the resulting record in memory and, if the user is to
 * be remembered, in the sealed cache. Sign-ins and renewals go through SendLoginRequest, which
 * blocks until the reply is there and copies it into m_record; the cache is then saved or deleted
 * to match. m_exchangeLock lets one exchange or sign-out run at a time; m_recordLock, taken inside
 * it and only briefly, guards the record and the listeners. Listeners are called with neither lock
 * held, so they may call back in.
 */
#include "online/authenticator/userauthenticator.h"

#include <json/value.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "configsettings/configmanager.h"
#include "misc/csharpcallback.h"
#include "misc/base64.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfile.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "online/urltext.h"
#include "online/webservice.h"

namespace {

constexpr const char* kCacheFile = "UserAuth_1_8_0.bin";
constexpr const char* kKeyFile = "UserAuth.key";
constexpr auto kPollInterval = std::chrono::milliseconds(100);

// RFC 4648 section 5: "-" and "_" for "+" and "/", padding kept.
std::string Base64Url(const std::string& text) {
  std::string encoded =
      Base64Encode(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
  // The text becomes a part of the URL path, where a "/" would read as a separator.
  for (char& c : encoded) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return encoded;
}

using AWSCredentials = UserAuthenticator::AWSCredentials;

// A missing key reads as null and gives an empty string, and numbers and booleans become text. An
// array or object under the key also gives an empty string, where asString would throw. The reply
// itself must be an object or null.
std::string StringOf(const Json::Value& reply, const std::string& key) {
  const Json::Value& value = reply[key];
  return value.isConvertibleTo(Json::stringValue) ? value.asString() : std::string();
}


// The suffix picks the set: an empty one reads "aws_key_id", "_dydb_s3" reads
// "aws_key_id_dydb_s3".
void ReadAws(const Json::Value& reply, const std::string& suffix, AWSCredentials& set) {
  set.awsTokenID = StringOf(reply, "aws_key_id" + suffix);
  set.awsTokenSecret = StringOf(reply, "aws_key_secret" + suffix);
  set.awsTokenExpiration = StringOf(reply, "aws_key_expiration" + suffix);
  set.awsSessionToken = StringOf(reply, "aws_session_token" + suffix);
  set.awsRoleID = StringOf(reply, "aws_role_id" + suffix);
}

void WriteAws(NQSerialisation::Serialiser& s, const AWSCredentials& set) {
  // The strings are written without names, so this order must match the ReadAws below.
  for (const std::string* field : {&set.awsTokenID, &set.awsTokenSecret, &set.awsTokenExpiration,
                                   &set.awsSessionToken, &set.awsRoleID})
    NQSerialisation::WriteString(s, *field);
}

void ReadAws(NQSerialisation::Serialiser& s, AWSCredentials& set) {
  for (std::string* field : {&set.awsTokenID, &set.awsTokenSecret, &set.awsTokenExpiration,
                             &set.awsSessionToken, &set.awsRoleID})
    NQSerialisation::ReadString(s, *field);
}

// Null, {} and [] count as no answer and leave kNoReply in place; other values that are not
// objects, such as [1], count as a refusal.
bool IsEmptyReply(const Json::Value& value) {
  return value.isNull() || ((value.isObject() || value.isArray()) && value.empty());
}

}  // namespace

// What the completion hands the waiting caller. Shared, so nothing the
// worker touches can go away under it.
struct UserAuthenticator::Reply {
  std::atomic<bool> waiting{true};
  int result = kNoReply;
  UserCredentials fields;  // the members the reply carried
};

UserAuthenticator::UserAuthenticator()
    : UserAuthenticator(std::string(),
                        std::make_unique<WebUtils::AccountCache>(
                            NQ::FileSystem::GetAbsolutePath(kCacheFile, NQ::Location::LocalAppData),
                            WebUtils::MakeDefaultAccountKeyStore(NQ::FileSystem::GetAbsolutePath(
                                kKeyFile, NQ::Location::LocalAppData)))) {}

UserAuthenticator::UserAuthenticator(std::string backendBase, std::unique_ptr<WebUtils::AccountCache> cache)
    : m_backendBase(std::move(backendBase)), m_cache(std::move(cache)) {
  // May send a renewal and wait for it, so construction can block on the network. No listener can
  // have been set by then.
  LoadCache();
}

UserAuthenticator::~UserAuthenticator() = default;

void UserAuthenticator::LoadCache() {
  std::string bytes;
  if (m_cache->Read(bytes) != WebUtils::AccountCache::ReadResult::kRead) return;
  try {
    const UserCredentials read = DecodeCredentials(bytes);
    // Ends with the try block. GetCredentials below takes the same lock, which a thread must not
    // lock twice.
    std::lock_guard<std::mutex> lock(m_recordLock);
    m_record = read;
  } catch (const std::runtime_error& error) {
    LOG_WARNING("The saved sign-in is damaged (%s)", error.what());
    m_cache->SetAside();
    return;
  }
  const UserCredentials record = GetCredentials();
  // One expired set is enough to renew both, and a set without a readable expiry counts as
  // expired.
  if (IsExpired(record.ec2_ssm_creds.awsTokenExpiration) || IsExpired(record.dydb_s3_creds.awsTokenExpiration))
    LogInWithToken();
}

std::string UserAuthenticator::EncodeCredentials(const UserCredentials& record) {
  auto* memory = new NQ::MemoryFileAppenable();
  NQ::FileHandle file(memory);
  auto s = NQSerialisation::Serialiser::ForWriting(file);
  NQSerialisation::WriteInt(s, record.version);
  for (const std::string* field : {&record.email, &record.userToken, &record.userTokenExpiration})
    NQSerialisation::WriteString(s, *field);
  WriteAws(s, record.ec2_ssm_creds);
  WriteAws(s, record.dydb_s3_creds);
  for (const std::string* field : {&record.firstName, &record.lastName, &record.role, &record.adminID})
    NQSerialisation::WriteString(s, *field);
  NQSerialisation::WriteBool(s, record.rememberMe);
  return std::string(file.GetPointerConst(), file.GetSize());
}

// Reads the fields in exactly the order EncodeCredentials writes them. A field added to one must
// be added at the same place in the other, and files saved before such a change no longer match.
UserAuthenticator::UserCredentials UserAuthenticator::DecodeCredentials(const std::string& bytes) {
  NQ::FileHandle file(new NQ::MemoryFile(bytes.data(), bytes.size()));
  auto s = NQSerialisation::Serialiser::ForReading(file);
  UserCredentials record;
  NQSerialisation::ReadInt(s, record.version);
  for (std::string* field : {&record.email, &record.userToken, &record.userTokenExpiration})
    NQSerialisation::ReadString(s, *field);
  ReadAws(s, record.ec2_ssm_creds);
  ReadAws(s, record.dydb_s3_creds);
  for (std::string* field : {&record.firstName, &record.lastName, &record.role, &record.adminID})
    NQSerialisation::ReadString(s, *field);
  NQSerialisation::ReadBool(s, record.rememberMe);
  return record;
}

// Seconds since 1970, or -1 when the text does not begin with a number. The time is taken as UTC
// and text after the seconds is ignored: "1970-01-02T00:00:10Z" gives 86410.
int64_t UserAuthenticator::ExpiryTime(const std::string& time) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (std::sscanf(time.c_str(), "%d-%d-%dT%d:%d:%d", &year, &month, &day, &hour, &minute, &second) < 1)
    return -1;
  std::tm expiry{};
  expiry.tm_year = year - 1900;
  expiry.tm_mon = month - 1;
  expiry.tm_mday = day;
  expiry.tm_hour = hour;
  expiry.tm_min = minute;
  expiry.tm_sec = second;
  return static_cast<int64_t>(timegm(&expiry));
}

bool UserAuthenticator::IsExpired(const std::string& time) {
  const int64_t expiry = ExpiryTime(time);
  // The expiry second itself already counts as expired.
  return expiry < 0 || static_cast<int64_t>(std::time(nullptr)) >= expiry;
}

std::string UserAuthenticator::BackendBase() const {
  return m_backendBase.empty() ? ConfigManager::GetStringVariable("backendBaseUrl") : m_backendBase;
}

int UserAuthenticator::LogIn(const LoginFields& form) {
  {
    std::lock_guard<std::mutex> exchange(m_exchangeLock);
    const std::string url = JoinUrl(BackendBase(), "login", Base64Url(form.email + ":" + form.password));
    const int result = SendLoginRequest(url, true);
    // A failed sign-in leaves the account and its cache as they were.
    if (result != kSignedIn) return result;
    {
      std::lock_guard<std::mutex> lock(m_recordLock);
      m_record.rememberMe = form.rememberMe;
      // The reply's email has already replaced the old one; the typed address only fills in when
      // the reply had none.
      if (m_record.email.empty()) m_record.email = form.email;
    }
    SaveOrDeleteCache(result);
  }
  // Called after the exchange lock is released, so a listener may start a sign-out or renewal
  // without a deadlock.
  TellSignIn(true);
  return kSignedIn;
}

int UserAuthenticator::LogInWithToken() {
  const int result = RenewQuietly();
  // With no reply or a refusal the record in memory is unchanged, so the listener hears nothing.
  if (result == kSignedIn || result == kTokenExpired) TellSignIn(result == kSignedIn);
  return result;
}

int UserAuthenticator::RenewQuietly() {
  std::lock_guard<std::mutex> exchange(m_exchangeLock);
  const UserCredentials record = GetCredentials();
  // An expired user token cannot renew anything, so the user is signed out here without a request.
  if (IsExpired(record.userTokenExpiration)) {
    {
      std::lock_guard<std::mutex> lock(m_recordLock);
      m_record = UserCredentials();
      m_record.version = 0;
    }
    m_cache->Delete();
    return kTokenExpired;
  }
  const std::string url = JoinUrl(BackendBase(), "loginWithToken", record.userToken, GetUserID());
  const int result = SendLoginRequest(url, false);
  SaveOrDeleteCache(result);
  return result;
}

int UserAuthenticator::LogInWithToken(const std::string& token, const std::string& secondPart) {
  int result = kNoReply;
  CSharpCallback* callback = nullptr;
  {
    std::lock_guard<std::mutex> exchange(m_exchangeLock);
    result = SendLoginRequest(JoinUrl(BackendBase(), "loginWithToken", token, secondPart), true);
    SaveOrDeleteCache(result);
    // Taken only after SaveOrDeleteCache, which locks m_recordLock itself. The callback is copied
    // here and run once both locks are released.
    std::lock_guard<std::mutex> lock(m_recordLock);
    callback = m_loginStatusCallback;
  }
  if (result != kSignedIn) return result;
  TellSignIn(true);
  if (callback != nullptr) callback->PerformVoidCallback();
  return result;
}

int UserAuthenticator::LogOut() {
  {
    // Waits for an exchange in progress, whose reply could otherwise fill the record again after
    // it was cleared.
    std::lock_guard<std::mutex> exchange(m_exchangeLock);
    {
      std::lock_guard<std::mutex> lock(m_recordLock);
      m_record = UserCredentials();
      m_record.version = 0;
    }
    m_cache->Delete();
  }
  TellSignIn(false);
  return 0;
}

void UserAuthenticator::TellSignIn(bool signedIn) const {
  SignInListener listener;
  {
    std::lock_guard<std::mutex> lock(m_recordLock);
    // The copy lets the listener run without the lock, so it can read credentials, and another
    // thread can replace it meanwhile.
    listener = m_signInListener;
  }
  if (listener) listener(signedIn);
}

// The caller must not hold m_recordLock, which GetCredentials takes. A sign-in that is not to be
// remembered also removes the file an earlier one left.
void UserAuthenticator::SaveOrDeleteCache(int result) {
  const UserCredentials record = GetCredentials();
  if (result != kSignedIn || !record.rememberMe) {
    m_cache->Delete();
    return;
  }
  m_cache->Write(EncodeCredentials(record));
}

// REQUIRES: m_exchangeLock held. The reply is applied here, on the
// caller's thread, once the completion has let go of it.
int UserAuthenticator::SendLoginRequest(const std::string& url, bool fullUpdate) {
  WebUtils::Service& service = WebUtils::Service::GetInstance();
  // The wait below has no time limit of its own, so a request is added only while the service
  // runs.
  if (!service.IsRunning()) {
    LOG_WARNING("The request service is not running; the sign-in is not sent");
    return kNoReply;
  }
  auto reply = std::make_shared<Reply>();
  WebUtils::UrlRequest request;
  request.SetMethod(WebUtils::UrlRequest::kPost);
  request.SetUrl(url);
  request.SetHeader("Accept", "application/vnd.api+json");
  request.SetCallback([reply](WebUtils::UrlResponsePtr response) {
    const Json::Value value = response->GetJson();
    if (!IsEmptyReply(value) && value.isObject()) {
      UserCredentials& fields = reply->fields;
      fields.userToken = StringOf(value, "user_token");
      // An object without a user token is a refusal, whatever else it carries.
      reply->result = fields.userToken.empty() ? kRefused : kSignedIn;
      fields.userTokenExpiration = StringOf(value, "user_token_expiration");
      fields.firstName = StringOf(value, "first_name");
      fields.lastName = StringOf(value, "last_name");
      fields.role = StringOf(value, "user_role");
      fields.email = StringOf(value, "user_email");
      fields.adminID = StringOf(value, "admin_id");
      ReadAws(value, "", fields.ec2_ssm_creds);
      ReadAws(value, "_dydb_s3", fields.dydb_s3_creds);
    } else if (!IsEmptyReply(value)) {
      reply->result = kRefused;
    }
    // Must stay the last step: the waiting thread reads result and fields without a lock as soon
    // as it sees this atomic store.
    reply->waiting = false;
  });
  service.AddRequest(request);
  while (reply->waiting) std::this_thread::sleep_for(kPollInterval);

  if (reply->result != kSignedIn) return reply->result;
  std::lock_guard<std::mutex> lock(m_recordLock);
  const UserCredentials& fields = reply->fields;
  // A renewal passes false and keeps the user token, its expiry, the names, the role and the
  // email; the AWS sets and adminID are taken from the reply either way.
  if (fullUpdate) {
    m_record.userToken = fields.userToken;
    m_record.userTokenExpiration = fields.userTokenExpiration;
    m_record.firstName = fields.firstName;
    m_record.lastName = fields.lastName;
    m_record.role = fields.role;
    m_record.email = fields.email;
  }
  m_record.ec2_ssm_creds = fields.ec2_ssm_creds;
  m_record.dydb_s3_creds = fields.dydb_s3_creds;
  m_record.adminID = fields.adminID;
  return kSignedIn;
}

UserAuthenticator::UserCredentials UserAuthenticator::GetCredentials() const {
  std::lock_guard<std::mutex> lock(m_recordLock);
  return m_record;
}

// Runs field on the record under the lock. The lambdas below return a string by value, so the copy
// is complete before the lock is released.
template <class Field>
std::string UserAuthenticator::Read(Field field) const {
  std::lock_guard<std::mutex> lock(m_recordLock);
  return field(m_record);
}

// Tells only whether a user token is held, not whether it has expired.
bool UserAuthenticator::IsLoggedIn() const { return !GetUserToken().empty(); }
std::string UserAuthenticator::GetEmail() const { return Read([](const auto& r) { return r.email; }); }
std::string UserAuthenticator::GetUserToken() const { return Read([](const auto& r) { return r.userToken; }); }
std::string UserAuthenticator::GetFirstName() const { return Read([](const auto& r) { return r.firstName; }); }
std::string UserAuthenticator::GetLastName() const { return Read([](const auto& r) { return r.lastName; }); }
std::string UserAuthenticator::GetAdminID() const { return Read([](const auto& r) { return r.adminID; }); }
std::string UserAuthenticator::GetUserID() const {
  const std::string role = GetAwsRoleID();
  // The user ID is what follows the last colon: "ROLE:user-42" gives "user-42". Without a colon
  // the whole role ID is returned, and an empty one stays empty.
  const size_t colon = role.rfind(':');
  return colon == std::string::npos ? role : role.substr(colon + 1);
}
#define VQ_AWS_GETTER(name, set, field) \
  std::string UserAuthenticator::name() const { return Read([](const auto& r) { return r.set.field; }); }
VQ_AWS_GETTER(GetAwsTokenID, ec2_ssm_creds, awsTokenID)
VQ_AWS_GETTER(GetAwsTokenSecret, ec2_ssm_creds, awsTokenSecret)
VQ_AWS_GETTER(GetAwsTokenExpiration, ec2_ssm_creds, awsTokenExpiration)
VQ_AWS_GETTER(GetAwsSessionToken, ec2_ssm_creds, awsSessionToken)
VQ_AWS_GETTER(GetAwsRoleID, ec2_ssm_creds, awsRoleID)
VQ_AWS_GETTER(GetAwsTokenID_DYDB_S3, dydb_s3_creds, awsTokenID)
VQ_AWS_GETTER(GetAwsTokenSecret_DYDB_S3, dydb_s3_creds, awsTokenSecret)
VQ_AWS_GETTER(GetAwsTokenExpiration_DYDB_S3, dydb_s3_creds, awsTokenExpiration)
VQ_AWS_GETTER(GetAwsSessionToken_DYDB_S3, dydb_s3_creds, awsSessionToken)
VQ_AWS_GETTER(GetAwsRoleID_DYDB_S3, dydb_s3_creds, awsRoleID)
#undef VQ_AWS_GETTER

void UserAuthenticator::SetAdminID(const std::string& id) {
  // Changes only the record in memory; the next successful exchange overwrites it with the reply's
  // admin_id.
  std::lock_guard<std::mutex> lock(m_recordLock);
  m_record.adminID = id;
}

// The plain pointer is called after the lock is released, so the object must outlive a token
// sign-in still under way.
void UserAuthenticator::SetLoginStatusBarCallback(CSharpCallback* callback) {
  std::lock_guard<std::mutex> lock(m_recordLock);
  m_loginStatusCallback = callback;
}

// Takes effect with the next TellSignIn; a call already running keeps the listener it copied.
void UserAuthenticator::SetSignInListener(SignInListener listener) {
  std::lock_guard<std::mutex> lock(m_recordLock);
  m_signInListener = std::move(listener);
}
