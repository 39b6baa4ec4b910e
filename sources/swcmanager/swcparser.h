#pragma once
// SWCP::Parser: reads SWC skeleton text into an SWCP::Graph.
//
// A line holds a comment ("#" to the end of the line, kept in the graph's
// meta without the "#"), or a sample of seven numbers: id, type (integers
// in C base-0 syntax: "0x10" is 16, "010" is 8), x, y, z, radius (reals)
// and the parent id (an integer, -1 for a root). Line breaks are "\r\n",
// "\r" or "\n"; a NUL ends the text. Samples are stored as read, with no
// check of ids or parents.
//
// Failures: the first sample with a missing or malformed field, or a
// character that starts no sample, stops the read with false; the samples
// before it stay in the graph and one report line naming the 1-based line
// goes to the error text. Reports accumulate over the parser's life, oldest
// first; nothing clears them.
//
// Thread: one at a time per parser. Reusable: each read starts afresh.
#include <cstdint>
#include <istream>
#include <sstream>
#include <string>

#include "swcmanager/swcgraph.h"

namespace SWCP {

class Parser {
 public:
  Parser() = default;

  // Gathers the stream to its end, then reads the text.
  bool ReadSWC(std::istream& in, Graph& graph);
  bool ReadSWC(const char* text, Graph& graph);
  // The whole file (a disk path), read in one piece; false with a report
  // when it cannot be opened.
  bool ReadSWCFromFile(const char* path, Graph& graph);

  std::string GetErrorMessage() const { return m_error.str(); }

 private:
  bool ReadSample(int64_t id, Graph& graph);
  // The number at the read position, leading white space skipped (line
  // breaks counted); false leaves the position where the number was
  // expected.
  bool ReadInteger(int64_t& value);
  bool ReadReal(double& value);
  void SkipBlanks();
  // Consumes the line break at the read position; false when there is none.
  bool SkipLineBreak();
  void ReadComment(Graph& graph);
  bool Fail(const char* what);

  const char* m_position = nullptr;
  // The text's terminating NUL.
  const char* m_end = nullptr;
  int32_t m_line = 0;
  std::stringstream m_error;
};

}  // namespace SWCP
