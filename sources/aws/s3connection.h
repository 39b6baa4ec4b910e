#pragma once
// S3Connection: one libcurl handle of the transfer pool, set up by the
// engine's connection policy (https only, http only to loopback, TLS
// verified), that performs signed S3 requests with a body taken from
// memory and a reply written to memory or into a file. Besides the idle
// limit, an exchange keeps the settings' pace (TransferDeadline): one that
// drips ends failed ("NetworkError"). Its trace is never switched on: the
// requests carry credentials.
//
// Threads: one transfer at a time, on the pool thread that owns it; the
// cancel flag and the progress callback are read and called on it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

#include "aws/awsoutcome.h"
#include "aws/awsrequest.h"
#include "online/connectionsettings.h"

namespace NQ {
class StorageFile;
}

class S3Connection {
 public:
  explicit S3Connection(const WebUtils::ConnectionSettings& settings = WebUtils::ConnectionSettings());
  ~S3Connection();
  S3Connection(const S3Connection&) = delete;
  S3Connection& operator=(const S3Connection&) = delete;

  struct Exchange {
    // The body of a PUT, or of a POST when the request has none of its own.
    std::string_view upload;
    // Where a successful reply's body goes; null: into the outcome. A
    // reply that does not declare its length, or whose bytes are not as
    // many as it declared, fails ("NetworkError"): it may have been cut.
    NQ::StorageFile* download = nullptr;
    // Set from any thread: the transfer stops at the transport's next call.
    const std::atomic<bool>* cancel = nullptr;
    // Bytes sent (uploads) or received (downloads) so far, and of how
    // many (0 while unknown).
    std::function<void(uint64_t, uint64_t)> progress;
  };

  // Performs the signed `request`. A cancelled exchange ends with the
  // error code "Cancelled". The error message holds none of the
  // credentials the request carried, even when the service quoted them.
  AwsOutcome Perform(const AwsRequest& request, const Exchange& exchange);

  struct State;

 private:
  void* m_curl = nullptr;
  const WebUtils::ConnectionSettings m_settings;
};
