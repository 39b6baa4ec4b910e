// The scene objects and histograms of an Imaris file (ImarisFile).
#include <algorithm>
#include <string>
#include <vector>

#include "foundation/voxels/readers/hdf5/imarisfile.h"
#include "foundation/voxels/readers/hdf5/hdf5support.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// A data set larger than this is not a scene object the engine can use:
// its dimensions are outside data and may claim anything.
constexpr hsize_t kMostValues = hsize_t{1} << 26;
// Bins of one histogram.
constexpr hsize_t kMostBins = 1 << 20;

// The rows of the 2-D data set `name` under `group` as `memoryType` values,
// `width` per row. False (logged when the data set is there) when it is
// missing, not of rows of `width` values, too large or unreadable.
template <typename T>
bool ReadRows(hid_t group, const std::string& name, hsize_t width, hid_t memoryType,
              std::vector<T>& values) {
  if (!HDF5LinkExists(group, name)) return false;
  HDF5Handle dataSet(H5Dopen2(group, name.c_str(), H5P_DEFAULT), H5Dclose);
  if (!dataSet.Valid()) return false;
  HDF5Handle space(H5Dget_space(dataSet.Get()), H5Sclose);
  hsize_t dims[2] = {0, 0};
  // The rank is tested before the extents are fetched because `dims` has room for two entries and
  // HDF5 writes one per dimension. A space that could not be opened gives a negative rank and is
  // turned away here too.
  if (H5Sget_simple_extent_ndims(space.Get()) != 2 ||
      H5Sget_simple_extent_dims(space.Get(), dims, nullptr) != 2 || dims[1] != width) {
    LOG_WARNING("Imaris scene data set %s does not hold rows of %llu values; left out", name.c_str(),
                static_cast<unsigned long long>(width));
    return false;
  }
  // Dividing the limit instead of multiplying the row count keeps an outside `dims[0]` from
  // overflowing. With a width of 5 the most rows accepted are 67108864 / 5 = 13421772.
  if (dims[0] > kMostValues / width) {
    LOG_WARNING("Imaris scene data set %s holds %llu rows; left out", name.c_str(),
                static_cast<unsigned long long>(dims[0]));
    return false;
  }
  values.assign(static_cast<size_t>(dims[0] * width), T{});
  // A data set of no rows counts as read, so callers get true and an empty list.
  if (values.empty()) return true;
  HDF5Handle memory(H5Screate_simple(2, dims, nullptr), H5Sclose);
  if (H5Dread(dataSet.Get(), memoryType, memory.Get(), space.Get(), H5P_DEFAULT, values.data()) < 0) {
    LOG_WARNING("Imaris scene data set %s could not be read; left out", name.c_str());
    return false;
  }
  return true;
}

// The highest bin holding a count over the bin count less one; -1 when the
// histogram is missing or unreadable, 0 when no bin above 0 holds one.
float HistogramUsage(hid_t level, const std::string& path) {
  if (!HDF5LinkExists(level, path)) return -1.0f;
  HDF5Handle dataSet(H5Dopen2(level, path.c_str(), H5P_DEFAULT), H5Dclose);
  if (!dataSet.Valid()) return -1.0f;
  HDF5Handle space(H5Dget_space(dataSet.Get()), H5Sclose);
  hsize_t bins = 0;
  // One bin is refused because the result divides by `bins - 1`. The rank comes first since `bins`
  // has room for a single extent.
  if (H5Sget_simple_extent_ndims(space.Get()) != 1 ||
      H5Sget_simple_extent_dims(space.Get(), &bins, nullptr) != 1 || bins < 2 || bins > kMostBins) {
    LOG_WARNING("Imaris histogram %s is not a list of 2 to %llu counts; left out", path.c_str(),
                static_cast<unsigned long long>(kMostBins));
    return -1.0f;
  }
  std::vector<uint64_t> counts(bins);
  if (H5Dread(dataSet.Get(), H5T_NATIVE_UINT64, H5S_ALL, H5S_ALL, H5P_DEFAULT, counts.data()) < 0) {
    LOG_WARNING("Imaris histogram %s could not be read; left out", path.c_str());
    return -1.0f;
  }
  // Scans down from the last bin to the first one that is not zero. With 256 bins and the last
  // count in bin 63 the result is 63 / 255, about 0.25.
  size_t top = bins - 1;
  while (top > 0 && counts[top] == 0) --top;
  return static_cast<float>(top) / static_cast<float>(bins - 1);
}

}  // namespace

