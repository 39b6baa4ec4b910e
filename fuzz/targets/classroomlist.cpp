// The classroom back end's replies about published files, as the file
// sync reads them: the input is the reply body, read as the list of
// published files and as the download addresses for that many. Whatever
// arrives, every file kept has a plain name and a request entry of exactly
// one ";" and no ",".
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include <json/reader.h>

#include "fuzzinput.h"
#include "online/classroomfilelist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  const char* text = reinterpret_cast<const char*>(data);
  Json::Value reply;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (size > 0 && !reader->parse(text, text + size, &reply, nullptr)) return 0;
  const std::vector<ClassroomPublishedFile> files = ClassroomFileList::ReadPublished(reply);
  for (const ClassroomPublishedFile& file : files) {
    const std::string entry = file.RequestEntry();
    if (std::count(entry.begin(), entry.end(), ';') != 1 || entry.find(',') != std::string::npos) std::abort();
    if (file.fileName.empty() || file.fileName == "." || file.fileName == "..") std::abort();
  }
  ClassroomFileList::ReadAddresses(reply, files.size());
  return 0;
}
