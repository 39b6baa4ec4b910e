#pragma once
// FbxTextureFolder: a private scratch folder (mode 0700, a fresh name under
// the temporary folder) for the textures extracted from an FBX file, made
// on the first write and removed with everything in it on destruction. The
// files carry names of our own, never a name taken from the file, so a
// texture named after a settings file cannot replace that file.
//
// Threads: the import's thread.
#include <string>

#include <boost/filesystem/path.hpp>

class FbxTextureFolder {
 public:
  FbxTextureFolder() = default;
  ~FbxTextureFolder();
  FbxTextureFolder(const FbxTextureFolder&) = delete;
  FbxTextureFolder& operator=(const FbxTextureFolder&) = delete;

  // Writes `size` bytes as `fileName` (a plain name) in the folder; the
  // full path, or empty when the folder or file could not be written.
  std::string Write(const std::string& fileName, const char* data, size_t size);

 private:
  bool Make();

  boost::filesystem::path m_folder;
};
