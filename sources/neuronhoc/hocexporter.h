#pragma once
// HocExporter: writes a skeleton as a NEURON hoc morphology file. The
// constructor cuts the graph into unbranched sections, starting from the
// largest endpoint: a section closes at a branch point (a vertex with more
// than two neighbours), at a vertex whose type differs from the section's
// and at an endpoint. Write lays them out as one SectionList per type
// (named from "swcTypes", "Unknown" without a name), "create", then per
// section its "access", "append", "connect" (the child's start to the
// parent's end) and a block of "pt3dadd(x, y, z, diameter)" lines, each
// with the point's number in the SWC export. Lines end in CR LF; reals
// carry 9 significant digits, so float values read back exactly.
//
// Vertices no section reaches (isolated ones, closed loops without an
// endpoint) are left out, and Write logs how many; edges that name a
// vertex the graph lacks are ignored. Thread: the caller's.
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
  explicit HocExporter(const SWCP::Graph& graph);

  // `swcNumbers`: vertex id to its number in the SWC export; a vertex
  // without one is written with 0. False when the file cannot be opened.
  bool Write(const boost::filesystem::path& path, const std::string& projectName,
             const std::map<int64_t, int64_t>& swcNumbers) const;
  std::string GetTypeName(int32_t type) const;
  const std::vector<std::shared_ptr<HocSection>>& GetSections() const { return m_sections; }
  // Vertices of the graph no section holds.
  int64_t CountLeftOut() const;

 private:
  struct PendingVertex {
    int64_t id;
    std::shared_ptr<HocSection> section;
  };
  void SplitIntoSections();
  // Walks the component of `start`; closed sections are appended.
  void WalkFrom(int64_t start, std::vector<int64_t>& endpoints);
  std::string Text(const std::string& projectName, const std::map<int64_t, int64_t>& swcNumbers) const;
  std::string SectionText(size_t index, const std::map<int64_t, int64_t>& swcNumbers) const;
  size_t PositionOf(const std::shared_ptr<HocSection>& section) const;

  SWCP::Graph m_graph;
  std::vector<std::shared_ptr<HocSection>> m_sections;
  std::map<int32_t, std::string> m_typeNames;
  std::map<int64_t, std::set<int64_t>> m_adjacency;
  // Positions in m_graph.vertices.
  std::map<int64_t, size_t> m_vertexLookup;
  std::vector<int64_t> m_endpoints;
};
