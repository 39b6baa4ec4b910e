#pragma once
// The fixture of the mesh file reader tests: a project database and mesh
// folder in a temporary folder, a reader run on a file into them, and what
// was stored (meta, geometry, texture). The models are Debian's
// assimp-testmodels; the fixtures are files other programs wrote.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/filesystem/path.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "foundation/meshset/glbreader.h"
#include "foundation/meshset/materialtextureimages.h"
#include "foundation/meshset/objreader.h"
#include "foundation/meshset/surfacemesh.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/meshrecordstore.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace mesh_reader_testing {

inline const std::string kReaderModels = "/usr/share/assimp/models/";
inline const std::string kReaderFixtures = VELQUOR_TESTS_SOURCE_DIR "/foundation/meshset/fixtures/";

class MeshFileReaderTest : public testing::Test {
 protected:
  MeshFileReaderTest() : db_(ProjectIO::DBAccessor::Create(folder_ / "p.vqg")), meshes_(folder_ / "p_meshes") {}

  // True when stored; the refusal goes to refusal_.
  bool ReadObj(const std::string& name, const std::string& path) { return Read<ObjReader>(name, path); }
  bool ReadGlb(const std::string& name, const std::string& path) { return Read<GlbReader>(name, path); }
  template <class Reader>
  bool Read(const std::string& name, const std::string& path) {
    SurfaceMesh mesh(name);
    Reader reader(mesh, db_, meshes_);
    const bool stored = reader.Read(path);
    refusal_ = reader.Refusal();
    EXPECT_EQ(stored, refusal_.empty()) << refusal_;
    return stored;
  }
  bool LoadImages(const std::vector<std::string>& images) {
    SurfaceMesh mesh("m");
    return MaterialTextureImages(mesh, db_, meshes_).Load(images);
  }
  // (vertices, triangles) of the stored meta; (0, 0) when none.
  glm::ivec2 Meta(const std::string& name) const {
    return db_.GetExperimentValue("meshMeta::" + name, glm::ivec2(0));
  }
  std::unique_ptr<SurfaceMesh> Stored(const std::string& name) const {
    MeshDataRecord record;
    record.indexSize = -1;
    if (!MeshRecordStore(db_, meshes_).ReadGeometry(name, record)) return nullptr;
    const bool keepGoing = false;
    return std::make_unique<SurfaceMesh>(record, name, keepGoing);
  }
  MeshTextureRecord Texture(const std::string& name) const {
    MeshTextureRecord record;
    MeshRecordStore(db_, meshes_).ReadMaterial(name, record);
    return record;
  }
  std::string Image(const std::string& name, const std::string& spec) const {
    const std::string path = (folder_ / name).string();
    testing_support::CommandOutput("/usr/bin/convert -size " + spec + " " + path);
    return path;
  }

  testing_support::TempFolder folder_;
  ProjectIO::DBAccessor db_;
  boost::filesystem::path meshes_;
  testing_support::LogCapture log_;
  std::string refusal_;
};

// The stored mesh's triangle corners, three per triangle in index order.
inline std::vector<glm::vec3> StoredCorners(SurfaceMesh& mesh) {
  std::vector<glm::vec3> corners;
  for (int i = 0; i < mesh.GetIndexCount(); ++i) {
    const uint32_t index = mesh.GetIndices16() ? mesh.GetIndices16()[i] : mesh.GetIndices32()[i];
    const float* p = mesh.GetVertices() + size_t(mesh.GetStride()) * index;
    corners.emplace_back(p[0], p[1], p[2]);
  }
  return corners;
}

}  // namespace mesh_reader_testing
