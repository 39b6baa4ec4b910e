/*
 * Builds unsigned requests for one bucket and converts between S3's XML and plain values. Listing
 * requests go through ObjectRequest with an empty key, so both kinds share one addressing rule.
 * The readers rely on pugixml giving empty values for absent elements.
 */
#include "aws/s3client.h"

#include <pugixml.hpp>

#include <algorithm>
#include <string_view>

S3Client::S3Client(std::shared_ptr<const AwsClient> client, std::string bucket)
    : m_client(std::move(client)), m_bucket(std::move(bucket)) {}

bool S3Client::IsPlainKey(const std::string& key) {
  // "a/../b" is refused at its second part, while "a..b" passes. A key ending in "/" has an empty
  // last part, which is allowed, as is the empty key.
  for (size_t begin = 0; begin <= key.size();) {
    const size_t end = std::min(key.find('/', begin), key.size());
    const std::string_view part(key.data() + begin, end - begin);
    if (part == "." || part == "..") return false;
    begin = end + 1;
  }
  return true;
}

AwsRequest S3Client::ObjectRequest(const std::string& method, const std::string& key) const {
  const std::string encodedKey = AwsSigner::UriEncode(key, true);
  if (m_client->IsLoopback()) return m_client->NewRequest(method, "/" + m_bucket + "/" + encodedKey);
  AwsRequest request = m_client->NewRequest(method, "/" + encodedKey);
  // Must happen before signing, since the signer copies the host into a signed header.
  request.host = m_bucket + "." + request.host;
  return request;
}

AwsRequest S3Client::ListRequest(const std::string& prefix, const std::string& continuation) const {
  AwsRequest request = ObjectRequest("GET", "");
  request.query = {{"list-type", "2"}, {"prefix", prefix}};
  if (!continuation.empty()) request.query.emplace_back("continuation-token", continuation);
  return request;
}

// Adds to `page.objects` without clearing it, so pass a fresh page unless the lists are to be
// joined.
bool S3Client::ReadListPage(const std::string& xml, ListPage& page) {
  pugi::xml_document document;
  if (!document.load_buffer(xml.data(), xml.size())) return false;
  const pugi::xml_node result = document.child("ListBucketResult");
  if (!result) return false;
  for (pugi::xml_node item : result.children("Contents"))
    page.objects.emplace_back(item.child_value("Key"), item.child("Size").text().as_ullong());
  page.truncated = std::string(result.child_value("IsTruncated")) == "true";
  page.nextContinuation = page.truncated ? result.child_value("NextContinuationToken") : "";
  return true;
}

std::string S3Client::ReadUploadId(const std::string& xml) {
  pugi::xml_document document;
  if (!document.load_buffer(xml.data(), xml.size())) return {};
  return document.child("InitiateMultipartUploadResult").child_value("UploadId");
}

std::string S3Client::CompletionBody(const std::vector<std::string>& etags) {
  pugi::xml_document document;
  pugi::xml_node root = document.append_child("CompleteMultipartUpload");
  root.append_attribute("xmlns") = "http://s3.amazonaws.com/doc/2006-03-01/";
  for (size_t i = 0; i < etags.size(); ++i) {
    pugi::xml_node part = root.append_child("Part");
    // S3 numbers parts from 1, so etags[0] is part 1.
    part.append_child("PartNumber").text() = static_cast<unsigned>(i + 1);
    part.append_child("ETag").text() = etags[i].c_str();
  }
  struct Writer : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
  } writer;
  // Raw format leaves out indentation and line breaks; pugixml still puts an XML declaration
  // first.
  document.save(writer, "", pugi::format_raw);
  return writer.text;
}
