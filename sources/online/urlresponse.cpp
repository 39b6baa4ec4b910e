/*
 * Gives callers several views of one reply: raw bytes from the payload file, text, parsed JSON,
 * headers, and a verdict in words. GetJson builds on GetHeader for the declared type and on
 * GetString for the body, so headers and payload must be complete before it is called. Nothing
 * here locks; the order of writing and reading is left to the users of the object.
 */
#include "online/urlresponse.h"

#include <json/reader.h>
#include <json/value.h>

#include <memory>

#include "nqframework/nqbase/nqlog.h"
#include "online/logredaction.h"

namespace WebUtils {

namespace {
// rfind with start 0 can match only at the very beginning. Parameters after the type do no harm:
// "application/json; charset=utf-8" passes.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
}  // namespace

UrlResponse::UrlResponse(const NQ::FileHandle& payload) : m_payload(payload) {}

Json::Value UrlResponse::GetJson() const {
  const char* type = nullptr;
  // Header names are stored as received and compared case-sensitively, hence the separate
  // spellings; under any other spelling the body is not parsed.
  for (const char* name : {"Content-type", "Content-Type", "content-type"}) {
    type = GetHeader(name);
    if (type != nullptr) break;
  }
  if (type == nullptr) return Json::Value();
  const std::string value(type);
  if (!StartsWith(value, "application/json") && !StartsWith(value, "application/vnd.api+json"))
    return Json::Value();
  std::string body;
  GetString(body);
  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value parsed;
  std::string errors;
  try {
    reader->parse(body.data(), body.data() + body.size(), &parsed, &errors);
  } catch (const Json::Exception& error) {
    LOG_WARNING("A JSON reply could not be read: %s", error.what());
    return Json::Value();
  }
  return parsed;
}

std::string UrlResponse::Scrub(std::string_view text) const { return ScrubSecrets(text, m_sentSecrets); }

void UrlResponse::GetData(const char** data, size_t* size) const {
  *data = m_payload.GetPointerConst();
  *size = *data == nullptr ? 0 : m_payload.GetSize();
}

void UrlResponse::GetString(std::string& out) const {
  const char* data = nullptr;
  size_t size = 0;
  GetData(&data, &size);
  // A missing buffer comes with size 0, so this assigns an empty string and never passes null to
  // assign. The explicit size keeps zero bytes inside the body.
  out.assign(data == nullptr ? "" : data, size);
}

// The pointer refers to the string inside the map: it is valid until that header is set again, the
// headers are cleared or the response is destroyed.
const char* UrlResponse::GetHeader(const char* name) const {
  const auto it = m_headers.find(name);
  return it == m_headers.end() ? nullptr : it->second.c_str();
}

void UrlResponse::SetHeader(const std::string& name, const std::string& value) {
  m_headers[name] = value;
}

void UrlResponse::ClearHeaders() { m_headers.clear(); }

// The state is tested before the status, so a request still queued or running also counts as
// failed here. Once completed, 204 gives "" and 404 gives "the server answered 404".
std::string UrlResponse::WhyNoReply() const {
  if (!IsSucceeded()) return m_failure.empty() ? "the request failed" : m_failure;
  if (m_statusCode < 200 || m_statusCode > 299) return "the server answered " + std::to_string(m_statusCode);
  return "";
}

}  // namespace WebUtils
