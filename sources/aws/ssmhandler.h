#pragma once
// SSMHandler: runs a PowerShell script on one of the user's cloud machines
// through Systems Manager's SendCommand (the JSON 1.1 API), without waiting
// for the script. Credentials, renewal and the signed-out rule as
// EC2Handler's.
//
// Threads: the host's, synchronously; no lock of its own.
#include <string>

#include "aws/awscredentialsource.h"
#include "aws/awssession.h"

class SSMHandler {
 public:
  explicit SSMHandler(AwsCredentialSource* source);

  void SetCredentials();
  void ClearCredentials();

  // The whole `command` is one element of "commands"; "workingDirectory"
  // is sent only when `workingDirectory` is not empty. True when SSM
  // accepted the command.
  bool SendPowerShellCommand(const std::string& instanceID, const std::string& command,
                             const std::string& workingDirectory);

 private:
  AwsSession m_session;
};
