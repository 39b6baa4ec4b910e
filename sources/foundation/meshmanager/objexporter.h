#pragma once
// ObjExporter: stored meshes of a project as Wavefront OBJ files, each with
// an MTL file of one material "mtl0" and, for a textured mesh, a PNG of its
// texture (layers side by side, u remapped to the layer's strip). Texture
// coordinates outside [0, 1] repeat a layer's image, as the engine draws
// them, which a strip cannot: a mesh of several layers with such
// coordinates gets a PNG and a material ("mtl<L>") a layer instead
// ("my.png" gives "my_0.png", "my_1.png", ...), its coordinates kept and
// its triangles, each of its first corner's layer, under usemtl lines. Files for
// output path p: the OBJ is p with its extension replaced by ".obj" (p when
// it has none), the MTL the OBJ path with ".mtl", the PNG the MTL path with
// ".png" ("my.mesh.obj" gives "my.mesh.mtl" and "my.mesh.png"), each blank
// and control character of the MTL's and PNG's names made "_" ("left
// hemisphere.obj" names "left_hemisphere.mtl"), since the lines naming them
// could not hold them. An export in which two meshes would write one MTL
// file ("a b" and "a_b" into one folder) is refused before anything is
// written. The OBJ's folder is made when missing.
//
// The OBJ holds one mtllib line, the v lines (a mesh with vertex colours
// writing each colour after the position, reals from 0 to 1, as OBJ
// readers take them), the vt lines (textured), one
// usemtl line and the f lines (1-based). The MTL holds map_Kd naming the
// PNG, or Kd with the mesh's stored colour / 255 (white when none). The
// texture and colour are found under the mesh name, read from the database
// (the manager's colour tables are left alone).
//
// Progress goes to the manager: one step per v (untextured), vt and f line,
// over the vertex and triangle counts of every exported name. A cancel is
// honoured after any such line (files written so far stay, the current OBJ
// truncated). False when an OBJ or a PNG cannot be written, a mesh has no
// readable geometry (skipped, logged) or the job was cancelled.
//
// Threads: the manager's IO thread.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

class MeshManager;
namespace NQ {
class ZipReader;
}

class ObjExporter {
 public:
  struct OutputFiles {
    boost::filesystem::path obj;
    boost::filesystem::path mtl;
    boost::filesystem::path png;
  };
  static OutputFiles FilesFor(const boost::filesystem::path& output);

  explicit ObjExporter(MeshManager& manager);
  bool Run(const std::vector<std::string>& names, const std::vector<boost::filesystem::path>& outputs);

 private:
  enum class MeshResult { kWritten, kSkipped, kFailed, kCancelled };
  // "a and b would both write <mtl>" for the first two meshes that would
  // write one MTL file; "" when none do (one mesh twice writes it alike).
  static std::string FindSharedMaterialFile(const std::vector<std::string>& names,
                                            const std::vector<boost::filesystem::path>& outputs);
  MeshResult ExportOne(const std::string& name, const OutputFiles& files, NQ::ZipReader* archive);
  // One step written: progress, then the cancel request.
  bool Step(bool counts);

  MeshManager& m_manager;
  uint64_t m_stepsTotal = 0;
  uint64_t m_stepsDone = 0;
};
