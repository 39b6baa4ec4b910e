#pragma once
// What the vendor-library stand-ins share: the fixture format of the tests,
// a JSON description beside raw planes. The path the engine opens is the
// JSON file; "planes" names the raw file in the same folder.
#include <json/reader.h>
#include <json/value.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace standin {

// Null (Json::nullValue) when the file cannot be read or parsed.
inline Json::Value ReadJson(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (text.empty() || !reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
    return Json::Value();
  }
  return value;
}

// The bytes of the raw file `name` beside `jsonPath`; "" when there is none.
inline std::string ReadPlanes(const std::string& jsonPath, const std::string& name) {
  if (name.empty()) return "";
  const size_t slash = jsonPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : jsonPath.substr(0, slash + 1);
  std::ifstream file(folder + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace standin