// Gives one list per "Points" group, numbered from 0 and ending at the first number that is
// absent. A group whose rows cannot be read is skipped without ending the search, so a list's
// index can be lower than its group's number.
std::vector<std::vector<glm::vec3>> ImarisFile::GetCounts() {
  std::vector<std::vector<glm::vec3>> lists;
  // Declared ahead of the HDF5 handles so that it is destroyed after them. ReadRows takes no lock
  // itself and relies on this one.
  HDF5LibraryLock lock;
  if (m_fileId < 0 || !HDF5LinkExists(m_fileId, "Scene/Content")) return lists;
  HDF5Handle content(H5Gopen2(m_fileId, "Scene/Content", H5P_DEFAULT), H5Gclose);
  for (int n = 0; content.Valid() && HDF5LinkExists(content.Get(), "Points" + std::to_string(n)); ++n) {
    std::vector<float> rows;
    if (!ReadRows(content.Get(), "Points" + std::to_string(n) + "/CoordsXYZR", 4, H5T_NATIVE_FLOAT, rows)) {
      continue;
    }
    std::vector<glm::vec3> points;
    points.reserve(rows.size() / 4);
    for (size_t row = 0; row < rows.size(); row += 4) {
      // Only the first three values of a row are used; the fourth is read to match the row width
      // and then dropped.
      points.push_back(glm::vec3(rows[row], rows[row + 1], rows[row + 2]) + m_originShift);
    }
    lists.push_back(std::move(points));
  }
  return lists;
}

// Merges the "Filaments" groups into one graph. Segments name vertices by row within their own
// group, so `firstId` shifts both ids and edges: after a first group of 3 vertices, the second
// group's segment (0, 1) becomes the edge (3, 4).
SWCP::Graph ImarisFile::GetSWCGraph() {
  SWCP::Graph graph;
  HDF5LibraryLock lock;
  if (m_fileId < 0 || !HDF5LinkExists(m_fileId, "Scene/Content")) return graph;
  HDF5Handle content(H5Gopen2(m_fileId, "Scene/Content", H5P_DEFAULT), H5Gclose);
  int64_t firstId = 0;
  for (int n = 0; content.Valid() && HDF5LinkExists(content.Get(), "Filaments" + std::to_string(n)); ++n) {
    const std::string graphs = "Filaments" + std::to_string(n) + "/Graphs/";
    std::vector<float> vertices;
    // Skipping here leaves `firstId` as it was, so a vertex's id stays equal to its index in
    // `graph.vertices`.
    if (!ReadRows(content.Get(), graphs + "Vertices", 5, H5T_NATIVE_FLOAT, vertices)) continue;
    const int64_t count = static_cast<int64_t>(vertices.size() / 5);
    for (int64_t row = 0; row < count; ++row) {
      const float* values = &vertices[static_cast<size_t>(row) * 5];
      SWCP::Vertex vertex;
      vertex.id = firstId + row;
      vertex.x = values[0] + m_originShift.x;
      vertex.y = values[1] + m_originShift.y;
      vertex.z = values[2] + m_originShift.z;
      vertex.radius = values[3];
      graph.vertices.push_back(vertex);
    }
    std::vector<int64_t> segments;
    // Without readable segments the group's vertices stay in the graph, unconnected.
    if (ReadRows(content.Get(), graphs + "Segments", 2, H5T_NATIVE_INT64, segments)) {
      size_t dropped = 0;
      for (size_t row = 0; row < segments.size(); row += 2) {
        const int64_t parent = segments[row], child = segments[row + 1];
        // The test is against this group's own count, before the shift. In a group of 3, row 3
        // would otherwise become the id of the next group's first vertex and join two unrelated
        // filaments.
        if (parent < 0 || parent >= count || child < 0 || child >= count) {
          ++dropped;
          continue;
        }
        graph.edges.push_back({firstId + parent, firstId + child});
      }
      if (dropped > 0) {
        LOG_WARNING("Imaris filaments %d: %zu segments name vertices the group does not have; left out",
                    n, dropped);
      }
    }
    // Moves on only after the edges are added, as they need this group's first id.
    firstId += count;
  }
  return graph;
}

// Takes the highest usage over the frames and included channels, looking at "ResolutionLevel 0"
// alone.
float ImarisFile::GetDataRangeUsage() const {
  HDF5LibraryLock lock;
  if (m_dataSetGroup < 0 || !HDF5LinkExists(m_dataSetGroup, "ResolutionLevel 0")) return 0.0f;
  HDF5Handle level(H5Gopen2(m_dataSetGroup, "ResolutionLevel 0", H5P_DEFAULT), H5Gclose);
  float usage = 0.0f;
  for (int frame = 0; level.Valid() && frame < m_frameCount; ++frame) {
    for (int channel : m_includedChannels) {
      const std::string path = "TimePoint " + std::to_string(frame) + "/Channel " +
                               std::to_string(channel) + "/Histogram";
      // A missing or unreadable histogram gives -1, which loses to the starting 0, so it never
      // lowers the result. If none can be read the result is 0.
      usage = std::max(usage, HistogramUsage(level.Get(), path));
    }
  }
  return usage;
}
