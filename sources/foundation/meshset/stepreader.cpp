#include "foundation/meshset/stepreader.h"

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Interface_Check.hxx>
#include <Interface_CheckIterator.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <XSControl_WorkSession.hxx>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <glm/vec3.hpp>

#include "foundation/meshset/meshparserprocess.h"
#include "foundation/meshset/surfacemesh.h"

namespace {

constexpr double kStepLinearDeflection = 1.0;
constexpr double kStepAngularDeflection = 0.5;

// How many of the loaded file's entities failed to read (a syntax error,
// or a reference to an entity the file lacks): the parser goes on without
// them, and so without what they describe.
int StepUnreadEntities(const STEPControl_Reader& reader) {
  const Interface_CheckIterator checks = reader.WS()->ModelCheckList(Standard_False);
  int failed = 0;
  for (checks.Start(); checks.More(); checks.Next()) failed += checks.Value()->HasFailed() ? 1 : 0;
  return failed;
}

// Reads the file and meshes every transferred shape into one compound;
// none, with the refusal, when the file is not a readable STEP file or
// some of its entities do not read.
std::optional<TopoDS_Compound> ReadStepCompound(const std::string& path, std::string& refusal) {
  STEPControl_Reader reader;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) {
    refusal = "Failed loading the stp file.";
    return std::nullopt;
  }
  if (const int unread = StepUnreadEntities(reader); unread > 0) {
    refusal = "Failed loading the stp file: it has entities that do not read (" + std::to_string(unread) +
              "; a syntax error or a reference to an entity it lacks)";
    return std::nullopt;
  }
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

// Reads and meshes the file: the triangles' corners, or the refusal. In
// the reader's child process, whose Open CASCADE statics (the translator's
// session and parameters) no other read shares.
std::vector<glm::vec3> MeshStepFile(const std::string& path, std::string& refusal) {
  // Reading, transfer and meshing throw on some damaged models; such a
  // file fails like an unreadable one.
  try {
    const std::optional<TopoDS_Compound> compound = ReadStepCompound(path, refusal);
    if (!compound) return {};
    std::vector<glm::vec3> corners = StepTriangleCorners(*compound);
    if (corners.empty()) refusal = "No triangulation on the shape";
    return corners;
  } catch (const Standard_Failure& failure) {
    refusal = std::string("Failed loading the stp file. ") + failure.GetMessageString();
  } catch (const std::exception& failure) {
    refusal = std::string("Failed loading the stp file. ") + failure.what();
  }
  return {};
}

// The child's side: the path in, the refusal ("" for none) and the corners
// out.
void ServeStepFile(NQSerialisation::Serialiser& request, NQSerialisation::Serialiser& reply) {
  std::string path;
  NQSerialisation::ReadString(request, path);
  std::string refusal;
  const std::vector<glm::vec3> corners = MeshStepFile(path, refusal);
  NQSerialisation::WriteString(reply, refusal);
  NQSerialisation::WriteVec3List(reply, corners);
}

}  // namespace

StepReader::StepReader(SurfaceMesh& mesh, ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder)
    : MeshFileReader(mesh, db, meshFolder) {}

bool StepReader::Read(const std::string& path) {
  m_mesh.PrepareImport(0, 0, false, false);
  boost::system::error_code error;
  const uintmax_t fileBytes = boost::filesystem::file_size(path, error);
  std::string refusal;
  std::vector<glm::vec3> corners;
  std::string failure;
  const bool parsed = MeshParserProcess::Run(
      "STEP reader for " + m_mesh.GetName(), error ? 0 : uint64_t(fileBytes),
      [&](NQSerialisation::Serialiser& request) { NQSerialisation::WriteString(request, path); }, ServeStepFile,
      [&](NQSerialisation::Serialiser& reply) {
        NQSerialisation::ReadString(reply, refusal);
        NQSerialisation::ReadVec3List(reply, corners);
        if (corners.size() % 3 != 0) throw std::runtime_error("triangle corners not in threes");
      },
      failure);
  if (!parsed) return Refuse(failure);
  if (!refusal.empty()) return Refuse(refusal);
  std::vector<uint32_t> indices(corners.size());
  for (size_t i = 0; i < corners.size(); ++i) indices[i] = uint32_t(i);
  return StoreGeometry(corners, indices, {}, {}, {});
}
