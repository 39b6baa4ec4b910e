#pragma once
// The front end's PACS client: the list of servers (kept as JSON text in the
// setting "dicomServerJsonStr"), the study search (C-ECHO, then a Study Root
// C-FIND at study level) and the retrieval of one study into the folder
// "TempDCM" of LocalAppData (dicomretrieval.h). No data members; the front
// end creates one and calls it through the bindings.
//
// Threads: every call blocks its caller until done and starts no thread.
// Searches share nothing but the settings; a retrieval holds process-wide
// state and the storage port, so a second one started while one runs is
// refused (logged). Network waits are bounded by the setting
// "dicomTimeoutSeconds". Failures are logged and give empty results; no
// call throws on bad settings, server answers or arguments, except that a
// "TempDCM" folder that cannot be emptied or made reaches the caller as the
// file system's exception.
#include <vector>

#include "pacs/dicomrecords.h"

class DcmDataset;

class DICOMQuery {
 public:
  // The stored list; elements that are not server objects, or whose members
  // are arrays or objects, are skipped (logged).
  static std::vector<DicomServerInfo> LoadServers();
  // Stores the list (JsonCpp's styled text; an empty list as "null"),
  // saves the settings and calls the variable-changed callback.
  void SaveServers(std::vector<DicomServerInfo> servers);
  // The studies of `server` that match `filter` (name, id, studyDate and
  // modality are sent; empty fields match everything, wildcards and date
  // ranges pass to the server). A filter or port that is not valid is
  // refused before any connection (logged). Matches without a Study
  // Instance UID that Load can ask for are left out (counted in a warning).
  std::vector<DicomEntry> Query(DicomServerInfo server, const DicomEntry& filter);
  // Empties "TempDCM", then moves the study `studyID` (a Study Instance
  // UID) of patient `patientID` from `server` into it.
  void Load(DicomServerInfo server, std::string patientID, std::string studyID);
};

// The network part of Query: appends the matches of `identifier` to
// `results`. Every failure is logged.
void QueryImpl(DicomServerInfo server, DcmDataset identifier, std::vector<DicomEntry>* results);
