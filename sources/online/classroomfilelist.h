#pragma once
// ClassroomFileList: the classroom back end's replies about a class's
// published files, read as the file sync uses them. The list
// ("getAdminFiles") is an object from each file's published path (folder
// and name, "/"-separated) to its checksum text; the download reply
// ("getAdminFileDownloadURLs") is an array of one presigned address per
// file asked for, in order.
//
// A published name becomes a file in the sync's own folder and a
// "folder;name" entry of a comma-joined download request, so a path whose
// name is not one plain component ("", ".", ".."), or whose folder or name
// holds a separator of the request ("," or ";"), is left out with a
// warning: it could not be asked for or would land elsewhere.
//
// Plain functions of the replies; any thread.
#include <string>
#include <vector>

#include <json/value.h>

struct ClassroomPublishedFile {
  std::string path;       // as published
  std::string folder;     // the path's parent, "" for none
  std::string fileName;   // its last component
  std::string stem;       // fileName without its extension
  std::string extension;  // from the last ".", "" for none
  // The checksum text; empty with `hasChecksum` false when the list gives
  // something else (such a file matches no local copy).
  std::string checksum;
  bool hasChecksum = false;

  // The file's entry of a download request.
  std::string RequestEntry() const { return folder + ";" + fileName; }
};

namespace ClassroomFileList {

// The files of a list reply, in the reply's member order; none when the
// reply is not an object.
std::vector<ClassroomPublishedFile> ReadPublished(const Json::Value& reply);
// The addresses of a download reply for `expected` files, in order (an
// entry that is not text is ""); none, logged, when the reply is not an
// array of exactly that many.
std::vector<std::string> ReadAddresses(const Json::Value& reply, size_t expected);

}  // namespace ClassroomFileList
