#pragma once
// The loopback AWS stand-in (aws_peer.py under /usr/bin/python3): it checks
// every request's signature with botocore and answers as S3 (through an
// s3rver it starts, when asked), EC2 and SSM do. One per suite; the
// request service must be running for the controls.
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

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
  // s3rver's own address, behind the peer (unsigned requests and those
  // signed for "S3RVER"/"S3RVER"); empty without s3rver.
  std::string S3rverBase() const;
  // The object of the bucket "velquor.user.data" as s3rver holds it; empty
  // when it has none under `key`.
  std::string StoredObject(const std::string& key) const;
  // One of the peer's controls ("reset", "expire?token=T", ...).
  void Control(const std::string& what) const;
  // What the peer received since the last reset, oldest first.
  Json::Value Requests() const;
  // Runs Debian's aws command line against the peer with its own test
  // credentials; the output, or "" when it failed.
  std::string RunAwsCli(const std::string& arguments) const;
  // The same against `endpoint` with the credentials given.
  std::string RunAwsCliAt(const std::string& endpoint, const std::string& keyId, const std::string& secret,
                          const std::string& arguments) const;

 private:
  TempFolder m_folder;
  std::unique_ptr<ScriptServer> m_script;
  int m_port = 0;
  int m_s3rverPort = 0;
};

}  // namespace testing_support
