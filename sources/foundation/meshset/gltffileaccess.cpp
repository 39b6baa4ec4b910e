/*
 * Vets the file references in a model's JSON, then acts as the parser's file system for the
 * references it accepted. Admit fills m_admitted, keyed by the path the parser will ask for, and
 * the callbacks look that path up to find the real file. Admit must therefore run before the
 * parse, and the key must match the parser's own string exactly, which is why its decoding and
 * joining are reproduced here. A path without an entry is reported as absent and cannot be read.
 */
#include "foundation/meshset/gltffileaccess.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include <boost/filesystem/operations.hpp>
#include <json/json.h>

#include "foundation/meshset/gltfmembertypes.h"
#include "misc/memorybudget.h"

namespace {

constexpr uint32_t kGlbMagic = 0x46546C67;      // "glTF"
constexpr uint32_t kGlbJsonChunk = 0x4E4F534A;  // "JSON"
// Three 4-byte words open a .glb, and a chunk header is two more, the length and then the type, so
// the JSON text starts at byte 20.
constexpr size_t kGlbHeaderBytes = 12;
constexpr size_t kGlbChunkHeaderBytes = 8;
// Deeper than any model's JSON (a few levels of objects and arrays): a
// file nesting further is refused before the parser, whose recursion it
// would exhaust.
constexpr int kGltfJsonDepth = 64;

// The caller makes sure that at + 4 bytes exist.
uint32_t GlbWord(const std::vector<uint8_t>& file, size_t at) {
  uint32_t word = 0;
  std::memcpy(&word, file.data() + at, 4);  // little-endian host
  return word;
}

// The -1 lets DecodeUriPath refuse a bad digit, while ParserDecoding turns it into 0.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A URI reference's path as the file name it stands for: %XX escapes
// decoded, every other character as written. False for a malformed escape.
bool DecodeUriPath(const std::string& uri, std::string& path) {
  path.clear();
  for (size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] != '%') {
      path += uri[i];
      continue;
    }
    // An escape cut off by the end of the text gives high = -1, which makes low -1 too, so one
    // test covers every malformed case. "%2F" gives 2 x 16 + 15 = 47, a slash; "a%2" is refused.
    const int high = i + 2 < uri.size() ? HexDigit(uri[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(uri[i + 2]) : -1;
    if (low < 0) return false;
    path += char(high * 16 + low);
    i += 2;
  }
  return true;
}

// The name the parser makes of a uri before it looks for the file ("+"
// read as a blank, "%" and the next two characters as one byte).
std::string ParserDecoding(const std::string& uri) {
  // Differs from DecodeUriPath on purpose: "a%20b+c" becomes "a b c" here but "a b+c" there. The
  // result serves only as a lookup key, never as the file to open.
  std::string name;
  for (size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '+') {
      name += ' ';
    } else if (uri[i] == '%' && uri.size() > i + 2) {
      const int high = std::max(HexDigit(uri[i + 1]), 0);
      const int low = std::max(HexDigit(uri[i + 2]), 0);
      name += char((high << 4) | low);
      i += 2;
    } else {
      name += uri[i];
    }
  }
  return name;
}

// The path the parser builds from its base folder and a name.
std::string ParserJoin(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  return base.back() == '/' ? base + name : base + "/" + name;
}

