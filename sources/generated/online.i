// The request service with its connection settings, the signed-in user's
// account, the version check and the usage reporter, as the hosts see
// them. A request reaches a host as a handle only: it queues, cancels and
// attaches requests the engine made (NewRequest carries the account's
// token, which a host that could aim the request elsewhere would send
// there). Responses are read, never written. The std::function callbacks
// stay on the engine side: hosts cannot pass a std::function.
%{
#include "online/configuredconnection.h"
#include "online/connectionsettings.h"
#include "online/urlconnection.h"
#include "online/urlrequest.h"
#include "online/urlresponse.h"
#include "online/authenticator/userauthenticator.h"
#include "online/versionchecker.h"
#include "online/webservice.h"
#include "usagereporter/usagereporter.h"
%}

%include <std_shared_ptr.i>
%shared_ptr(WebUtils::UrlResponse)

// The handle: made fresh or by the service, nothing to set or read.
namespace WebUtils {
class UrlRequest {
 public:
  UrlRequest();
};
}

// What a reply said; the connection fills it.
%ignore WebUtils::UrlResponse::UrlResponse;
%ignore WebUtils::UrlResponse::GetJson;
%ignore WebUtils::UrlResponse::GetData;
%ignore WebUtils::UrlResponse::GetString;
%ignore WebUtils::UrlResponse::SetHeader;
%ignore WebUtils::UrlResponse::SetSentSecrets;
%ignore WebUtils::UrlResponse::Scrub;
%ignore WebUtils::UrlResponse::ClearHeaders;
%ignore WebUtils::UrlResponse::GetHeaders;
%ignore WebUtils::UrlResponse::SetStatusCode;
%ignore WebUtils::UrlResponse::SetState;
%ignore WebUtils::UrlResponse::SetFailure;
%ignore WebUtils::UrlResponse::WhyNoReply;
%ignore WebUtils::UrlResponse::GetPayload;
%ignore WebUtils::UrlResponse::State;
%include "online/urlresponse.h"
// The body as text, answered rather than written into an argument.
%rename(GetString) WebUtils::UrlResponse::HostGetString;
%extend WebUtils::UrlResponse {
  std::string HostGetString() const {
    std::string body;
    $self->GetString(body);
    return body;
  }
}

%ignore WebUtils::UrlConnection::Transfer;
// The blocking send: requests with their own callbacks only.
%ignore WebUtils::Service::SendAndWait;
// The body goes to memory; the output file and the caller's payload are
// the engine's.
%ignore WebUtils::Service::AddRequest;
%rename(AddRequest) WebUtils::Service::HostAddRequest;
%extend WebUtils::Service {
  WebUtils::UrlResponsePtr HostAddRequest(WebUtils::UrlRequest request) { return $self->AddRequest(request); }
}
%ignore WebUtils::Service::OnRequestFinished;
%ignore WebUtils::Service::GetConnection;
%ignore WebUtils::Service::CustomPayload;
%ignore WebUtils::Service::CustomPayloadPtr;
%ignore WebUtils::Service::ResponceRequestBond;
// The one service lives to the end of the process.
%nodefaultctor WebUtils::Service;
%nodefaultdtor WebUtils::Service;

// The account record with its secrets stays inside; hosts read fields
// through the accessors.
%ignore UserAuthenticator::UserAuthenticator(std::string, std::unique_ptr<WebUtils::AccountCache>);
%ignore UserAuthenticator::UserCredentials;
%ignore UserAuthenticator::AWSCredentials;
%ignore UserAuthenticator::GetCredentials;
%ignore UserAuthenticator::SetSignInListener;
%ignore UserAuthenticator::SignInListener;
%ignore UserAuthenticator::RenewQuietly;
%ignore UserAuthenticator::EncodeCredentials;
%ignore UserAuthenticator::DecodeCredentials;
%ignore UserAuthenticator::k_UserCredentialVersion;

// Python has no nested classes: the sign-in form stands beside the class.
#ifdef SWIGPYTHON
%feature("flatnested") UserAuthenticator::LoginFields;
#endif

%ignore VersionChecker::State;
%ignore UsageReporter::Shared;
// Hosts make reporters from the settings.
%ignore UsageReporter::Options;
%ignore UsageReporter::UsageReporter(const std::string&, const std::string&, const Options&);
%ignore UsageReporter::Session;
%ignore UsageReporter::GetSession;

%include "online/connectionsettings.h"
%include "online/configuredconnection.h"
%include "online/urlconnection.h"
%include "online/webservice.h"
%include "online/authenticator/userauthenticator.h"
%include "online/versionchecker.h"
%include "usagereporter/usagereporter.h"
