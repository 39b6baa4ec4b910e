/*
 * Confines a model's file references to the model's own folder. The constructor fixes the folder
 * in canonical form, and Resolve brings each reference to the same form before comparing the two,
 * component by component.
 */
#include "foundation/meshset/modelfolder.h"

#include <algorithm>

#include <boost/filesystem/operations.hpp>

ModelFolder::ModelFolder(const std::string& modelPath) {
  const boost::filesystem::path parent = boost::filesystem::path(modelPath).parent_path();
  boost::system::error_code failed;
  m_folder = boost::filesystem::canonical(parent.empty() ? boost::filesystem::current_path() : parent, failed);
  // An empty folder marks the failure and makes Resolve refuse each reference.
  if (failed) m_folder.clear();
}

bool ModelFolder::Resolve(const std::string& reference, boost::filesystem::path& file, std::string& error) const {
  const boost::filesystem::path named(reference);
  if (reference.empty() || reference.find('\0') != std::string::npos) {
    error = "the reference \"" + reference + "\" names no file";
    return false;
  }
  if (named.has_root_path()) {
    error = reference + " is an absolute path; a model may only name files in its own folder";
    return false;
  }
  boost::system::error_code failed;
  // Follows links and removes ".." before the comparison, and accepts a file that does not exist,
  // so a missing file is left for the opener to notice. Comparing components keeps /m/ab from
  // passing as part of /m/a.
  const boost::filesystem::path resolved = boost::filesystem::weakly_canonical(m_folder / named, failed);
  // Inside when the folder's components begin the file's, and the file is
  // more than the folder itself.
  const bool inside = !failed && !m_folder.empty() &&
                      std::distance(resolved.begin(), resolved.end()) >
                          std::distance(m_folder.begin(), m_folder.end()) &&
                      std::equal(m_folder.begin(), m_folder.end(), resolved.begin());
  if (!inside) {
    error = reference + " lies outside the model's folder " + m_folder.string() + "; it is not read";
    return false;
  }
  file = resolved;
  return true;
}
