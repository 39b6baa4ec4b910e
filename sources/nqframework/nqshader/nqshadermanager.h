#pragma once
// NQ::ShaderManager: the process-wide cache of compiled programs, keyed by
// the file names of their stages and the define list. The first request
// for a key reads the stage files below the shader root from the engine
// file system (the data archive first, then the search paths), compiles
// and links them; every later request in the same GL context returns the
// same object and reads nothing. A program that failed to build is cached
// like a good one. The first request in a later context (see
// GLContextGeneration) reads the files again and rebuilds the same object
// in place: the resources may have changed with the engine run, and
// holders of the pointer keep a program of the context they draw in.
//
// Keys: "FS:<fragment>;VS:<vertex>;GS:<geometry>;D:<defines>" and
// "CS:<compute>;D:<defines>", with the names as passed (before the root is
// joined), compared byte for byte.
//
// Ownership: the manager owns every shader; returned pointers are never
// null and stay valid until process exit.
//
// Thread: GetInstance from any thread; everything else on the render
// thread with the GL context current.
#include <map>
#include <memory>
#include <string>

#include "nqframework/nqshader/nqshader.h"

namespace NQ {

class ShaderManager {
 public:
  static ShaderManager& GetInstance();

  // The folder the stage names are relative to; the application sets
  // "shaders/".
  void SetRootPath(const std::string& root) { m_root = root; }
  const std::string& GetRootPath() const { return m_root; }

  // `geometry` may be empty: a program without a geometry stage.
  Shader* GetShader(const std::string& fragment, const std::string& vertex, const std::string& geometry);
  Shader* GetShader(const std::string& defines, const std::string& fragment, const std::string& vertex,
                    const std::string& geometry);
  Shader* GetComputeShader(const std::string& compute);
  Shader* GetComputeShader(const std::string& defines, const std::string& compute);

  static std::string MakeKey(const std::string& defines, const std::string& fragment, const std::string& vertex,
                             const std::string& geometry);
  static std::string MakeComputeKey(const std::string& defines, const std::string& compute);

 private:
  ShaderManager() = default;
  FileHandle OpenStage(const std::string& name) const;
  // The cache's shader for `key`, made empty when missing; `build` is set
  // when it has no program of the current context yet.
  Shader& Entry(const std::string& key, bool* build);

  std::string m_root;
  std::map<std::string, std::unique_ptr<Shader>> m_cache;
};

}  // namespace NQ
