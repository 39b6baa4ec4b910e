// The cloud machine handlers against the signature-checking peer, which
// speaks the EC2 Query XML and the SSM JSON protocols as Debian's aws
// command line reads them.
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <sstream>
#include <string>

#include "aws/awsoutcome.h"
#include "aws/awspeertest.h"
#include "aws/ec2handler.h"
#include "aws/fakecredentialsource.h"
#include "aws/ssmhandler.h"
#include "configsettings/configmanager.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"

namespace {

// Drives the EC2 and SSM handlers against a peer that records what it receives, then checks both
// the handlers' answers and the recorded requests. The fixture points both services' endpoints at
// the same peer and supplies a fake account. A handler sends nothing until SetCredentials has been
// called, so the tests call it first, except where its absence is the point. Peer controls such as
// "expire" change how later requests are answered, and "reset" empties the record so that counts
// start from zero. The last test needs no peer and feeds error replies straight to AwsOutcome.
Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  std::istringstream stream(text);
  Json::CharReaderBuilder builder;
  std::string errors;
  Json::parseFromStream(builder, stream, &value, &errors);
  return value;
}

class InstanceHandlersTest : public testing_support::AwsPeerTest<false> {
 protected:
  void SetUp() override {
    // The base goes first: it checks that the peer runs, starts the request service that the
    // controls need, and empties the record.
    AwsPeerTest::SetUp();
    ConfigManager::SetStringVariableForSession("awsEc2Endpoint", s_peer->Base());
    ConfigManager::SetStringVariableForSession("awsSsmEndpoint", s_peer->Base());
  }

  testing_support::FreshSettings m_settings;
  // The part after the last colon, "user-42", is the user id that the instance filter must carry.
  testing_support::FakeCredentialSource m_user{"arn:aws:iam::1:user-42"};
};

TEST_F(InstanceHandlersTest, ListsTheUsersInstancesOfEveryReservationAndPageInOrder) {
  EC2Handler handler(&m_user);
  handler.SetCredentials();
  const InstanceDetailsList instances = handler.DescribeInstances();
  ASSERT_EQ(instances.size(), 3u);
  const std::pair<const char*, const char*> expected[] = {
      {"i-aaa", "running"}, {"i-bbb", "stopped"}, {"i-ccc", "pending"}};
  for (size_t i = 0; i < instances.size(); ++i) {
    EXPECT_EQ(instances[i].instanceID, expected[i].first);
    EXPECT_EQ(instances[i].instanceState, expected[i].second);
  }
  const Json::Value requests = s_peer->Requests();
  // One request for each page. The three instances lie in two reservations: i-aaa and i-bbb in the
  // first, i-ccc in the second.
  ASSERT_EQ(requests.size(), 2u);
  // The body is form-encoded, so the colon of the tag:UserID filter arrives as %3A.
  EXPECT_NE(requests[0]["body"].asString().find("Filter.1.Name=tag%3AUserID&Filter.1.Value.1=user-42"),
            std::string::npos);

  // A user who owns no instances gets an empty list, which shows that the filter follows the
  // account of the handler.
  testing_support::FakeCredentialSource stranger("arn:aws:iam::1:nobody");
  EC2Handler other(&stranger);
  other.SetCredentials();
  EXPECT_TRUE(other.DescribeInstances().empty());
}

TEST_F(InstanceHandlersTest, StartAndStopAnswerWhetherEc2AcceptedTheRequest) {
  EC2Handler handler(&m_user);
  handler.SetCredentials();
  EXPECT_TRUE(handler.StartInstance("i-bbb"));
  EXPECT_TRUE(handler.StopInstance("i-aaa"));
  // Capturing starts after the accepted calls, so the lines checked below come from the refused
  // ones.
  testing_support::LogCapture log;
  EXPECT_FALSE(handler.StartInstance("i-nope"));
  EXPECT_TRUE(log.Contains("EC2 error starting instance i-nope: The instance ID 'i-nope' does not exist"));
  EXPECT_FALSE(handler.StopInstance("i-nope"));
  EXPECT_TRUE(log.Contains("i-nope"));
}

TEST_F(InstanceHandlersTest, PowerShellCommandsCarryTheScriptAsOneElement) {
  SSMHandler handler(&m_user);
  handler.SetCredentials();
  struct Case {
    const char* command;
    const char* directory;
  } cases[] = {{"Get-Process", ""}, {"cd C:\\\nGet-ChildItem\r\nexit 0", "C:\\Users\\Ada"}};
  // The record is emptied for each case, so the single request checked is the one this case sent.
  for (const Case& c : cases) {
    s_peer->Control("reset");
    ASSERT_TRUE(handler.SendPowerShellCommand("i-aaa", c.command, c.directory)) << c.command;
    const Json::Value requests = s_peer->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["target"].asString(), "AmazonSSM.SendCommand");
    const Json::Value sent = ParseJson(requests[0]["body"].asString());
    EXPECT_EQ(sent["DocumentName"].asString(), "AWS-RunPowerShellScript");
    EXPECT_EQ(sent["InstanceIds"][0].asString(), "i-aaa");
    // The second script has three lines with mixed line ends. It must arrive as one element with
    // its \n and \r\n untouched, not as one element a line.
    ASSERT_EQ(sent["Parameters"]["commands"].size(), 1u);
    EXPECT_EQ(sent["Parameters"]["commands"][0].asString(), c.command);
    // An empty directory leaves the parameter out altogether instead of sending an empty one.
    EXPECT_EQ(sent["Parameters"].isMember("workingDirectory"), *c.directory != '\0');
    if (*c.directory != '\0') {
      EXPECT_EQ(sent["Parameters"]["workingDirectory"][0].asString(), c.directory);
    }
  }
  testing_support::LogCapture log;
  EXPECT_FALSE(handler.SendPowerShellCommand("i-nope", "x", ""));
  EXPECT_TRUE(log.Contains("SSM error running PowerShell command: Instances [[i-nope]] not in a valid state"));
}

