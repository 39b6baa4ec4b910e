#include "neuronhoc/hocjoints.h"

#include <cmath>
#include <set>
#include <unordered_map>
#include <utility>

#include "nqframework/nqbase/nqlog.h"

namespace {

// A warning names at most this many of the sections it concerns.
constexpr size_t kHocUnjoinedShown = 8;

bool SamePlace(const SWCP::Vertex& a, const SWCP::Vertex& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The trees the connects have made so far, as sets of sections, while every
// connect joins a section that had no parent: a connect of such a section
// closes a loop exactly when its parent is in its own tree. A walk up from
// the parent for every connect took minutes for a chain of 100,000
// sections.
class SectionTrees {
 public:
  explicit SectionTrees(const HocJoints::NamedSections& named) {
    for (const auto& [name, section] : named) m_set.emplace(section.get(), section.get());
  }
  bool Same(const HocSection* a, const HocSection* b) { return Root(a) == Root(b); }
  void Join(const HocSection* child, const HocSection* parent) { m_set[Root(child)] = Root(parent); }

 private:
  const HocSection* Root(const HocSection* section) {
    const HocSection* root = section;
    while (m_set.at(root) != root) root = m_set.at(root);
    // Every section on the way points at the root from now on.
    while (m_set.at(section) != root) section = std::exchange(m_set.at(section), root);
    return root;
  }

  std::unordered_map<const HocSection*, const HocSection*> m_set;
};

}  // namespace

HocJoints::HocJoints(const std::vector<HocConnect>& connects, const NamedSections& named, const std::string& path) {
  Connect(connects, named, path);
  TakeOutJointPoints(named);
}

void HocJoints::Connect(const std::vector<HocConnect>& connects, const NamedSections& named,
                        const std::string& path) {
  SectionTrees trees(named);
  // Once a section with a parent has been joined to another, a tree is
  // split and the sets no longer follow the trees.
  bool rejoined = false;
  // The line of the connect that gave each child its parent.
  std::map<const HocSection*, size_t> joinedAt;
  for (const HocConnect& connect : connects) {
    const auto child = named.find(connect.child);
    const auto parent = named.find(connect.parent);
    if (child == named.end() || parent == named.end()) {
      LOG_WARNING("The hoc file %s: line %zu connects a section it lacks; left out", path.c_str(), connect.line);
      continue;
    }
    const bool slow = rejoined || child->second->parent;
    const bool loop = parent->second == child->second ||
                      (slow ? IsAncestor(*parent->second, child->second.get())
                            : trees.Same(parent->second.get(), child->second.get()));
    if (loop) {
      LOG_WARNING("The hoc file %s: line %zu would close a loop of sections; left out", path.c_str(), connect.line);
      continue;
    }
    if (slow) {
      rejoined = true;
    } else {
      trees.Join(child->second.get(), parent->second.get());
    }
    child->second->parent = parent->second;
    child->second->parentPosition = connect.position;
    joinedAt[child->second.get()] = connect.line;
  }
  WarnOfUnjoinedChildren(named, joinedAt, path);
}

// NEURON keeps such a child on its parent and, when it lays out the shape,
// gives the parent a straight run of its length and moves the child's
// points to its end; neither length nor layout is read here, so the
// child's points come in as a root of their own and the user is told.
void HocJoints::WarnOfUnjoinedChildren(const NamedSections& named, const std::map<const HocSection*, size_t>& joinedAt,
                                       const std::string& path) {
  std::map<const HocSection*, std::vector<std::string>> unjoined;
  for (const auto& [name, section] : named)
    if (section->parent && section->parent->points.empty() && !section->points.empty())
      unjoined[section->parent.get()].push_back(name + " (line " + std::to_string(joinedAt.at(section.get())) + ")");
  for (const auto& [parent, children] : unjoined) {
    std::string list;
    for (size_t i = 0; i < children.size() && i < kHocUnjoinedShown; ++i) list += (i ? ", " : "") + children[i];
    if (children.size() > kHocUnjoinedShown) list += ", ...";
    LOG_WARNING("The hoc file %s: the section %s has no 3-D points, so the %zu section%s joined to it come%s in "
                "unjoined, as roots: %s",
                path.c_str(), parent->name.c_str(), children.size(), children.size() == 1 ? "" : "s",
                children.size() == 1 ? "s" : "", list.c_str());
  }
}

bool HocJoints::IsAncestor(const HocSection& section, const HocSection* candidate) {
  for (const HocSection* up = section.parent.get(); up != nullptr; up = up->parent.get())
    if (up == candidate) return true;
  return false;
}

size_t HocJoints::NearestAlong(const std::vector<SWCP::Vertex>& points, double position) {
  if (position <= 0.0) return 0;
  if (position >= 1.0) return points.size() - 1;
  std::vector<double> along(points.size(), 0.0);
  for (size_t i = 1; i < points.size(); ++i)
    along[i] = along[i - 1] + std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y,
                                         points[i].z - points[i - 1].z);
  const double wanted = position * along.back();
  size_t nearest = 0;
  for (size_t i = 1; i < points.size(); ++i)
    if (std::abs(along[i] - wanted) < std::abs(along[nearest] - wanted)) nearest = i;
  return nearest;
}

// The joints are found on every point as read, before any is taken out,
// so that positions measure the parent's whole length as NEURON does.
void HocJoints::TakeOutJointPoints(const NamedSections& named) {
  std::map<const HocSection*, Place> onRead;
  std::set<const HocSection*> takenOut;
  for (const auto& [name, section] : named) {
    if (!section->parent || section->parent->points.empty()) continue;
    const Place joint{section->parent.get(), NearestAlong(section->parent->points, section->parentPosition)};
    onRead[section.get()] = joint;
    if (!section->points.empty() && SamePlace(section->points.front(), section->parent->points[joint.second]))
      takenOut.insert(section.get());
  }
  // A joint on a taken-out first point moves to the parent's own joint, and
  // on up while that is one too; each section's is found once, so that a
  // chain of such joints is walked once, not once for every section on it.
  std::map<const HocSection*, Place> moved;
  for (const auto& [section, read] : onRead) {
    std::vector<const HocSection*> walked{section};
    Place joint = read;
    while (joint.second == 0 && takenOut.count(joint.first) != 0) {
      if (const auto known = moved.find(joint.first); known != moved.end()) {
        joint = known->second;
        break;
      }
      walked.push_back(joint.first);
      joint = onRead.at(joint.first);
    }
    for (const HocSection* on : walked) moved[on] = joint;
    if (takenOut.count(joint.first) != 0) --joint.second;
    m_joints[section] = joint;
  }
  for (const auto& [name, section] : named)
    if (takenOut.count(section.get()) != 0) section->points.erase(section->points.begin());
}

std::map<const HocSection*, int64_t> HocJoints::JointIds() const {
  std::map<const HocSection*, int64_t> ids;
  for (const auto& [section, joint] : m_joints)
    if (joint.second < joint.first->points.size()) ids[section] = joint.first->points[joint.second].id;
  return ids;
}
