#include "foundation/meshset/stepreader.h"

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>

#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/meshset/surfacemesh.h"

namespace {

constexpr double kStepLinearDeflection = 1.0;
constexpr double kStepAngularDeflection = 0.5;

// Open CASCADE keeps the STEP translator's session and parameters in
// process-wide statics: two imports (of two projects' managers) read one at
// a time.
std::mutex& StepReadMutex() {
  static std::mutex mutex;
  return mutex;
}

// Reads the file and meshes every transferred shape into one compound;
// none when the file is not a readable STEP file.
std::optional<TopoDS_Compound> ReadStepCompound(const std::string& path) {
  STEPControl_Reader reader;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return std::nullopt;
  TopoDS_Compound compound;
  TopoDS_Builder builder;
  builder.MakeCompound(compound);
  // The reader keeps the shapes of every root transferred so far: only
  // those new since the previous root are meshed and added, so no root's
  // triangles appear twice.
  int added = 0;
  for (int root = 1; root <= reader.NbRootsForTransfer(); ++root) {
    reader.TransferRoot(root);
    for (int j = added + 1; j <= reader.NbShapes(); ++j) {
      const TopoDS_Shape shape = reader.Shape(j);
      BRepMesh_IncrementalMesh(shape, kStepLinearDeflection, Standard_False, kStepAngularDeflection, Standard_False);
      builder.Add(compound, shape);
    }
    added = reader.NbShapes();
  }
  return compound;
}

// The compound's face triangulations joined, three corners per triangle in
// face order, each face placed and reversed faces turned.
std::vector<glm::vec3> StepTriangleCorners(const TopoDS_Compound& compound) {
  std::vector<glm::vec3> corners;
  for (TopExp_Explorer faces(compound, TopAbs_FACE); faces.More(); faces.Next()) {
    const TopoDS_Face& face = TopoDS::Face(faces.Current());
    TopLoc_Location location;
    const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
    if (triangulation.IsNull()) continue;
    const gp_Trsf placement = location.Transformation();
    const bool reversed = face.Orientation() == TopAbs_REVERSED;
    for (int t = 1; t <= triangulation->NbTriangles(); ++t) {
      int a = 0;
      int b = 0;
      int c = 0;
      triangulation->Triangle(t).Get(a, b, c);
      if (reversed) std::swap(b, c);
      for (const int node : {a, b, c}) {
        const gp_Pnt p = triangulation->Node(node).Transformed(placement);
        corners.emplace_back(float(p.X()), float(p.Y()), float(p.Z()));
      }
    }
  }
  return corners;
}

}  // namespace

StepReader::StepReader(SurfaceMesh& mesh, ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder)
    : MeshFileReader(mesh, db, meshFolder) {}

bool StepReader::Read(const std::string& path) {
  m_mesh.PrepareImport(0, 0, false, false);
  std::vector<glm::vec3> corners;
  // Reading, transfer and meshing throw on some damaged models; such a
  // file fails like an unreadable one.
  try {
    const std::lock_guard<std::mutex> lock(StepReadMutex());
    const std::optional<TopoDS_Compound> compound = ReadStepCompound(path);
    if (!compound) return Refuse("Failed loading the stp file.");
    corners = StepTriangleCorners(*compound);
  } catch (const Standard_Failure& failure) {
    return Refuse(std::string("Failed loading the stp file. ") + failure.GetMessageString());
  } catch (const std::exception& failure) {
    return Refuse(std::string("Failed loading the stp file. ") + failure.what());
  }
  if (corners.empty()) return Refuse("No triangulation on the shape");
  std::vector<uint32_t> indices(corners.size());
  for (size_t i = 0; i < corners.size(); ++i) indices[i] = uint32_t(i);
  return StoreGeometry(corners, indices, {}, {}, {});
}
