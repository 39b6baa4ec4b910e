/*
 * Checks a path step by step, from existence to folder, readability and file signature, and stops
 * at the first problem. ProjectFileProblem builds the text, the public functions print it to
 * standard error, and the metadata check runs the file check first.
 */
#include "projectfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "hostapi.h"

namespace {

// A project's folder holds its data file under the folder's name
// ("out/stack" holds "out/stack/stack.vqg"): the file meant, when it is there.
std::string ProjectFileIn(const std::filesystem::path& folder) {
  // A trailing slash leaves the filename empty: "out/stack/" is taken as "out/stack", so the name
  // looked for is still "stack.vqg".
  const std::filesystem::path named = folder.filename().empty() ? folder.parent_path() : folder;
  const std::filesystem::path file = named / (named.filename().string() + ".vqg");
  // With an error code the lookup does not throw; a failure counts as no file.
  std::error_code error;
  return std::filesystem::is_regular_file(file, error) ? file.string() : std::string();
}

// Why `path` names no project file; "" when it may name one.
std::string ProjectFileProblem(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) return "there is no project file " + path;
  // Folders are handled before fopen, which can succeed on a directory when opened for reading.
  if (std::filesystem::is_directory(status)) {
    const std::string inside = ProjectFileIn(path);
    return path + " is a folder, not a project file" + (inside.empty() ? "" : "; the project file in it is " + inside);
  }
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    std::fclose(file);
  } else {
    return path + " cannot be read: " + std::strerror(errno);
  }
  if (CSharp_IsAProjectFile(path.c_str()) == 0) return path + " is not a project file: it does not start with \"velq\"";
  return "";
}

}  // namespace

bool CheckProjectFile(const std::string& path, const char* who) {
  const std::string problem = ProjectFileProblem(path);
  if (!problem.empty()) std::fprintf(stderr, "%s: %s\n", who, problem.c_str());
  return problem.empty();
}

bool CheckProjectMetadata(const std::string& path, const char* who) {
  if (!CheckProjectFile(path, who)) return false;
  // Reached only once the path has passed as a project file.
  if (CSharp_IsMetadataInUse(path.c_str()) == 0) return true;
  std::fprintf(stderr, "%s: %s: its metadata database is in use by another program\n", who, path.c_str());
  return false;
}
