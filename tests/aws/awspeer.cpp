#include "aws/awspeer.h"

#include <array>
#include <cstdio>
#include <sstream>

#include "online/urlrequest.h"
#include "online/urlresponse.h"
#include "online/webservice.h"

namespace testing_support {

namespace {
const char* const kScript = VELQUOR_TESTS_SOURCE_DIR "/aws/aws_peer.py";
const char* const kS3rver = VELQUOR_TESTS_SOURCE_DIR "/aws/s3rver/node_modules/s3rver/bin/s3rver.js";
}  // namespace

AwsPeer::AwsPeer(bool withS3rver) {
  // Written before the script starts, because the script is handed this folder.
  if (withS3rver) m_folder.WriteFile("s3rver", kS3rver);
  // Path style keeps the bucket in the URL's path; as part of the host name it could not work with
  // a bare IP address.
  m_folder.WriteFile("config", "[default]\nregion = us-east-2\ns3 =\n    addressing_style = path\n");
  m_script = std::make_unique<ScriptServer>(kScript, m_folder.Path().string(), withS3rver ? 2 : 1);
  const std::vector<int>& ports = m_script->Numbers();
  // Ports are taken only when exactly the expected count was reported: one, or two with s3rver.
  if (ports.size() == (withS3rver ? 2u : 1u)) m_port = ports[0];
  if (withS3rver && ports.size() == 2) m_s3rverPort = ports[1];
}

std::string AwsPeer::Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

std::string AwsPeer::S3rverBase() const {
  // Port 0 means that no s3rver is running, and the base is then empty.
  return m_s3rverPort == 0 ? "" : "http://127.0.0.1:" + std::to_string(m_s3rverPort);
}

std::string AwsPeer::StoredObject(const std::string& key) const {
  WebUtils::UrlRequest request;
  request.SetUrl(S3rverBase() + "/velquor.user.data/" + key);
  const WebUtils::UrlResponsePtr response = WebUtils::Service::GetInstance().SendAndWait(request);
  std::string body;
  // Any other status gives an empty string, so a missing object and an empty one look the same to
  // the caller.
  if (response && response->GetStatusCode() == 200) response->GetString(body);
  return body;
}

void AwsPeer::Control(const std::string& what) const {
  WebUtils::UrlRequest request;
  request.SetMethod(WebUtils::UrlRequest::kPost);
  request.SetUrl(Base() + "/__control/" + what);
  // The reply is ignored, but waiting for it keeps a test's next request from overtaking this one.
  WebUtils::Service::GetInstance().SendAndWait(request);
}

Json::Value AwsPeer::Requests() const {
  WebUtils::UrlRequest request;
  request.SetUrl(Base() + "/__control/requests");
  const WebUtils::UrlResponsePtr response = WebUtils::Service::GetInstance().SendAndWait(request);
  return response ? response->GetJson() : Json::Value();
}

std::string AwsPeer::RunAwsCli(const std::string& arguments) const {
  return RunAwsCliAt(Base(), "AKIACLITEST", "cli-secret", arguments);
}

std::string AwsPeer::RunAwsCliAt(const std::string& endpoint, const std::string& keyId, const std::string& secret,
                                 const std::string& arguments) const {
  // The environment set here applies to this one command and keeps the user's own AWS
  // configuration and credentials files out of it.
  const std::string command = "AWS_CONFIG_FILE=" + (m_folder / "config").string() +
                              " AWS_SHARED_CREDENTIALS_FILE=/dev/null AWS_ACCESS_KEY_ID=" + keyId +
                              " AWS_SECRET_ACCESS_KEY=" + secret + " AWS_PAGER= /usr/bin/aws --endpoint-url " +
                              endpoint + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string output;
  std::array<char, 4096> buffer{};
  size_t count = 0;
  while ((count = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), count);
  // The output is read to its end before pclose waits for the exit. A failing command gives an
  // empty string, error text included.
  return pclose(pipe) == 0 ? output : "";
}

}  // namespace testing_support
