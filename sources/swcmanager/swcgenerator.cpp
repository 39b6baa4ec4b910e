#include "swcmanager/swcgenerator.h"

#include <cstdint>
#include <cstdio>
#include <map>

#include <boost/filesystem/path.hpp>

#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqfilesystem/nqstorage.h"

namespace SWCP {

namespace {

constexpr size_t kSWCLineBufferBytes = 4096;

using SWCParentMap = std::map<int64_t, int64_t>;

// Hangs `parent`'s chain under `child` by reversing the links from
// `parent` up to the first id without a parent. False when the walk comes
// back to `child`. The walk is bounded, so a damaged graph cannot hold it.
bool RehangSWCChain(SWCParentMap& parentOf, int64_t parent, int64_t child) {
  int64_t current = parent;
  int64_t pending = child;
  for (size_t steps = 0; steps <= 2 * parentOf.size() + 1; ++steps) {
    auto found = parentOf.find(current);
    if (found == parentOf.end()) {
      parentOf.emplace(current, pending);
      return true;
    }
    if (current == child) return false;
    const int64_t old = found->second;
    found->second = pending;
    pending = current;
    current = old;
  }
  return false;
}

}  // namespace

bool Generator::Write(std::ostream& out, const Graph& graph) {
  // A meta text of several lines (a host's header) is a comment line each:
  // written as one, its later lines would read as samples.
  for (const std::string& meta : graph.meta)
    for (const std::string& line : TextLines(meta)) out << "#" << line << "\n";
  SWCParentMap parentOf;
  SWCParentMap setAside;
  for (const Edge& edge : graph.edges) {
    if (!parentOf.emplace(edge.idChild, edge.idParent).second) setAside[edge.idParent] = edge.idChild;
  }
  for (const auto& [parent, child] : setAside) {
    if (!RehangSWCChain(parentOf, parent, child)) m_error << "Loop detected!\n";
  }
  char line[kSWCLineBufferBytes];
  for (const Vertex& vertex : graph.vertices) {
    const auto found = parentOf.find(vertex.id);
    const long long parent = found != parentOf.end() ? found->second : -1;
    const int length = std::snprintf(line, sizeof(line), " %lld %d %.15g %.15g %.15g %.7g %lld\n",
                                     static_cast<long long>(vertex.id), vertex.type, vertex.x, vertex.y, vertex.z,
                                     static_cast<double>(vertex.radius), parent);
    out.write(line, length);
  }
  return true;
}

bool Generator::Write(std::string& text, const Graph& graph) {
  std::ostringstream out;
  Write(out, graph);
  text = out.str();
  return true;
}

bool Generator::WriteToFile(const char* path, const Graph& graph) {
  const boost::filesystem::path target(path);
  NQ::Storage& storage = NQ::Storage::Current();
  if (!target.parent_path().empty() && !storage.IsFolder(target.parent_path())) {
    m_error << "Error: Can not open file: " << path << "\n";
    return false;
  }
  std::string text;
  Write(text, graph);
  // Written beside its name first: a full disk leaves the file written
  // before whole.
  if (storage.WriteBesideAndReplace(target.string() + ".tmp", target, text)) return true;
  m_error << "Error: Can not write file: " << path << ": " << NQ::Storage::LastFailureText() << "\n";
  return false;
}

}  // namespace SWCP
