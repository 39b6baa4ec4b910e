// A reply body as the request service hands it to its callers: the first
// input byte picks the content type the reply declares, the rest is the
// body. It is read as the callers read it (GetJson, then the members they
// take) and its text scrubbed of the credential the request carried, as
// before a log line. Whatever arrives, nothing escapes the parse and the
// credential never survives the scrub.
#include <cstdlib>
#include <string>

#include <json/value.h>

#include "foundation/voxels/readers/remote/bossdbclient.h"
#include "fuzzinput.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "online/logredaction.h"
#include "online/urlresponse.h"

namespace {

constexpr const char* kTypes[4] = {"application/json", "application/vnd.api+json",
                                   "application/json; charset=utf-8", "text/plain"};
constexpr const char* kCredential = "tok-7f3a-secret";

void MustBeScrubbed(const std::string& text) {
  if (text.find(kCredential) != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  if (size == 0) return 0;
  NQ::FileHandle payload(new NQ::MemoryFileAppenable());
  if (size > 1) payload.Write(reinterpret_cast<const char*>(data + 1), size - 1);
  WebUtils::UrlResponse response(payload);
  response.SetHeader("Content-Type", kTypes[data[0] & 3]);
  response.SetSentSecrets(WebUtils::SecretsOfHeaders({std::string("Authorization: Token ") + kCredential}));
  const Json::Value reply = response.GetJson();
  double code = 0;
  BossDBNumberMember(reply, "code", code);
  MustBeScrubbed(response.Scrub(BossDBTextMember(reply, "message")));
  std::string body;
  response.GetString(body);
  MustBeScrubbed(response.Scrub(body));
  return 0;
}
