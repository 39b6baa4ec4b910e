#pragma once
// AwsRequest: one request to an AWS service as it is signed and sent: the
// method, the address in parts (so that the signature and the wire see the
// same path and query), the headers by lower-case name and a body that is
// part of the signature. A plain value; any thread.
#include <map>
#include <string>
#include <utility>
#include <vector>

struct AwsRequest {
  std::string method = "GET";
  std::string scheme = "https";
  // Host name with the port when it is not the scheme's default.
  std::string host;
  // Already URI-encoded, starting with "/".
  std::string path = "/";
  // Unencoded names and values in the order they were added.
  std::vector<std::pair<std::string, std::string>> query;
  std::map<std::string, std::string> headers;
  std::string body;

  // Each name and value URI-encoded, "name=value" pairs sorted and joined
  // by "&": what the signature covers.
  std::string CanonicalQuery() const;
  // scheme://host/path?query, the query written as CanonicalQuery but with
  // a bare name for an empty value ("?uploads").
  std::string Url() const;
};
