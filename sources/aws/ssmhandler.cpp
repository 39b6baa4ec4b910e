#include "aws/ssmhandler.h"

#include <json/json.h>

#include "nqframework/nqbase/nqlog.h"

namespace {

Json::Value OneElementList(const std::string& text) {
  Json::Value list(Json::arrayValue);
  list.append(text);
  return list;
}

}  // namespace

SSMHandler::SSMHandler(AwsCredentialSource* source)
    : m_session(source, AwsCredentialSource::Set::kInstance, "ssm", "us-east-2", "awsSsmEndpoint") {}

void SSMHandler::SetCredentials() { m_session.SetCredentials(); }

void SSMHandler::ClearCredentials() { m_session.ClearCredentials(); }

bool SSMHandler::SendPowerShellCommand(const std::string& instanceID, const std::string& command,
                                       const std::string& workingDirectory) {
  const std::shared_ptr<const AwsClient> client = m_session.GetClient();
  if (!client) return false;
  Json::Value body;
  body["InstanceIds"] = OneElementList(instanceID);
  body["DocumentName"] = "AWS-RunPowerShellScript";
  body["Parameters"]["commands"] = OneElementList(command);
  if (!workingDirectory.empty()) body["Parameters"]["workingDirectory"] = OneElementList(workingDirectory);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";

  AwsRequest request = client->NewRequest("POST");
  request.headers["content-type"] = "application/x-amz-json-1.1";
  request.headers["x-amz-target"] = "AmazonSSM.SendCommand";
  request.body = Json::writeString(writer, body);
  const AwsOutcome outcome = m_session.Send(request);
  if (!outcome.ok) LOG_ERROR("SSM error running PowerShell command: %s", outcome.errorMessage.c_str());
  return outcome.ok;
}
