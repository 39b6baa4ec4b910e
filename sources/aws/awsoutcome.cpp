/*
 * Turns a raw reply into an outcome and gives every failed one a code and a message. FromReply
 * first asks the body, as XML or JSON, and then fills whatever is still empty from the status, so
 * the two readers may give up at any point. IsWorthRetrying then judges by status and code
 * together.
 */
#include "aws/awsoutcome.h"

#include <json/json.h>
#include <pugixml.hpp>

#include "misc/filehelpers/commentedjson.h"

namespace {

// The first element of that name anywhere in the document.
std::string FirstNodeText(const pugi::xml_document& document, const char* name) {
  // Searching by name alone finds the element at whatever depth a service nests it.
  const pugi::xml_node node =
      document.find_node([name](const pugi::xml_node& n) { return std::string(n.name()) == name; });
  return node ? node.text().as_string() : "";
}

void ReadXmlError(const std::string& body, AwsOutcome& outcome) {
  pugi::xml_document document;
  if (!document.load_buffer(body.data(), body.size())) return;
  outcome.errorCode = FirstNodeText(document, "Code");
  outcome.errorMessage = FirstNodeText(document, "Message");
}

// The member's text; empty when it is missing or no string (a reply that
// does not hold to the form says nothing more).
std::string StringMember(const Json::Value& object, const char* name) {
  const Json::Value& member = object[name];
  return member.isString() ? member.asString() : std::string();
}

void ReadJsonError(const std::string& body, AwsOutcome& outcome) {
  Json::Value root;
  std::string errors;
  // Looking up a member by name is an error on an array or a plain value, hence the isObject test.
  if (!CommentedJson::Parse(body, root, errors) || !root.isObject()) return;
  // "com.amazonaws.ssm#InvalidInstanceId" names the exception after "#".
  const std::string type = StringMember(root, "__type");
  // Without a "#", rfind gives npos, and adding 1 wraps to 0, so the whole type is kept.
  outcome.errorCode = type.substr(type.rfind('#') + 1);
  outcome.errorMessage = root.isMember("message") ? StringMember(root, "message") : StringMember(root, "Message");
}

}  // namespace

AwsOutcome AwsOutcome::FromReply(long status, std::string body, std::map<std::string, std::string> headers,
                                 const std::string& transportError) {
  AwsOutcome outcome;
  outcome.status = status;
  outcome.ok = status >= 200 && status < 300;
  outcome.body = std::move(body);
  outcome.headers = std::move(headers);
  if (outcome.ok) return outcome;
  if (status == 0) {
    outcome.errorCode = "NetworkError";
    outcome.errorMessage = transportError.empty() ? "no reply from the service" : transportError;
    return outcome;
  }
  // The first visible character picks the reader; an empty or blank body gives npos and skips
  // both.
  const size_t first = outcome.body.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && outcome.body[first] == '<') ReadXmlError(outcome.body, outcome);
  if (first != std::string::npos && outcome.body[first] == '{') ReadJsonError(outcome.body, outcome);
  // A 503 with an empty body ends as "HTTP503" and "the service answered status 503".
  if (outcome.errorCode.empty()) outcome.errorCode = "HTTP" + std::to_string(status);
  if (outcome.errorMessage.empty()) outcome.errorMessage = "the service answered status " + std::to_string(status);
  return outcome;
}

bool AwsOutcome::IsWorthRetrying() const {
  if (ok) return false;
  if (status == 0) return errorCode == "NetworkError" || errorCode == "InvalidReply";
  // The codes matter where the status alone would refuse: a 400 is retried only when it carries
  // one of these two.
  return status >= 500 || status == 408 || status == 429 || errorCode == "RequestTimeout" || errorCode == "SlowDown";
}

AwsOutcome AwsOutcome::Failure(std::string code, std::string message) {
  AwsOutcome outcome;
  outcome.errorCode = std::move(code);
  outcome.errorMessage = std::move(message);
  return outcome;
}
