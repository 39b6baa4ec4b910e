#pragma once
// The PACS client's two records: a configured server and one study found
// (which also serves as the search filter). Plain values, any thread.
#include <string>

struct DicomServerInfo {
  std::string name;     // chosen by the user
  std::string aeTitle;  // the server's (called) application entity title
  std::string host;
  std::string port;     // decimal text, 1 to 65535
};

struct DicomEntry {
  std::string name;              // Patient's Name (0010,0010)
  std::string id;                // Patient ID (0010,0020)
  std::string studyDate;         // Study Date (0008,0020)
  std::string studyID;           // Study Instance UID (0020,000D), not Study ID
  std::string studyDescription;  // Study Description (0008,1030); results only
  std::string modality;          // Modalities in Study (0008,0061), values joined by "\"
};
