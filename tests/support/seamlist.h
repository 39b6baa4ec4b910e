#pragma once
// The seam list of docs/seams.md as rows: a table with one row a seam,
// | kind | file | key | reached idle | reason |, the file relative to
// sources/. The tests that check the sources and the frame's step tables
// against it read it here.
#include <boost/filesystem/path.hpp>
#include <string>
#include <vector>

namespace SeamList {

struct Row {
  std::string kind;
  std::string file;
  // What the row is found by: a fragment of the remark, message or code,
  // a function's name, or a step ("update 5").
  std::string key;
  std::string what;
  std::string reason;
};

// The list's place in the repository.
inline constexpr const char* kPath = "docs/seams.md";

// The rows of the table in `file`, in their order; the header and its
// rule are not rows. Keys are given in backticks, which are taken off.
std::vector<Row> Read(const boost::filesystem::path& file);

}  // namespace SeamList
