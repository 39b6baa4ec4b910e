#pragma once
// MeshFileReader: what every mesh file reader of the import shares. A reader
// reads one file into the surface mesh it is given and stores it in the
// project (geometry record and database entries), or stores nothing and
// says why: Read returns false and Refusal() holds the cause as one line
// (the import logs it after the file's name).
//
// StoreGeometry is the one way a reader stores: it refuses geometry that
// the stored form cannot hold or that is not a surface (no triangle, an
// index not below the vertex count, a coordinate that is not finite, more
// vertices or indices than the record counts), so no reader stores data it
// invented or read from outside its arrays.
//
// Threads: the import's thread; one read per object.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <glm/vec3.hpp>

class SurfaceMesh;
namespace ProjectIO {
class DBAccessor;
}

class MeshFileReader {
 public:
  MeshFileReader(SurfaceMesh& mesh, ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder);
  virtual ~MeshFileReader() = default;
  MeshFileReader(const MeshFileReader&) = delete;
  MeshFileReader& operator=(const MeshFileReader&) = delete;

  // True when the file's mesh was stored.
  virtual bool Read(const std::string& path) = 0;
  // Why the last Read stored nothing; "" after a stored one.
  const std::string& Refusal() const { return m_refusal; }

 protected:
  // Keeps `cause` as the refusal; returns false, for `return Refuse(...)`.
  bool Refuse(std::string cause);
  // Checks and stores the geometry (colours three bytes, texture
  // coordinates two floats and layers one byte per vertex, each empty when
  // absent); false (refused, nothing stored) when a check fails or the
  // record cannot be written. The mesh's CPU copies are released either way.
  bool StoreGeometry(const std::vector<glm::vec3>& positions, const std::vector<uint32_t>& indices,
                     const std::vector<uint8_t>& colours, const std::vector<float>& uvs,
                     const std::vector<uint8_t>& layers);

  SurfaceMesh& m_mesh;
  ProjectIO::DBAccessor& m_db;
  boost::filesystem::path m_meshFolder;

 private:
  std::string m_refusal;
};
