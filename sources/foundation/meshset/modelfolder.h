#pragma once
// ModelFolder: the folder of a model file (OBJ, glTF) and the files the
// model's references (a material library, a buffer, an image) may name:
// those in that folder or below it. A reference that is an absolute path,
// that climbs out with "..", or that leads out through a symbolic link names
// no file here, so a model from elsewhere cannot make the import read, say,
// ../../etc/passwd. References are relative paths, already decoded.
//
// Threads: any; a value built once per read.
#include <string>

#include <boost/filesystem/path.hpp>

class ModelFolder {
 public:
  // The folder of `modelPath`; the working folder for a bare file name.
  explicit ModelFolder(const std::string& modelPath);

  // The file `reference` names, with its symbolic links followed; false
  // with the reason (naming the reference) when it lies outside the folder.
  bool Resolve(const std::string& reference, boost::filesystem::path& file, std::string& error) const;

  // The folder itself, symbolic links followed; empty when it cannot be
  // found (then nothing resolves).
  const boost::filesystem::path& Path() const { return m_folder; }

 private:
  boost::filesystem::path m_folder;
};
