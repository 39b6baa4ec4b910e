#pragma once
// S3Client: the S3 REST operations the storage handler uses, addressed to
// one bucket: virtual-host addressing ("bucket.host/key"), or path style
// ("host/bucket/key") when the endpoint is on this machine, where no name
// resolves to a bucket. It builds the requests and reads the replies; the
// sending is the caller's (AwsSession for small requests, S3Connection for
// transfers). Immutable; any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "aws/awsclient.h"

class S3Client {
 public:
  S3Client(std::shared_ptr<const AwsClient> client, std::string bucket);

  // Whether `key` names one object wherever it is sent: no "/"-separated
  // part of it is "." or "..", which the transport would collapse into a
  // path outside the user's prefix after the signature was made over the
  // key as it stands. Callers refuse other keys before a request is built.
  static bool IsPlainKey(const std::string& key);
  // A request for the object `key` (unencoded).
  AwsRequest ObjectRequest(const std::string& method, const std::string& key) const;
  // ListObjectsV2 of the keys under `prefix`, from `continuation` on.
  AwsRequest ListRequest(const std::string& prefix, const std::string& continuation) const;

  struct ListPage {
    std::vector<std::pair<std::string, uint64_t>> objects;  // key and size, in reply order
    bool truncated = false;                                  // more pages follow
    std::string nextContinuation;                            // the next page's token, as given
  };
  // False when the reply is no listing.
  static bool ReadListPage(const std::string& xml, ListPage& page);
  // The UploadId of a CreateMultipartUpload reply; empty when there is none.
  static std::string ReadUploadId(const std::string& xml);
  // The CompleteMultipartUpload body for the parts' ETags, part 1 first.
  static std::string CompletionBody(const std::vector<std::string>& etags);

  const AwsClient& Client() const { return *m_client; }

 private:
  std::shared_ptr<const AwsClient> m_client;
  std::string m_bucket;
};
