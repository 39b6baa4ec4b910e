#pragma once
// HocExporter: writes a skeleton as a NEURON hoc morphology file. The
// constructor cuts the graph into unbranched sections of one structure
// type each, walking every tree from its root: the given roots first (the
// SWC export's, so the soma leads), then for a tree without one its
// smallest vertex id with at most one neighbour (else its smallest id). A
// section ends at a branch point and before a vertex of another type; the
// root's section runs on into its first neighbour of its own type, and its
// other neighbours start sections joined to its first point. Every child
// section starts with its parent's point where it joins (NEURON's own
// convention; with the child's own diameter where the types differ), so
// NEURON's cable length is the skeleton's and each edge belongs to the
// section of its child's type.
//
// Write lays the sections out as one SectionList per type (named from
// "swcTypes" as HocListName makes it a hoc name, "Unknown<type>" without a
// name, so the reader gets every type back), "create", then per section its
// "access", "append", "connect" (the child's start to the parent's first
// point (0) or last point (1)) and a block of "pt3dadd(x, y, z, diameter)"
// lines, each with the point's number in the SWC export. Lines end in
// CR LF; reals carry 9 significant digits, so float values read back
// exactly.
//
// A vertex without edges is a section of one point. NEURON's sections
// form trees, so an edge closing a loop is left out, and Write logs how
// many; edges that name a vertex the graph lacks, or join a vertex to
// itself, are ignored. Thread: the caller's.
#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "neuronhoc/hocsection.h"
#include "swcmanager/swcgraph.h"

class HocExporter {
 public:
  // `roots`: vertices to start trees from, in order (ids the graph lacks
  // are passed over).
  explicit HocExporter(const SWCP::Graph& graph, const std::vector<int64_t>& roots = {});

  // `swcNumbers`: vertex id to its number in the SWC export; a vertex
  // without one is written with 0. False (logged) when the file cannot be
  // written whole (CountingExchange::WriteTextFile puts it in place).
  bool Write(const boost::filesystem::path& path, const std::string& projectName,
             const std::map<int64_t, int64_t>& swcNumbers) const;
  std::string GetTypeName(int32_t type) const;
  // A child section's first point is its parent's point where it joins.
  const std::vector<std::shared_ptr<HocSection>>& GetSections() const { return m_sections; }
  // The edges between vertices of the graph that no section holds.
  int64_t CountEdgesLeftOut() const;

 private:
  // A section's last point, whose neighbours are still to be walked.
  struct SectionEnd {
    std::shared_ptr<HocSection> section;
    int64_t id;
  };
  void SplitIntoSections(const std::vector<int64_t>& roots);
  std::vector<int64_t> TreeStarts(const std::vector<int64_t>& roots) const;
  // Walks the tree of `start`, appending its sections.
  void WalkFrom(int64_t start);
  // The section that `child` starts, joined to `end`'s section at its
  // first point (`parentEnd` 0) or its last (1).
  std::shared_ptr<HocSection> StartSection(const SectionEnd& end, int32_t parentEnd, int64_t child);
  SWCP::Vertex& VertexOf(int64_t id) { return m_graph.vertices[m_vertexLookup.at(id)]; }
  std::string Text(const std::string& projectName, const std::map<int64_t, int64_t>& swcNumbers) const;
  std::string SectionText(size_t index, const std::map<int64_t, int64_t>& swcNumbers) const;
  size_t PositionOf(const std::shared_ptr<HocSection>& section) const;

  SWCP::Graph m_graph;
  std::vector<std::shared_ptr<HocSection>> m_sections;
  std::map<int32_t, std::string> m_typeNames;
  std::map<int64_t, std::set<int64_t>> m_adjacency;
  // Positions in m_graph.vertices.
  std::map<int64_t, size_t> m_vertexLookup;
  // Trees walked: one per vertex without a parent in the sections.
  int64_t m_trees = 0;
};
