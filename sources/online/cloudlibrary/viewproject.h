#pragma once
// ViewProject: one view project of the cloud library, as its lookup
// answers it. A plain value copied to the host; thumbnailData is the
// host's own (the supplier never fills it).
#include <cstdint>
#include <string>

struct ViewProject {
  int32_t id = 0;
  std::string projectName;
  std::string dataURL;
  std::string thumbnailURL;
  std::string thumbnailData;
  std::string citation;
  float dataSizeMB = 0.0f;
  bool published = false;
};
