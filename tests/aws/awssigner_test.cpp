// The signer against Debian's botocore, and the user id of a role id.
#include <gtest/gtest.h>
#include <json/json.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "aws/awscredentialsource.h"
#include "aws/awssigner.h"
#include "support/tempfolder.h"

namespace {

// Checks the signer by having botocore sign the same requests and comparing the Authorization
// headers text for text. The cases go as one JSON list to a Python script, which prints one header
// a line in the order of the list, so the results are matched by index. Both sides must be given
// the same time, keys, region, service and payload hash, since each of them enters the signature.
// No request is sent anywhere. Two smaller tests cover signing a request again and taking the user
// id from a role id.
constexpr std::time_t kSignedAt = 1766300000;  // 2025-12-21T06:53:20Z

struct SignCase {
  // Names the case in the message of a failed check.
  const char* what;
  AwsRequest request;
  const char* service;
  const char* region;
  AwsSigner::Keys keys;
  // Handed unchanged to both botocore's script and the signer. Only the PUT case fills it, with
  // kUnsignedPayload; the others leave it empty.
  std::string payloadHash;
};

// The scheme is fixed to https, even for the loopback host, because these requests are only
// signed. Path and query values are stored as given, so a path must come already escaped, as
// "/user-42/My%20File%2B1.bin" does.
AwsRequest MakeRequest(const char* method, const char* host, const char* path,
                       std::vector<std::pair<std::string, std::string>> query,
                       std::map<std::string, std::string> headers, std::string body) {
  AwsRequest request;
  request.method = method;
  request.scheme = "https";
  request.host = host;
  request.path = path;
  request.query = std::move(query);
  request.headers = std::move(headers);
  request.body = std::move(body);
  return request;
}

std::vector<SignCase> Cases() {
  const AwsSigner::Keys withToken{"AKIA-STORAGE", "aws-secret-storage", "session token/with+signs="};
  const AwsSigner::Keys withoutToken{"AKIA-INSTANCE", "aws-secret-instance", ""};
  // Signature version 4 sorts the query by name and escapes its values, so the first case has to
  // be signed as continuation-token=a%2Bb%3D%2Fc%20d, then list-type=2, then prefix=user-42%2F,
  // although it is written in another order.
  return {
      {"GET with an unsorted, escaped query",
       MakeRequest("GET", "127.0.0.1:9000", "/velquor.user.data",
                   {{"prefix", "user-42/"}, {"list-type", "2"}, {"continuation-token", "a+b=/c d"}}, {}, ""),
       "s3", "us-east-1", withToken, ""},
      {"PUT of an unsigned body to a virtual host",
       MakeRequest("PUT", "velquor.user.data.s3.us-east-1.amazonaws.com", "/user-42/My%20File%2B1.bin",
                   {{"partNumber", "3"}, {"uploadId", "abc=="}}, {{"content-type", "application/octet-stream"}},
                   ""),
       "s3", "us-east-1", withoutToken, AwsSigner::kUnsignedPayload},
      {"POST of a bare-named query with a body",
       MakeRequest("POST", "s3.us-east-1.amazonaws.com", "/velquor.user.data/k", {{"uploads", ""}},
                   {{"content-type", "application/xml"}}, "<x/>"),
       "s3", "us-east-1", withToken, ""},
      {"POST form",
       MakeRequest("POST", "ec2.us-east-2.amazonaws.com", "/", {},
                   {{"content-type", "application/x-www-form-urlencoded; charset=utf-8"}},
                   "Action=DescribeInstances&Version=2016-11-15&Filter.1.Name=tag%3AUserID"),
       "ec2", "us-east-2", withToken, ""},
      {"POST JSON",
       MakeRequest("POST", "ssm.us-east-2.amazonaws.com", "/", {},
                   {{"content-type", "application/x-amz-json-1.1"}, {"x-amz-target", "AmazonSSM.SendCommand"}},
                   "{\"InstanceIds\":[\"i-1\"]}"),
       "ssm", "us-east-2", withoutToken, ""},
  };
}

// What botocore makes of each case, one Authorization header a line.
std::vector<std::string> BotocoreAuthorizations(const std::vector<SignCase>& cases) {
  Json::Value list(Json::arrayValue);
  for (const SignCase& c : cases) {
    Json::Value item;
    AwsRequest unsigned_ = c.request;
    item["method"] = unsigned_.method;
    item["url"] = unsigned_.Url();
    for (const auto& [name, value] : unsigned_.headers) item["headers"][name] = value;
    // Without this a case with no headers would have no "headers" member at all, as the loop above
    // creates it on its first assignment. The GET case is such a one.
    if (unsigned_.headers.empty()) item["headers"] = Json::objectValue;
    item["body"] = unsigned_.body;
    item["service"] = c.service;
    item["region"] = c.region;
    item["keyId"] = c.keys.keyId;
    item["secret"] = c.keys.secretKey;
    item["token"] = c.keys.sessionToken;
    item["amzDate"] = AwsSigner::AmzDate(kSignedAt);
    item["payloadHash"] = c.payloadHash;
    list.append(item);
  }
  testing_support::TempFolder folder;
  const auto input = folder.WriteFile("cases.json", Json::writeString(Json::StreamWriterBuilder(), list));
  // The cases come in through a redirected file because a pipe opened for reading carries only the
  // script's output. The macro must be a string literal, since it is joined to its neighbours at
  // compile time.
  const std::string command = "/usr/bin/python3 " VELQUOR_TESTS_SOURCE_DIR "/aws/sigv4_reference.py < " +
                              input.string();
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  std::array<char, 1024> line{};
  // A line longer than the buffer would arrive as two entries and make the count differ from the
  // number of cases.
  while (fgets(line.data(), line.size(), pipe) != nullptr) {
    std::string text(line.data());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    lines.push_back(text);
  }
  pclose(pipe);
  return lines;
}

TEST(AwsSignerTest, AuthorizationEqualsBotocoresForEachKindOfRequest) {
  const std::vector<SignCase> cases = Cases();
  const std::vector<std::string> expected = BotocoreAuthorizations(cases);
  // Fatal, because the loop indexes the expected headers by case. A pipe that did not open or a
  // script that stopped early also ends here, with too few lines.
  ASSERT_EQ(expected.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    // A copy, since signing writes its headers into the request.
    AwsRequest request = cases[i].request;
    AwsSigner(cases[i].keys, cases[i].region, cases[i].service).Sign(request, kSignedAt, cases[i].payloadHash);
    EXPECT_EQ(request.headers["authorization"], expected[i]) << cases[i].what;
    // The token header may appear only with a token: once for the three cases signed withToken,
    // not at all for the two signed withoutToken.
    EXPECT_EQ(request.headers.count("x-amz-security-token"), cases[i].keys.sessionToken.empty() ? 0u : 1u)
        << cases[i].what;
  }
}

// The second signing starts from a request that already carries the headers of the first. With the
// same time and keys the result stays equal only if those are replaced and do not enter the new
// signature.
TEST(AwsSignerTest, SigningTwiceReplacesTheSignature) {
  AwsRequest request = Cases()[0].request;
  const AwsSigner signer(Cases()[0].keys, "us-east-1", "s3");
  signer.Sign(request, kSignedAt);
  const std::string first = request.headers["authorization"];
  signer.Sign(request, kSignedAt);
  EXPECT_EQ(request.headers["authorization"], first);
}

TEST(AwsCredentialSourceTest, UserIdIsWhatFollowsTheLastColon) {
  // With several colons the last one counts, so "a:b:c" gives "c". A colon at the end gives an
  // empty id, and a role without a colon is returned whole.
  const std::pair<const char*, const char*> cases[] = {
      {"arn:aws:iam::1:user-42", "user-42"}, {"abc:", ""}, {"plain", "plain"}, {"", ""}, {"a:b:c", "c"}};
  for (const auto& [role, user] : cases) EXPECT_EQ(AwsCredentialSource::UserIdOfRole(role), user) << role;
}

}  // namespace
