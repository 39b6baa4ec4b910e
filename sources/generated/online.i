// The request service with its connection settings, the signed-in user's
// account, the version check and the usage reporter, as the hosts see
// them. Requests, responses and their std::function callbacks stay on the
// engine side: hosts cannot pass a std::function.
%{
#include "online/connectionsettings.h"
#include "online/urlconnection.h"
#include "online/authenticator/userauthenticator.h"
#include "online/versionchecker.h"
#include "online/webservice.h"
#include "usagereporter/usagereporter.h"
%}

%ignore WebUtils::UrlConnection::AttachRequest;
%ignore WebUtils::UrlConnection::GetResponse;
%ignore WebUtils::UrlConnection::HasUrlRequestAttached;
%ignore WebUtils::UrlConnection::Transfer;
%ignore WebUtils::Service::AddRequest;
%ignore WebUtils::Service::SendAndWait;
%ignore WebUtils::Service::NewRequest;
%ignore WebUtils::Service::Cancel;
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
%include "online/urlconnection.h"
%include "online/webservice.h"
%include "online/authenticator/userauthenticator.h"
%include "online/versionchecker.h"
%include "usagereporter/usagereporter.h"