// Whether the uri begins with a scheme ("http:", "file:"): an absolute URI,
// not a file of the model.
bool HasUriScheme(const std::string& uri) {
  // "C:/x.bin" counts as having a scheme, so a path with a drive letter is refused as well. In
  // "textures/a:b.png" the slash before the colon rules a scheme out.
  const size_t colon = uri.find(':');
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(uri[0]))) return false;
  for (size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(uri[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

bool ParseGltfJson(const std::string& json, Json::Value& root, std::string& error) {
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = kGltfJsonDepth;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string reason;
  try {
    // A root that is not an object fails too, because the member lookups that follow need one. In
    // that case the parser may give no reason, and the message falls back to "not an object".
    if (reader->parse(json.data(), json.data() + json.size(), &root, &reason) && root.isObject()) return true;
  } catch (const Json::Exception& deep) {  // the stack limit is thrown, not returned
    reason = deep.what();
  }
  error = "the model's JSON does not parse: " + (reason.empty() ? std::string("not an object") : reason);
  return false;
}

}  // namespace

GltfFileAccess::GltfFileAccess(const std::string& modelPath) : m_folder(modelPath) {}

std::string GltfFileAccess::JsonText(const std::vector<uint8_t>& file) {
  if (file.size() < 4 || GlbWord(file, 0) != kGlbMagic) return std::string(file.begin(), file.end());
  const size_t start = kGlbHeaderBytes + kGlbChunkHeaderBytes;
  if (file.size() < start || GlbWord(file, kGlbHeaderBytes + 4) != kGlbJsonChunk) return {};
  const size_t length = GlbWord(file, kGlbHeaderBytes);
  // Compares by subtraction, which cannot wrap because the size was found to be at least `start`
  // just above. The empty text returned on failure is then refused by Admit as JSON that does not
  // parse.
  if (length > file.size() - start) return {};
  return std::string(file.begin() + std::ptrdiff_t(start), file.begin() + std::ptrdiff_t(start + length));
}

bool GltfFileAccess::Admit(const std::string& json, std::string& error) {
  Json::Value root;
  if (!ParseGltfJson(json, root, error) || !CheckGltfMemberTypes(root, error)) return false;
  for (const char* list : {"buffers", "images"}) {
    const Json::Value& items = root[list];
    // This shape test and the ones below are still needed after CheckGltfMemberTypes, which
    // returns true without looking at the lists when the model is not version 2.
    if (!items.isArray()) continue;
    for (Json::ArrayIndex i = 0; i < items.size(); ++i) {
      const Json::Value& uri = items[i].isObject() ? items[i]["uri"] : Json::Value();
      // Drops the plural's last letter, so the first entry of "buffers" is named "buffer 0" in
      // messages.
      const std::string what = std::string(list).substr(0, std::strlen(list) - 1) + " " + std::to_string(i);
      if (uri.isString() && !AdmitUri(what, uri.asString(), error)) return false;
    }
  }
  return true;
}

bool GltfFileAccess::AdmitUri(const std::string& what, const std::string& uri, std::string& error) {
  // Must come before the scheme test, which would refuse "data:" as an absolute URI.
  if (uri.rfind("data:", 0) == 0) return true;
  if (HasUriScheme(uri)) {
    error = what + " names " + uri + ", not a file of the model's folder; it is not read";
    return false;
  }
  std::string path;
  if (!DecodeUriPath(uri, path)) {
    error = what + " names " + uri + ", which holds a malformed %-escape";
    return false;
  }
  boost::filesystem::path file;
  // The folder check gets the decoded name, so separators or dots written as escapes are seen as
  // what they stand for.
  if (!m_folder.Resolve(path, file, error)) {
    error = what + ": " + error;
    return false;
  }
  const std::string parserPath = ParserJoin(BaseFolder(), ParserDecoding(uri));
  // Two uris may share a key if they mean the same file. "a+b.bin" and "a%20b.bin" both give the
  // parser "a b.bin" but name different files, so the second is refused; otherwise one would be
  // read in place of the other.
  const auto [at, added] = m_admitted.emplace(parserPath, file);
  if (!added && at->second != file) {
    error = what + " names " + uri + ", which the parser cannot tell from another uri of the model";
    return false;
  }
  return true;
}

boost::filesystem::path GltfFileAccess::Admitted(const std::string& parserPath) const {
  const auto found = m_admitted.find(parserPath);
  return found == m_admitted.end() ? boost::filesystem::path() : found->second;
}

// The parser takes plain function pointers, so the static functions get this object back through
// user_data. The object must stay at the same address until the parse ends.
tinygltf::FsCallbacks GltfFileAccess::Callbacks() {
  tinygltf::FsCallbacks callbacks{};
  callbacks.FileExists = &GltfFileAccess::Exists;
  callbacks.ExpandFilePath = &GltfFileAccess::Expand;
  callbacks.ReadWholeFile = &GltfFileAccess::ReadWhole;
  callbacks.WriteWholeFile = &GltfFileAccess::WriteWhole;
  callbacks.user_data = this;
  return callbacks;
}

bool GltfFileAccess::Exists(const std::string& path, void* self) {
  const boost::filesystem::path file = static_cast<const GltfFileAccess*>(self)->Admitted(path);
  // With an error code the test answers false on a file system error instead of throwing through
  // the parser.
  boost::system::error_code failed;
  return !file.empty() && boost::filesystem::is_regular_file(file, failed);
}

// Returns the path untouched, since any change would make the lookup in m_admitted miss.
std::string GltfFileAccess::Expand(const std::string& path, void*) { return path; }

bool GltfFileAccess::ReadWhole(std::vector<unsigned char>* out, std::string* error, const std::string& path,
                               void* self) {
  const boost::filesystem::path file = static_cast<const GltfFileAccess*>(self)->Admitted(path);
  // Opened at its end so that tellg gives the size, which is held to the budget before anything is
  // allocated.
  std::ifstream in(file.string(), std::ios::binary | std::ios::ate);
  if (file.empty() || !in) {
    *error = "cannot be opened";
    return false;
  }
  const std::streamoff size = in.tellg();
  if (size < 0 || uint64_t(size) > MemoryBudget::Bytes()) {
    *error = "larger than the memory a file may take";
    return false;
  }
  out->resize(size_t(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(out->data()), size);
  // Reading fewer bytes than were measured sets the stream's fail state, so a partly filled buffer
  // is reported as a failure. An empty file reads as zero bytes and succeeds.
  if (!in) *error = "cannot be read whole";
  return bool(in);
}

bool GltfFileAccess::WriteWhole(std::string* error, const std::string&, const std::vector<unsigned char>&, void*) {
  *error = "a model being read writes no file";
  return false;
}
