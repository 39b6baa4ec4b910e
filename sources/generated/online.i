// The request service with its connection settings, the signed-in user's
// account, the version check and the usage reporter, as the hosts see
// them. Requests, responses and their std::function callbacks stay on the
// engine side: hosts cannot pass a std::function.
%{
#include "online/connectionsettings.h"
#include "online/urlconnection.h"
#include "online/userauthenticator.h"
#include "online/versionchecker.h"
#include "online/webservice.h"
#include "usagereporter/usagereporter.h"
%}

%ignore WebUtils::UrlConnection::AttachRequest;
%ignore WebUtils::UrlConnection::GetResponse;
%ignore WebUtils::UrlConnection::HasUrlRequestAttached;
%ignore WebUtils::UrlConnection::Transfer;
%ignore WebUtils::Service::AddRequest;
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
%ignore UserAuthenticator::EncodeCredentials;
%ignore UserAuthenticator::DecodeCredentials;
%ignore UserAuthenticator::k_UserCredentialVersion;

%ignore VersionChecker::State;
%ignore UsageReporter::Shared;
%ignore UsageReporter::Session;
%ignore UsageReporter::GetSession;

%include "online/connectionsettings.h"
%include "online/urlconnection.h"
%include "online/webservice.h"
%include "online/userauthenticator.h"
%include "online/versionchecker.h"
%include "usagereporter/usagereporter.h"
