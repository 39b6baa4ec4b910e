/*
 * Builds form-encoded Query API actions, sends them through the shared session and reads the XML
 * replies. The public methods check for a client first, then go through SendAction, which adds the
 * action and version fields. Listing repeats that call until no further page token comes back.
 */
#include "aws/ec2handler.h"

#include <pugixml.hpp>

#include "nqframework/nqbase/nqlog.h"

namespace {

constexpr const char* kApiVersion = "2016-11-15";

struct InstancePage {
  InstanceDetailsList instances;
  std::string nextToken;
};

// Appends one reply's instances to `page`. EC2 groups instances by reservation, and the two loops
// flatten that into one list. pugixml gives empty nodes and strings for absent elements, so a
// reply without instances is a valid empty page; only unparsable text or another root element
// answers false.
bool ReadInstancePage(const std::string& xml, InstancePage& page) {
  pugi::xml_document document;
  if (!document.load_buffer(xml.data(), xml.size())) return false;
  const pugi::xml_node reply = document.child("DescribeInstancesResponse");
  if (!reply) return false;
  for (pugi::xml_node reservation : reply.child("reservationSet").children("item")) {
    for (pugi::xml_node instance : reservation.child("instancesSet").children("item"))
      page.instances.push_back(
          {instance.child_value("instanceId"), instance.child("instanceState").child_value("name")});
  }
  page.nextToken = reply.child_value("nextToken");
  return true;
}

// Keeps the fields in the order given and encodes a space as "%20".
std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += AwsSigner::UriEncode(name, false) + "=" + AwsSigner::UriEncode(value, false);
  }
  return body;
}

}  // namespace

EC2Handler::EC2Handler(AwsCredentialSource* source)
    : m_session(source, AwsCredentialSource::Set::kInstance, "ec2", "us-east-2", "awsEc2Endpoint") {}

void EC2Handler::SetCredentials() { m_session.SetCredentials(); }

void EC2Handler::ClearCredentials() { m_session.ClearCredentials(); }

AwsOutcome EC2Handler::SendAction(const std::string& action,
                                  const std::vector<std::pair<std::string, std::string>>& fields) {
  // The client is needed here to make the request; Send fetches the current one again for itself.
  const std::shared_ptr<const AwsClient> client = m_session.GetClient();
  if (!client) return AwsOutcome::Failure("NoCredentials", "not signed in");
  AwsRequest request = client->NewRequest("POST");
  request.headers["content-type"] = "application/x-www-form-urlencoded; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> all = {{"Action", action}, {"Version", kApiVersion}};
  all.insert(all.end(), fields.begin(), fields.end());
  request.body = FormBody(all);
  return m_session.Send(request);
}

InstanceDetailsList EC2Handler::DescribeInstances() {
  // Returns before SendAction, so that being signed out is not logged as an error.
  if (!m_session.GetClient()) return {};
  InstanceDetailsList instances;
  std::string token;
  do {
    std::vector<std::pair<std::string, std::string>> fields = {{"Filter.1.Name", "tag:UserID"},
                                                               {"Filter.1.Value.1", m_session.GetUserID()}};
    // The first request carries no token; later ones repeat the same filter with the token of the
    // page before.
    if (!token.empty()) fields.emplace_back("NextToken", token);
    const AwsOutcome outcome = SendAction("DescribeInstances", fields);
    InstancePage page;
    if (!outcome.ok || !ReadInstancePage(outcome.body, page)) {
      const std::string message = outcome.ok ? "the reply cannot be read" : outcome.errorMessage;
      LOG_ERROR("EC2 error describing instances: %s", message.c_str());
      // One failed page discards those already read, so a caller never takes a partial list for
      // the full one.
      return {};
    }
    instances.insert(instances.end(), page.instances.begin(), page.instances.end());
    // A service that hands the same token back would list for ever.
    if (page.nextToken == token) break;
    // With replies whose tokens are "t1" and then "", the loop sends two requests: the first
    // without a token, the second with "t1".
    token = page.nextToken;
  } while (!token.empty());
  return instances;
}

bool EC2Handler::StartInstance(const std::string& instanceID) {
  if (!m_session.GetClient()) return false;
  const AwsOutcome outcome = SendAction("StartInstances", {{"InstanceId.1", instanceID}});
  if (!outcome.ok) LOG_ERROR("EC2 error starting instance %s: %s", instanceID.c_str(), outcome.errorMessage.c_str());
  // True means that EC2 accepted the request; the instance changes state later, which a new
  // listing shows.
  return outcome.ok;
}

bool EC2Handler::StopInstance(const std::string& instanceID) {
  if (!m_session.GetClient()) return false;
  const AwsOutcome outcome = SendAction("StopInstances", {{"InstanceId.1", instanceID}});
  if (!outcome.ok) LOG_ERROR("EC2 error stopping instance %s: %s", instanceID.c_str(), outcome.errorMessage.c_str());
  return outcome.ok;
}
