#include "online/classroomfilelist.h"

#include <boost/filesystem/path.hpp>

#include "nqframework/nqbase/nqlog.h"

namespace {

// Why a published path cannot be synced; "" when it can.
std::string ClassroomPathProblem(const ClassroomPublishedFile& file) {
  if (file.fileName.empty() || file.fileName == "." || file.fileName == "..") return "has no plain file name";
  if ((file.folder + file.fileName).find_first_of(",;") != std::string::npos) {
    return "holds a separator of the download request (\",\" or \";\")";
  }
  return "";
}

}  // namespace

namespace ClassroomFileList {

std::vector<ClassroomPublishedFile> ReadPublished(const Json::Value& reply) {
  std::vector<ClassroomPublishedFile> files;
  if (!reply.isObject()) return files;
  for (const std::string& path : reply.getMemberNames()) {
    const boost::filesystem::path published(path);
    ClassroomPublishedFile file;
    file.path = path;
    file.folder = published.parent_path().string();
    file.fileName = published.filename().string();
    file.stem = published.stem().string();
    file.extension = published.extension().string();
    const std::string problem = ClassroomPathProblem(file);
    if (!problem.empty()) {
      LOG_WARNING("The published file %s %s and is skipped", path.c_str(), problem.c_str());
      continue;
    }
    const Json::Value& checksum = reply[path];
    file.hasChecksum = checksum.isString();
    if (file.hasChecksum) file.checksum = checksum.asString();
    files.push_back(std::move(file));
  }
  return files;
}

std::vector<std::string> ReadAddresses(const Json::Value& reply, size_t expected) {
  if (!reply.isArray() || reply.size() != expected) {
    LOG_ERROR("Wrong number of presigned URLs. Aborting sync");
    return {};
  }
  std::vector<std::string> addresses;
  for (Json::ArrayIndex i = 0; i < reply.size(); ++i) {
    addresses.push_back(reply[i].isString() ? reply[i].asString() : std::string());
  }
  return addresses;
}

}  // namespace ClassroomFileList
