#pragma once
// SWCP::Generator: writes an SWCP::Graph as SWC text.
//
// The comment lines come first ("#" and the meta text, one line for each
// line of a meta text that holds line ends), then one line per
// vertex in vertex order, " %lld %d %.15g %.15g %.15g %.7g %lld": id, type,
// x, y, z, radius and parent. The parents come from the edges alone (the
// root list is not read): the first edge into a child sets its parent, and
// each further edge into an already parented child re-hangs the chain of
// that edge's parent under the child, so every id has at most one parent.
// A re-hanging that comes back to the child writes "Loop detected!" to the
// error text; the text is written anyway. Edges whose child is no vertex
// give no line.
//
// Failures: only WriteToFile fails, when its file cannot be opened
// (reported). Reports accumulate over the generator's life.
//
// Thread: one at a time per generator; the graph is only read.
#include <ostream>
#include <sstream>
#include <string>

#include "swcmanager/swcgraph.h"

namespace SWCP {

class Generator {
 public:
  Generator() = default;

  bool Write(std::ostream& out, const Graph& graph);
  // Replaces the whole content of `text`.
  bool Write(std::string& text, const Graph& graph);
  // A disk path; an existing file is replaced once the new one is stored
  // whole beside it ("<path>.tmp"), so a failure leaves it as it was.
  // False, with the reason in GetErrorMessage, when its folder is missing
  // or the file cannot be written whole.
  bool WriteToFile(const char* path, const Graph& graph);

  std::string GetErrorMessage() const { return m_error.str(); }

 private:
  std::stringstream m_error;
};

}  // namespace SWCP
