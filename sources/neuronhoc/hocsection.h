#pragma once
// HocSection: one unbranched NEURON section of a hoc morphology file, as
// the hoc reader finds it and the hoc writer cuts it: its points in order,
// the structure type they share and the section (and which end of it) its
// start joins.
// A plain value shared between a section list and its children's parent
// references; any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "swcmanager/swcgraph.h"

struct HocSection {
  // The name the block line read gives ("sections[3]", "soma"); empty for
  // every section the writer cuts.
  std::string name;
  // The number in brackets on the block line read; 0 when it has none, and
  // 0 for every section the writer cuts.
  int32_t number = 0;
  int32_t type = 0;
  std::vector<SWCP::Vertex> points;
  // Empty for a section connected to nothing.
  std::shared_ptr<HocSection> parent;
  // Where on the parent the start joins, as a fraction of the parent's
  // length: 0 its first point, 1 its last (the writer's only ones).
  double parentPosition = 1.0;
};
