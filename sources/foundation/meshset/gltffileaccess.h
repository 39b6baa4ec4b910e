#pragma once
// GltfFileAccess: the files a glTF model (.gltf text or .glb) may make the
// parser read, and the parser's file callbacks that read only those. Before
// parsing, Admit goes through the uri of every buffer and image in the
// model's JSON: a data: uri needs no file; any other is percent-decoded as
// a URI reference is (only %XX escapes; "+" stays "+") and must name a file
// of the model's folder (ModelFolder). The parser's callbacks then read
// exactly the admitted files and refuse every other path, among them the
// working folder the parser would otherwise also search.
//
// Threads: the reading thread; one object per read, outliving the parse.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "foundation/meshset/modelfolder.h"

namespace tinygltf {
struct FsCallbacks;
}

class GltfFileAccess {
 public:
  explicit GltfFileAccess(const std::string& modelPath);

  // The model's JSON: the whole file of a .gltf, the JSON chunk of a .glb
  // (whose bytes begin with its magic); empty when a .glb's header or
  // chunk lengths do not fit the file.
  static std::string JsonText(const std::vector<uint8_t>& file);

  // Checks every buffer and image uri of `json`; false with the first
  // refused one (and why) in `error`. JSON that does not parse, nests
  // deeper than a model does, or holds a member the readers take of
  // another type than glTF gives it (CheckGltfMemberTypes), is refused here
  // too.
  bool Admit(const std::string& json, std::string& error);

  // Callbacks for the parser; `this` must outlive the parse.
  tinygltf::FsCallbacks Callbacks();

  // The folder to give the parser as its base.
  std::string BaseFolder() const { return m_folder.Path().string(); }

 private:
  bool AdmitUri(const std::string& what, const std::string& uri, std::string& error);
  // The admitted file for a path the parser built; empty when none.
  boost::filesystem::path Admitted(const std::string& parserPath) const;

  static bool Exists(const std::string& path, void* self);
  static std::string Expand(const std::string& path, void* self);
  static bool ReadWhole(std::vector<unsigned char>* out, std::string* error, const std::string& path, void* self);
  static bool WriteWhole(std::string* error, const std::string& path, const std::vector<unsigned char>& bytes,
                         void* self);

  ModelFolder m_folder;
  // By the name the parser looks for (its own decoding of the uri).
  std::map<std::string, boost::filesystem::path> m_admitted;
};
