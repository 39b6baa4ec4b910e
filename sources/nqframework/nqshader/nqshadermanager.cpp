/*
 * Turns stage names and defines into cached shaders. A request makes its key, Entry finds or
 * creates the shader and tells whether it needs building, and if so the stage files are opened and
 * compiled. Graphics and compute programs share one map.
 */
#include "nqframework/nqshader/nqshadermanager.h"

#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace NQ {

ShaderManager& ShaderManager::GetInstance() {
  static ShaderManager manager;
  return manager;
}

// The defines come last because they may contain ';' themselves. MakeKey("A=1", "f", "v", "")
// gives "FS:f;VS:v;GS:;D:A=1".
std::string ShaderManager::MakeKey(const std::string& defines, const std::string& fragment,
                                   const std::string& vertex, const std::string& geometry) {
  return "FS:" + fragment + ";VS:" + vertex + ";GS:" + geometry + ";D:" + defines;
}

std::string ShaderManager::MakeComputeKey(const std::string& defines, const std::string& compute) {
  return "CS:" + compute + ";D:" + defines;
}

// The root is not part of the key, so SetRootPath does not affect programs already built in this
// context.
FileHandle ShaderManager::OpenStage(const std::string& name) const {
  return FileSystem::OpenFile(FileSystem::path(m_root) / name, IFile::FILE_READ, Location::Resources);
}

Shader* ShaderManager::GetShader(const std::string& fragment, const std::string& vertex,
                                 const std::string& geometry) {
  return GetShader(std::string(), fragment, vertex, geometry);
}

Shader& ShaderManager::Entry(const std::string& key, bool* build) {
  // A new key gets a null pointer first. The shader lives on the heap and a rebuild reuses it, so
  // its address does not change.
  std::unique_ptr<Shader>& entry = m_cache[key];
  if (!entry) entry = std::make_unique<Shader>();
  *build = !entry->IsBuiltInCurrentContext();
  return *entry;
}

Shader* ShaderManager::GetShader(const std::string& defines, const std::string& fragment,
                                 const std::string& vertex, const std::string& geometry) {
  const std::string key = MakeKey(defines, fragment, vertex, geometry);
  bool build = false;
  Shader& shader = Entry(key, &build);
  if (!build) return &shader;
  FileHandle vertexFile = OpenStage(vertex);
  FileHandle fragmentFile = OpenStage(fragment);
  FileHandle geometryFile = geometry.empty() ? FileHandle() : OpenStage(geometry);
  // Compile takes vertex before fragment, the reverse of this method; both are FileHandle, so the
  // compiler would accept a swap.
  shader.Compile(defines, key, vertexFile, fragmentFile, geometryFile);
  return &shader;
}

Shader* ShaderManager::GetComputeShader(const std::string& compute) {
  return GetComputeShader(std::string(), compute);
}

Shader* ShaderManager::GetComputeShader(const std::string& defines, const std::string& compute) {
  const std::string key = MakeComputeKey(defines, compute);
  bool build = false;
  Shader& shader = Entry(key, &build);
  if (build) shader.CompileCompute(defines, key, OpenStage(compute));
  return &shader;
}

}  // namespace NQ
