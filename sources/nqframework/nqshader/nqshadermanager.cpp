#include "nqframework/nqshader/nqshadermanager.h"

#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace NQ {

ShaderManager& ShaderManager::GetInstance() {
  static ShaderManager manager;
  return manager;
}

std::string ShaderManager::MakeKey(const std::string& defines, const std::string& fragment,
                                   const std::string& vertex, const std::string& geometry) {
  return "FS:" + fragment + ";VS:" + vertex + ";GS:" + geometry + ";D:" + defines;
}

std::string ShaderManager::MakeComputeKey(const std::string& defines, const std::string& compute) {
  return "CS:" + compute + ";D:" + defines;
}

FileHandle ShaderManager::OpenStage(const std::string& name) const {
  return FileSystem::OpenFile(FileSystem::path(m_root) / name, IFile::FILE_READ, Location::Resources);
}

Shader* ShaderManager::GetShader(const std::string& fragment, const std::string& vertex,
                                 const std::string& geometry) {
  return GetShader(std::string(), fragment, vertex, geometry);
}

Shader* ShaderManager::GetShader(const std::string& defines, const std::string& fragment,
                                 const std::string& vertex, const std::string& geometry) {
  const std::string key = MakeKey(defines, fragment, vertex, geometry);
  auto& entry = m_cache[key];
  if (entry) return entry.get();
  entry = std::make_unique<Shader>();
  FileHandle vertexFile = OpenStage(vertex);
  FileHandle fragmentFile = OpenStage(fragment);
  FileHandle geometryFile = geometry.empty() ? FileHandle() : OpenStage(geometry);
  entry->Compile(defines, key, vertexFile, fragmentFile, geometryFile);
  return entry.get();
}

Shader* ShaderManager::GetComputeShader(const std::string& compute) {
  return GetComputeShader(std::string(), compute);
}

Shader* ShaderManager::GetComputeShader(const std::string& defines, const std::string& compute) {
  const std::string key = MakeComputeKey(defines, compute);
  auto& entry = m_cache[key];
  if (entry) return entry.get();
  entry = std::make_unique<Shader>();
  entry->CompileCompute(defines, key, OpenStage(compute));
  return entry.get();
}

}  // namespace NQ
