/*
 * Writes the query pairs as sorted, percent-encoded text, once for the signature and once for the
 * address, both from the same helper.
 */
#include "aws/awsrequest.h"

#include <algorithm>

#include "aws/awssigner.h"

namespace {

std::vector<std::pair<std::string, std::string>> EncodedQuery(const AwsRequest& request) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [name, value] : request.query)
    pairs.emplace_back(AwsSigner::UriEncode(name, false), AwsSigner::UriEncode(value, false));
  // Sorted after encoding, because encoding changes the order: "a:" follows "a1", but "a%3A" comes
  // before it.
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

}  // namespace

std::string AwsRequest::CanonicalQuery() const {
  std::string text;
  for (const auto& [name, value] : EncodedQuery(*this)) {
    if (!text.empty()) text += '&';
    text += name + "=" + value;
  }
  return text;
}

std::string AwsRequest::Url() const {
  std::string url = scheme + "://" + host + path;
  char separator = '?';
  for (const auto& [name, value] : EncodedQuery(*this)) {
    url += separator + name;
    if (!value.empty()) url += "=" + value;
    separator = '&';
  }
  return url;
}
