#include "datalibraries/librarypaths.h"

namespace LibraryPaths {

using boost::filesystem::path;

bool IsContained(const path& relative) {
  if (relative.empty() || relative.has_root_path()) return false;
  return std::all_of(relative.begin(), relative.end(), [](const path& part) { return IsPlainName(part.string()); });
}

bool IsPlainName(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

bool IsAtOrBelow(const path& entry, const path& folder) {
  auto part = entry.begin();
  for (const path& level : folder) {
    if (part == entry.end() || *part != level) return false;
    ++part;
  }
  return true;
}

path Reparented(const path& entry, const path& from, const path& to) {
  path moved = to;
  auto part = entry.begin();
  for (auto level = from.begin(); level != from.end() && part != entry.end(); ++level) ++part;
  for (; part != entry.end(); ++part) moved /= *part;
  return moved;
}

}  // namespace LibraryPaths
