#pragma once
// The base of the suites that run against one AwsPeer.
#include <gtest/gtest.h>

#include "aws/awspeer.h"
#include "online/webservice.h"

namespace testing_support {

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
    WebUtils::Service::GetInstance().Init(2, WebUtils::ConnectionSettings());
    s_peer->Control("reset");
  }
  void TearDown() override { WebUtils::Service::GetInstance().Free(); }

  static inline AwsPeer* s_peer = nullptr;
};

}  // namespace testing_support