TEST_F(InstanceHandlersTest, NothingIsSentWithoutCredentials) {
  EC2Handler ec2(&m_user);
  SSMHandler ssm(&m_user);
  EXPECT_TRUE(ec2.DescribeInstances().empty());
  EXPECT_FALSE(ec2.StartInstance("i-aaa"));
  EXPECT_FALSE(ssm.SendPowerShellCommand("i-aaa", "x", ""));
  // Setting and then clearing shows that ClearCredentials takes the keys away again, which
  // handlers that never had any could not show.
  ec2.SetCredentials();
  ssm.SetCredentials();
  ec2.ClearCredentials();
  ssm.ClearCredentials();
  EXPECT_TRUE(ec2.DescribeInstances().empty());
  EXPECT_FALSE(ec2.StopInstance("i-aaa"));
  EXPECT_FALSE(ssm.SendPowerShellCommand("i-aaa", "x", ""));
  // Covers all six calls, three before any credentials were set and three after they were cleared.
  EXPECT_EQ(s_peer->Requests().size(), 0u);
}

TEST_F(InstanceHandlersTest, AnExpiredTokenRenewsAndRetriesBothServices) {
  EC2Handler ec2(&m_user);
  ec2.SetCredentials();
  // This is the token the fake source hands out before a renewal. The first StartInstance is
  // refused with it, the source renews, and the call is sent again with the renewed keys.
  s_peer->Control("expire?token=session-INSTANCE");
  EXPECT_TRUE(ec2.StartInstance("i-aaa"));
  // Made after the renewal, so it reads the renewed keys from the shared source and needs one
  // request. That gives three requests in all and a single renewal.
  SSMHandler ssm(&m_user);
  ssm.SetCredentials();
  EXPECT_TRUE(ssm.SendPowerShellCommand("i-aaa", "x", ""));
  const Json::Value requests = s_peer->Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0]["keyId"].asString(), "AKIA-INSTANCE");
  EXPECT_EQ(requests[1]["keyId"].asString(), "AKIA-INSTANCE-renewed");
  EXPECT_EQ(requests[2]["keyId"].asString(), "AKIA-INSTANCE-renewed");
  EXPECT_EQ(m_user.Renewals(), 1);

  // This source refuses to renew, so the call must fail after its first request without a second
  // try.
  testing_support::FakeCredentialSource stuck("arn:aws:iam::1:user-42", false);
  SSMHandler refused(&stuck);
  refused.SetCredentials();
  // The record still holds the three requests from above. It is emptied and the token expired
  // anew, so that the count below is of the refused call alone.
  s_peer->Control("reset");
  s_peer->Control("expire?token=session-INSTANCE");
  EXPECT_FALSE(refused.SendPowerShellCommand("i-aaa", "x", ""));
  EXPECT_EQ(s_peer->Requests().size(), 1u);
}

TEST_F(InstanceHandlersTest, TheCommandLineReadsThePeersReplies) {
  // The command line joins the pages itself, so both reservations appear in one result.
  const Json::Value described = ParseJson(s_peer->RunAwsCli(
      "ec2 describe-instances --filters Name=tag:UserID,Values=user-42 --output json"));
  ASSERT_EQ(described["Reservations"].size(), 2u);
  EXPECT_EQ(described["Reservations"][1]["Instances"][0]["InstanceId"].asString(), "i-ccc");
  EXPECT_EQ(described["Reservations"][0]["Instances"][1]["State"]["Name"].asString(), "stopped");
  const Json::Value sent = ParseJson(s_peer->RunAwsCli(
      "ssm send-command --instance-ids i-aaa --document-name AWS-RunPowerShellScript"
      " --parameters commands=Get-Process --output json"));
  EXPECT_EQ(sent["Command"]["CommandId"].asString(), "cmd-1");
}

// A JSON error reply that does not hold to the form (a proxy's page, a
// member of another type, nesting past the parser's limit) still gives the
// status's code and message.
TEST(AwsOutcomeTest, JsonErrorRepliesOfAnyShapeGiveACodeAndAMessage) {
  struct Case {
    std::string body;
    const char* code;
    const char* message;
  };
  // The code is what follows the "#" when there is one, and the text may be under "message" or
  // "Message". Where neither can be read as a string, the status 400 supplies both, as "HTTP400"
  // and a general sentence. The last body is balanced and fails only by its 100000 levels of
  // nesting.
  const Case cases[] = {
      {R"({"__type": "com.amazonaws.ssm#InvalidInstanceId", "message": "no such instance"})", "InvalidInstanceId",
       "no such instance"},
      {R"({"__type": "Throttling", "Message": "slow down"})", "Throttling", "slow down"},
      {R"({"__type": ["x"], "message": {"text": "m"}})", "HTTP400", "the service answered status 400"},
      {"{\"__type\": " + std::string(100000, '[') + std::string(100000, ']') + "}", "HTTP400",
       "the service answered status 400"},
  };
  for (const Case& c : cases) {
    // Cut to 80 characters because the nested body is over 200000 long.
    SCOPED_TRACE(c.body.substr(0, 80));
    const AwsOutcome outcome = AwsOutcome::FromReply(400, c.body, {});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.errorCode, c.code);
    EXPECT_EQ(outcome.errorMessage, c.message);
  }
}

}  // namespace
