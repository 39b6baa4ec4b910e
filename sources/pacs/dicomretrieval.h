#pragma once
// Pulls one study from a PACS server with C-MOVE (Patient Root, study
// level) while serving, on the same thread, the storage association the
// server opens back to the storage port. Every received instance becomes
// "<modality>.<SOP Instance UID>" in the request's folder.
//
// What the storage side accepts: only associations whose calling AE title
// is the called server's and whose address is one the server's host
// resolves to, and only while a retrieval runs (the port is open for that
// time only). An instance whose SOP Instance UID is not 1 to 64 digits and
// points is answered 0xC000 and not written, so no peer text steers where a
// file goes.
//
// Threads: blocks the caller; retrievals never overlap (a second one
// started while one runs is refused). Each network wait (connect,
// association, every DIMSE message) ends after `timeoutSeconds`.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

class StudyRetrieval {
 public:
  struct Request {
    std::string host;
    uint16_t port = 0;  // 0: only empty the folder
    std::string calledAETitle;
    std::string ownAETitle;  // also the move destination
    uint16_t storagePort = 1117;
    std::string patientID;
    std::string studyInstanceUID;
    // Where instances land; emptied and made again first when asked (a
    // failure there throws the file system's error).
    boost::filesystem::path folder;
    bool emptyFolderFirst = false;
    uint32_t timeoutSeconds = 30;
  };

  // The final C-MOVE statuses that count as a warning and as a failure.
  static constexpr int kWarningStatus = 68;
  static constexpr int kFailureStatus = 69;

  // False when every instance the server announced arrived and its final
  // C-MOVE status was success (or cancel); true otherwise: the retrieval
  // could not start or was refused (another one runs, or the study UID or
  // patient ID is not one), the server rejected the association or did not
  // answer, the association broke during the move, the final status was a
  // warning or a failure, or fewer instances arrived than it announced.
  // Files already written stay. The last line logged says which, naming
  // the study, the server, the cause and how many instances arrived.
  static bool Run(const Request& request);

  // Whether a storage association from `callingAETitle` at `address` is
  // the server of `request` (`serverAddresses`: what its host resolves to).
  static bool IsServerPeer(const std::string& callingAETitle, const std::string& address,
                           const std::string& calledAETitle,
                           const std::vector<std::string>& serverAddresses);
};
