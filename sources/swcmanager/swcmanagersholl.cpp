// The Sholl analysis of SWCManager: crossings of the spheres around the
// origin by the edges of the origin's component, written as a table.
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include <boost/filesystem/path.hpp>
#include <glm/geometric.hpp>

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "swcmanager/swcmanager.h"

namespace {

glm::vec3 ShollPosition(const SWCP::Vertex& vertex) {
  return glm::vec3(static_cast<float>(vertex.x), static_cast<float>(vertex.y), static_cast<float>(vertex.z));
}

// The crossings and the length of the component's edges.
struct ShollCrossings {
  // Keyed by sphere number, starting at 1; a sphere that no edge crosses has no entry.
  std::map<int64_t, int32_t> perSphere;
  // Also counts spheres beyond m_shollSphereCount, so it can exceed the sum of the table's rows.
  int64_t total = 0;
  double length = 0.0;
};

// Formats twice, first to measure and then to write. The extra byte passed as size is for the
// terminator, which lands on the string's own closing null. The values must match the format
// exactly.
std::string ShollLine(const char* format, auto... values) {
  const int size = std::snprintf(nullptr, 0, format, values...);
  std::string line(static_cast<size_t>(size), '\0');
  std::snprintf(line.data(), line.size() + 1, format, values...);
  return line;
}

}  // namespace

// An empty result means there is no origin or it belongs to no component; otherwise at least the
// heading lines are returned.
std::string SWCManager::ShollTable(const std::string& units) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const SWCP::Vertex* origin = m_shollOrigin ? FindVertex(*m_shollOrigin) : nullptr;
  const auto component = m_shollOrigin ? m_componentOf.find(*m_shollOrigin) : m_componentOf.end();
  if (component == m_componentOf.end()) return {};
  const glm::vec3 centre = origin != nullptr ? ShollPosition(*origin) : glm::vec3(0.0f);
  const auto members = m_componentMembers.find(component->second);
  const std::unordered_set<int64_t> inComponent =
      members != m_componentMembers.end() ? std::unordered_set<int64_t>(members->second.begin(), members->second.end())
                                          : std::unordered_set<int64_t>();
  // Without a positive radius there are no shells to cross (1/R would be
  // infinite); the length still counts.
  const bool hasShells = m_shollRadius > 0.0f;
  const float inverse = hasShells ? 1.0f / m_shollRadius : 0.0f;
  ShollCrossings crossings;
  for (const auto& [first, second] : m_indexEdges) {
    // m_indexEdges holds positions in the vertex list, not ids, so both ends are checked against
    // its size.
    if (first < 0 || second < 0 || static_cast<size_t>(std::max(first, second)) >= m_graph.vertices.size()) continue;
    const SWCP::Vertex& a = m_graph.vertices[static_cast<size_t>(second)];
    const SWCP::Vertex& b = m_graph.vertices[static_cast<size_t>(first)];
    if (inComponent.count(a.id) == 0) continue;
    crossings.length += glm::distance(ShollPosition(b), ShollPosition(a));
    if (!hasShells) continue;
    // Rounding up gives the first sphere that encloses the point, and a point exactly on a sphere
    // counts as inside it. With radius 10, distances 12 and 35 give shells 2 and 4, so the edge
    // crosses spheres 2 and 3, at 20 and 30.
    const auto shellA = static_cast<int64_t>(std::ceil(glm::distance(centre, ShollPosition(a)) * inverse));
    const auto shellB = static_cast<int64_t>(std::ceil(glm::distance(centre, ShollPosition(b)) * inverse));
    // The origin itself has shell 0, and there is no sphere 0 to cross: an edge from it to
    // distance 25 counts spheres 1 and 2.
    for (int64_t k = std::max<int64_t>(std::min(shellA, shellB), 1); k < std::max(shellA, shellB); ++k) {
      ++crossings.perSphere[k];
      ++crossings.total;
    }
  }
  std::string table = ShollLine("# Dendrite Length: %f", crossings.length) + units + "\r\n";
  table += ShollLine("# Total Intersections: %lld\r\n", static_cast<long long>(crossings.total));
  table += "Sphere Number, Radius (" + (units.empty() ? std::string("units") : units) + "), Intersection Count\r\n";
  // Spheres without crossings get a row as well, with count 0.
  for (int32_t n = 1; n <= m_shollSphereCount; ++n) {
    const auto count = crossings.perSphere.find(n);
    table += ShollLine("%d, %.2f, %d\r\n", n, static_cast<double>(static_cast<float>(n) * m_shollRadius),
                       count != crossings.perSphere.end() ? count->second : 0);
  }
  return table;
}

// Returns the file's name without ".csv", or an empty string both when there is no table and when
// writing fails; only the failure is logged. ShollTable has released the lock by the time the disk
// is used.
std::string SWCManager::ComputeShollAnalysis(const std::string& units) {
  const std::string table = ShollTable(units);
  if (table.empty()) return {};
  const std::string baseName = "sholl_" + NQ::FileSystem::GenDateTimeSecStr();
  const boost::filesystem::path file = NQ::FileSystem::GetAbsolutePath(baseName + ".csv", NQ::Location::Documents);
  NQ::Storage& storage = NQ::Storage::Current();
  // The folder has to exist before the temporary ".new" file can be written beside the target.
  if (storage.CreateFolders(file.parent_path()) && storage.WriteBesideAndReplace(file.string() + ".new", file, table)) {
    return baseName;
  }
  LOG_ERROR("The Sholl table %s could not be written: %s", file.string().c_str(),
            NQ::Storage::LastFailureText().c_str());
  return {};
}
