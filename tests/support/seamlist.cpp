/*
 * Loads the file whole, then takes the lines that begin with a bar and a space, cuts them into
 * trimmed cells and keeps those with exactly five cells that are neither header nor rule.
 */
#include "support/seamlist.h"

#include <sstream>

#include "support/sourcetext.h"

namespace SeamList {

namespace {

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  std::string cell = text.substr(first, last - first + 1);
  if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`') cell = cell.substr(1, cell.size() - 2);
  return cell;
}

// A cell ends at a bar, so text after the last bar is dropped: "| a | b |" gives "a" and "b". A
// bar inside backticks splits the cell too.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 1;
  for (size_t bar = line.find('|', start); bar != std::string::npos; bar = line.find('|', start)) {
    cells.push_back(Trimmed(line.substr(start, bar - start)));
    start = bar + 1;
  }
  return cells;
}

}  // namespace

std::vector<Row> Read(const boost::filesystem::path& file) {
  std::vector<Row> rows;
  std::istringstream text(SourceText::Read(file));
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("| ", 0) != 0) continue;
    const std::vector<std::string> cells = Cells(line);
    if (cells.size() != 5 || cells[0] == "kind" || cells[0].rfind("---", 0) == 0) continue;
    rows.push_back({cells[0], cells[1], cells[2], cells[3], cells[4]});
  }
  return rows;
}

}  // namespace SeamList
