#pragma once
// PresentationEntry: one presentation of the cloud library, as its lookup
// answers it. A plain value copied to the host; not the presentation
// library's own entry (PresentationLibrary::PresentationEntry).
#include <cstdint>
#include <string>

struct PresentationEntry {
  int32_t id = 0;
  std::string title;
  std::string author;
  std::string creationDateString;
  std::string description;
  std::string dataURL;
  std::string thumbnailURL;
  bool published = false;
  float dataSizeMB = 0.0f;
};
