#pragma once
// HocImporter: reads NEURON hoc morphology files of the layout the hoc
// writer produces (and hand-written files of the same shape) into skeleton
// vertices and edges. Not an interpreter: each line is matched against a
// few patterns and everything else is ignored.
//
//   "<name>.append()"          the type of the next section: the hoc name
//                              looked up in "swcTypes", as written there
//                              or as HocListName writes it, or the number
//                              of "Unknown<number>"; a name it lacks gets
//                              the next free number
//   "connect sections[i](0), sections[j](e)"
//                              the next section's parent is section j of
//                              the same file, read earlier; its start
//                              joins j's first point (e = 0) or last
//   "sections[i] {" ... "}"    a block; each line "x, y, z, d" inside it
//                              (a blank after each comma; reals may use
//                              exponents) is one point of radius d / 2,
//                              but for a first point where the section
//                              joins its parent (NEURON's convention): that
//                              is the parent's point, and no vertex
//
// Points are numbered 0, 1, ... over all files of one Parse. The sections
// of all files end up in reverse order, so the last file's come first.
//
// Failures: a file that cannot be opened, one without any point, or a
// number out of range, stops Parse with false and one log line naming the
// file (and the line); the target is not touched then. Thread: the caller's; one import per
// importer.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "neuronhoc/hocsection.h"
#include "swcmanager/swcgraph.h"

class HocImporter {
 public:
  // `target` (not owned) receives the vertices and edges of Build.
  explicit HocImporter(SWCP::Graph* target);

  // Parse, then Build when it succeeded.
  bool Import(const std::vector<std::string>& paths);
  bool Parse(const std::vector<std::string>& paths);
  // Replaces the target's vertices and edges (its roots and comments stay)
  // with the sections' points, each joined to the one before it and a
  // section's first point to its parent's point where it joins.
  void Build();
  // The section number of every point id.
  std::map<int64_t, int32_t> GetSectionMapping() const;
  const std::vector<std::shared_ptr<HocSection>>& GetSections() const { return m_sections; }

 private:
  struct FileState {
    int32_t type = 0;
    std::shared_ptr<HocSection> pendingParent;
    int32_t pendingParentEnd = 1;
    std::map<int32_t, std::shared_ptr<HocSection>> numbered;
  };
  bool ParseFile(const std::string& path);
  void ReadTypeLine(const std::string& line, FileState& state);
  void ReadConnectLine(const std::string& line, size_t lineNumber, FileState& state) const;
  static bool IsJoint(const HocSection& section, const SWCP::Vertex& point);
  // The parent's point the section's start joins; the section has a
  // parent with points.
  static const SWCP::Vertex& JointOf(const HocSection& section);
  // Reads the block from `lines[index]` on; `index` ends on its closing line.
  void ReadBlock(const std::vector<std::string>& lines, size_t& index, FileState& state);
  int32_t TypeOfName(const std::string& name);

  SWCP::Graph* m_target;
  std::map<std::string, int32_t> m_typeTable;
  std::vector<std::shared_ptr<HocSection>> m_sections;
  int64_t m_pointCounter = 0;
};
