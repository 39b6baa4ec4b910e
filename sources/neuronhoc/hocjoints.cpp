#include "neuronhoc/hocjoints.h"

#include <cmath>
#include <set>

#include "nqframework/nqbase/nqlog.h"

namespace {

bool SamePlace(const SWCP::Vertex& a, const SWCP::Vertex& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

HocJoints::HocJoints(const std::vector<HocConnect>& connects, const NamedSections& named, const std::string& path) {
  Connect(connects, named, path);
  TakeOutJointPoints(named);
}

void HocJoints::Connect(const std::vector<HocConnect>& connects, const NamedSections& named,
                        const std::string& path) {
  for (const HocConnect& connect : connects) {
    const auto child = named.find(connect.child);
    const auto parent = named.find(connect.parent);
    if (child == named.end() || parent == named.end()) {
      LOG_WARNING("The hoc file %s: line %zu connects a section it lacks; left out", path.c_str(), connect.line);
      continue;
    }
    if (parent->second == child->second || IsAncestor(*parent->second, child->second.get())) {
      LOG_WARNING("The hoc file %s: line %zu would close a loop of sections; left out", path.c_str(), connect.line);
      continue;
    }
    child->second->parent = parent->second;
    child->second->parentPosition = connect.position;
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
  for (const auto& [section, read] : onRead) {
    Place joint = read;
    while (joint.second == 0 && takenOut.count(joint.first) != 0) joint = onRead.at(joint.first);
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
