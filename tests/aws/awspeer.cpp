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
  if (withS3rver) m_folder.WriteFile("s3rver", kS3rver);
  m_folder.WriteFile("config", "[default]\nregion = us-east-2\ns3 =\n    addressing_style = path\n");
  m_script = std::make_unique<ScriptServer>(kScript, m_folder.Path().string(), 1);
  if (m_script->Numbers().size() == 1) m_port = m_script->Numbers()[0];
}

std::string AwsPeer::Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

void AwsPeer::Control(const std::string& what) const {
  WebUtils::UrlRequest request;
  request.SetMethod(WebUtils::UrlRequest::kPost);
  request.SetUrl(Base() + "/__control/" + what);
  WebUtils::Service::GetInstance().SendAndWait(request);
}

Json::Value AwsPeer::Requests() const {
  WebUtils::UrlRequest request;
  request.SetUrl(Base() + "/__control/requests");
  const WebUtils::UrlResponsePtr response = WebUtils::Service::GetInstance().SendAndWait(request);
  return response ? response->GetJson() : Json::Value();
}

std::string AwsPeer::RunAwsCli(const std::string& arguments) const {
  const std::string command = "AWS_CONFIG_FILE=" + (m_folder / "config").string() +
                              " AWS_SHARED_CREDENTIALS_FILE=/dev/null AWS_ACCESS_KEY_ID=AKIACLITEST"
                              " AWS_SECRET_ACCESS_KEY=cli-secret AWS_PAGER= /usr/bin/aws --endpoint-url " +
                              Base() + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string output;
  std::array<char, 4096> buffer{};
  size_t count = 0;
  while ((count = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), count);
  return pclose(pipe) == 0 ? output : "";
}

template <bool kWithS3rver>
void AwsPeerTest<kWithS3rver>::StartService() {
  WebUtils::Service::GetInstance().Init(2, WebUtils::ConnectionSettings());
}

template <bool kWithS3rver>
void AwsPeerTest<kWithS3rver>::StopService() {
  WebUtils::Service::GetInstance().Free();
}

template class AwsPeerTest<true>;
template class AwsPeerTest<false>;

}  // namespace testing_support
