// XML replies of the storage and compute services as their clients read
// them: a bucket listing page, a multipart upload's id and an error reply.
#include <map>
#include <string>

#include "aws/awsoutcome.h"
#include "aws/s3client.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  const std::string xml(reinterpret_cast<const char*>(data), size);
  S3Client::ListPage page;
  S3Client::ReadListPage(xml, page);
  S3Client::ReadUploadId(xml);
  AwsOutcome::FromReply(403, xml, {});
  return 0;
}
