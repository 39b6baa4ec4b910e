#pragma once
// NQ::SceneCache: scene files read and uploaded once for the life of their
// material factory (one GL context). The first request for a file loads it
// with the factory and uploads its meshes; every request answers a fresh
// copy of that tree sharing its meshes and materials, so each caller poses,
// hides and shows its own nodes. A file that cannot be loaded is remembered
// too (the loader logs why) and answers null from then on.
//
// Ownership: the factory owns its cache, so the cached trees (and the GL
// objects they hold) go with the factory and its context; the copies handed
// out keep what they share alive on their own.
// Thread: render thread only, with the GL context current.
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace NQ {

class IMaterialFactory;
class SceneNode;

class SceneCache {
 public:
  explicit SceneCache(IMaterialFactory* factory);
  ~SceneCache();
  SceneCache(const SceneCache&) = delete;
  SceneCache& operator=(const SceneCache&) = delete;

  // A copy of the tree of the resource file `path` loaded with `loadFlag`,
  // or null when the file cannot be loaded.
  std::unique_ptr<SceneNode> Instance(const std::string& path, bool loadFlag);

  // A new root copying `tree`: names, local transforms, visibility, load
  // flags and proxies (which share the meshes and materials).
  static std::unique_ptr<SceneNode> Copy(const SceneNode& tree);

 private:
  // The uploaded tree of a file, loading it on the first request.
  const SceneNode* Original(const std::string& path, bool loadFlag);

  IMaterialFactory* m_factory;
  std::map<std::pair<std::string, bool>, std::unique_ptr<SceneNode>> m_trees;
};

}  // namespace NQ
