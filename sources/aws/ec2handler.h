#pragma once
// EC2Handler: the signed-in user's cloud machines: the EC2 instances tagged
// "UserID" with the user's id, listed through every page of the reply,
// started and stopped one at a time (the EC2 Query API, XML replies).
// Credentials come from the instance set of the sign-in; an expired token
// renews the sign-in and the request goes once more. Without credentials
// (before SetCredentials, after ClearCredentials) nothing is sent: the
// list is empty and the requests answer false.
//
// Threads: the host's, synchronously; no lock of its own.
#include <string>
#include <vector>

#include "aws/awscredentialsource.h"
#include "aws/awssession.h"

class EC2Handler {
 public:
  struct InstanceDetails {
    std::string instanceID;
    // The state's name as EC2 spells it ("running", "stopped", ...).
    std::string instanceState;
  };

  explicit EC2Handler(AwsCredentialSource* source);

  void SetCredentials();
  void ClearCredentials();

  std::vector<InstanceDetails> DescribeInstances();
  bool StartInstance(const std::string& instanceID);
  bool StopInstance(const std::string& instanceID);

 private:
  // The form body of one Query API action.
  AwsOutcome SendAction(const std::string& action, const std::vector<std::pair<std::string, std::string>>& fields);

  AwsSession m_session;
};

using InstanceDetailsList = std::vector<EC2Handler::InstanceDetails>;
