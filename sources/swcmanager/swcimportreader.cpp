/*
 * Each import reads and checks a whole skeleton file through ReadSamples before it appends
 * anything, so a refused file adds nothing to the records. The checked samples are then converted
 * one at a time into centred voxel positions and voxel radii and handed to Add. ReadSWC also asks
 * IdOffset for a shift first, because several files may go into the same records; ReadVaa3D keeps
 * the ids as they are.
 */
#include "swcmanager/swcimportreader.h"

#include <algorithm>
#include <cmath>

#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace {

// The float nearest to one third, as the mean voxel size is formed.
constexpr float kSWCImportOneThird = 0.33333334f;

}  // namespace

bool SWCImportReader::ReadSamples(const std::string& path, const char* kind, SWCSampleReader::Result& samples) {
  NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!file.Valid()) {
    LOG_ERROR("The skeleton file %s cannot be opened", path.c_str());
    return false;
  }
  std::string error;
  if (!SWCSampleReader::Read(ReadFileToString(file), samples, error)) {
    LOG_ERROR("The %s file %s cannot be imported: %s", kind, path.c_str(), error.c_str());
    return false;
  }
  for (const SWCSampleReader::Orphan& orphan : samples.orphans) {
    LOG_WARNING("The %s file %s: line %zu: sample %lld names the parent %lld, which the file does not hold; "
                "it is imported as a root",
                kind, path.c_str(), orphan.line, static_cast<long long>(orphan.id),
                static_cast<long long>(orphan.missingParent));
  }
  return true;
}

// The smallest and largest id are dereferenced without a check, which relies on ReadSamples having
// refused a file without samples. With vertices 1 to 10 already held, a file numbered from 1 is
// shifted by 10 and begins at 11.
std::optional<int64_t> SWCImportReader::IdOffset(const SWCSampleReader::Result& samples, const Records& records) {
  if (records.vertices.empty()) return 0;
  const auto byId = [](const auto& a, const auto& b) { return a.id < b.id; };
  const int64_t largestRead = std::max_element(records.vertices.begin(), records.vertices.end(), byId)->id;
  const auto [smallest, largest] = std::minmax_element(samples.samples.begin(), samples.samples.end(), byId);
  return SWCSampleReader::ShiftApart(static_cast<int64_t>(records.vertices.size()), smallest->id, largest->id,
                                     largestRead);
}

// A root gives a vertex but no edge. The edge takes the parent first, the reverse of
// SWCManager::InsertEdge, and the parent is not looked up here.
void SWCImportReader::Add(const SWCP::Vertex& vertex, int64_t parent, Records& records) {
  if (parent != SWCSampleReader::kNoParent) records.edges.emplace_back(parent, vertex.id);
  records.vertices.push_back(vertex);
}

bool SWCImportReader::ReadSWC(const std::string& path, const ProjectIO::CoordinateFrame& frame, Records& records) {
  SWCSampleReader::Result samples;
  if (!ReadSamples(path, "SWC", samples)) return false;
  const std::optional<int64_t> shift = IdOffset(samples, records);
  if (!shift) {
    LOG_ERROR("The SWC file %s cannot be imported: its ids cannot be shifted past those of the files before it",
              path.c_str());
    return false;
  }
  const int64_t idOffset = *shift;
  for (const SWCSampleReader::Sample& sample : samples.samples) {
    // The offset is added before the conversion, so it counts in the file's own units and axes.
    const glm::vec3 position = frame.FromCustomFrame(sample.position + samples.offset,
                                                     ProjectIO::CoordinateFrame::Center,
                                                     ProjectIO::CoordinateFrame::Voxels);
    float radius = frame.FromCustomFrame(sample.radius, ProjectIO::CoordinateFrame::Voxels);
    // NaN compares unequal to 0, so it needs its own test.
    if (radius == 0.0f || std::isnan(radius)) radius = 1.0f;
    constexpr int64_t kRoot = SWCSampleReader::kNoParent;
    // The root marker must stay unshifted: moved by the offset it would pass for an ordinary id,
    // and Add would record an edge to it.
    const int64_t parent = sample.parent == kRoot ? kRoot : sample.parent + idOffset;
    Add(SWCP::Vertex(sample.id + idOffset, sample.type, position.x, position.y, position.z, radius), parent, records);
  }
  return true;
}

bool SWCImportReader::ReadVaa3D(const std::string& path, const glm::vec3& size, const glm::vec3& voxelSize,
                                Records& records) {
  SWCSampleReader::Result samples;
  if (!ReadSamples(path, "Vaa3D", samples)) return false;
  // Voxel sizes 1, 1 and 4 give a mean of 2, so a radius of 6 is stored as 3.
  const float meanVoxel = (voxelSize.y + voxelSize.x + voxelSize.z) * kSWCImportOneThird;
  for (const SWCSampleReader::Sample& sample : samples.samples) {
    const glm::vec3& read = sample.position;
    // For a size of 100 and a voxel of 0.5, a read x of 30 becomes 60 - 50 = 10, while the same
    // value in y becomes 50 - 60 = -10.
    const float x = read.x / voxelSize.x - size.x * 0.5f;
    const float y = size.y * 0.5f - read.y / voxelSize.y;
    const float z = read.z / voxelSize.z - size.z * 0.5f;
    Add(SWCP::Vertex(sample.id, sample.type, x, y, z, sample.radius / meanVoxel), sample.parent, records);
  }
  return true;
}
