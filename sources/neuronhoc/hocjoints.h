#pragma once
// HocJoints: the "connect" lines of one hoc file applied to its sections as
// NEURON applies them, in any order once the file is read: each child's
// parent and its position along it (the last connect of a child wins), the
// parent's 3-D point nearest that position along the parent's length (its
// first for 0, its last for 1; the earlier of two as near), and a child's
// first point lying on that point taken out (NEURON's convention: it is
// the parent's point, not one of the child's own). A joint on a parent's
// first point that was taken out so is the parent's own joint.
//
// A connect naming a section the file lacks, joining a section to itself
// or closing a loop of sections is left out, with a warning naming the
// file and the line. A section joined to one without points has nothing to
// join and stays a root, with one warning for each such parent naming its
// children and their connects' lines. Thread: the caller's.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "neuronhoc/hocsection.h"

// One "connect child(0), parent(position)" line, by the sections' names.
struct HocConnect {
  std::string child;
  std::string parent;
  double position = 1.0;
  size_t line = 0;
};

class HocJoints {
 public:
  using NamedSections = std::map<std::string, std::shared_ptr<HocSection>>;

  // Sets the parents and positions of `named`'s sections and takes out the
  // first points that lie on their joints.
  HocJoints(const std::vector<HocConnect>& connects, const NamedSections& named, const std::string& path);

  // Once every point has its id: the id of the point each child joins,
  // for the children whose parent holds points.
  std::map<const HocSection*, int64_t> JointIds() const;

 private:
  // A point of a section: the section and the point's index in it.
  using Place = std::pair<const HocSection*, size_t>;

  void Connect(const std::vector<HocConnect>& connects, const NamedSections& named, const std::string& path);
  static void WarnOfUnjoinedChildren(const NamedSections& named, const std::map<const HocSection*, size_t>& joinedAt,
                                     const std::string& path);
  static bool IsAncestor(const HocSection& section, const HocSection* candidate);
  // The index of the point of `points` nearest `position` along them.
  static size_t NearestAlong(const std::vector<SWCP::Vertex>& points, double position);
  void TakeOutJointPoints(const NamedSections& named);

  std::map<const HocSection*, Place> m_joints;
};
