#pragma once
// The loopback AWS stand-in (aws_peer.py under /usr/bin/python3): it checks
// every request's signature with botocore and answers as S3 (through an
// s3rver it starts, when asked), EC2 and SSM do. One per suite; the
// request service must be running for the controls.
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "support/scriptserver.h"
#include "support/tempfolder.h"

namespace testing_support {

class AwsPeer {
 public:
  explicit AwsPeer(bool withS3rver);
  AwsPeer(const AwsPeer&) = delete;
  AwsPeer& operator=(const AwsPeer&) = delete;

  bool Running() const { return m_port != 0; }
  // "http://127.0.0.1:PORT".
  std::string Base() const;
  // One of the peer's controls ("reset", "expire?token=T", ...).
  void Control(const std::string& what) const;
  // What the peer received since the last reset, oldest first.
  Json::Value Requests() const;
  // Runs Debian's aws command line against the peer with its own test
  // credentials; the output, or "" when it failed.
  std::string RunAwsCli(const std::string& arguments) const;

 private:
  TempFolder m_folder;
  std::unique_ptr<ScriptServer> m_script;
  int m_port = 0;
};

// A suite against one peer (made once per suite), with the request service
// running and the peer's record emptied for each test.
template <bool kWithS3rver>
class AwsPeerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { s_peer = new AwsPeer(kWithS3rver); }
  static void TearDownTestSuite() {
    delete s_peer;
    s_peer = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(s_peer->Running());
    StartService();
    s_peer->Control("reset");
  }
  void TearDown() override { StopService(); }

  static void StartService();
  static void StopService();
  static inline AwsPeer* s_peer = nullptr;
};

}  // namespace testing_support
