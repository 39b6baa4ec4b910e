#include "pacs/dicomquery.h"

#include <algorithm>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcspchrs.h>
#include <dcmtk/dcmnet/scu.h>
#include <json/json.h>

#include "configsettings/configmanager.h"
#include "misc/filehelpers/commentedjson.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"
#include "pacs/dicomkeys.h"
#include "pacs/dicomretrieval.h"

namespace {

constexpr const char* kServersSetting = "dicomServerJsonStr";
constexpr const char* kOwnAETitleSetting = "aeTitle";
constexpr const char* kTimeoutSetting = "dicomTimeoutSeconds";
constexpr const char* kStoragePortSetting = "dicomStoragePort";
constexpr const char* kRetrievalFolder = "TempDCM";

OFLogger QueryLogger() { return OFLog::getLogger("dcmtk.dcmnet"); }

// A member as text; false for an array or an object.
bool MemberText(const Json::Value& server, const char* name, std::string& text) {
  const Json::Value& value = server[name];
  if (value.isArray() || value.isObject()) return false;
  text = value.isNull() ? std::string() : value.asString();
  return true;
}

bool ReadServer(const Json::Value& element, DicomServerInfo& server) {
  if (element.isNull()) return true;
  if (!element.isObject()) return false;
  return MemberText(element, "name", server.name) &&
         MemberText(element, "aeTitle", server.aeTitle) &&
         MemberText(element, "host", server.host) && MemberText(element, "port", server.port);
}

std::string ElementText(DcmItem& item, const DcmTagKey& tag) {
  OFString value;
  return item.findAndGetOFStringArray(tag, value).good() ? std::string(value.c_str())
                                                         : std::string();
}

DicomEntry ReadKeys(DcmDataset& identifier) {
  DicomEntry entry;
  entry.studyID = ElementText(identifier, DCM_StudyInstanceUID);
  entry.name = ElementText(identifier, DCM_PatientName);
  entry.id = ElementText(identifier, DCM_PatientID);
  entry.studyDate = ElementText(identifier, DCM_StudyDate);
  entry.studyDescription = ElementText(identifier, DCM_StudyDescription);
  entry.modality = ElementText(identifier, DCM_ModalitiesInStudy);
  return entry;
}

// Whether `text` starts an escape sequence back to ASCII at `at` (JIS X
// 0201's roman half counts as ASCII).
bool EscapesToAscii(const std::string& text, size_t at) {
  return text.compare(at, 3, "\x1b(B") == 0 || text.compare(at, 3, "\x1b(J") == 0;
}

// What can be read of a text whose character set cannot be converted: its
// ASCII characters, each run of other bytes (or of a set an escape sequence
// switched to, until one switches back) as "?". Writers switch back before
// every delimiter, so a "^" in between is part of a two-byte character.
std::string AsciiOnly(const std::string& text) {
  std::string shown;
  bool foreign = false;
  for (size_t at = 0; at < text.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == 0x1b) {
      foreign = !EscapesToAscii(text, at);
      at += EscapesToAscii(text, at) ? 2 : 0;
      continue;
    }
    const bool unreadable = foreign || c >= 0x80 || c < 0x20;
    if (!unreadable)
      shown += static_cast<char>(c);
    else if (shown.empty() || shown.back() != '?')
      shown += '?';
  }
  return shown;
}

// `text` converted in place; false when it cannot be.
bool ConvertText(DcmSpecificCharacterSet& converter, std::string& text, const char* delimiters) {
  OFString converted;
  if (converter.convertString(OFString(text.data(), text.size()), converted, delimiters).bad())
    return false;
  text.assign(converted.c_str(), converted.length());
  return DicomKeys::IsUTF8(text);
}

// The match's texts in UTF-8, converted from the character set it declares.
// Texts of a set that cannot be converted keep their ASCII characters
// (warned).
DicomEntry ReadEntry(DcmDataset& identifier) {
  DicomEntry entry = ReadKeys(identifier);
  DicomEntry converted = entry;
  const std::string charset = ElementText(identifier, DCM_SpecificCharacterSet);
  DcmSpecificCharacterSet converter;
  // A person name's code extensions start again after each of its delimiters.
  if (converter.selectCharacterSet(charset.c_str()).good() && ConvertText(converter, converted.name, "\\^=") &&
      ConvertText(converter, converted.id, "\\") && ConvertText(converter, converted.studyDescription, "\\"))
    return converted;
  Log(1,
      "The character set \"%s\" of study %s is not known: its characters beyond ASCII are shown "
      "as \"?\"",
      charset.c_str(), AsciiOnly(entry.studyID).c_str());
  entry.name = AsciiOnly(entry.name);
  entry.id = AsciiOnly(entry.id);
  entry.studyDescription = AsciiOnly(entry.studyDescription);
  return entry;
}

// The keys of the user's filter; one with characters beyond ASCII is
// declared as UTF-8, which is how the front end hands text over.
void PutFilterKeys(const DicomEntry& filter, DcmDataset& identifier) {
  const auto ascii = [](const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  if (!ascii(filter.name) || !ascii(filter.id))
    identifier.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
  identifier.putAndInsertString(DCM_PatientName, filter.name.c_str());
  identifier.putAndInsertString(DCM_PatientID, filter.id.c_str());
  identifier.putAndInsertString(DCM_StudyDate, filter.studyDate.c_str());
  identifier.putAndInsertString(DCM_ModalitiesInStudy, filter.modality.c_str());
}

Uint32 TimeoutSeconds() {
  const int seconds = ConfigManager::GetIntVariable(kTimeoutSetting);
  return static_cast<Uint32>(seconds > 0 ? seconds : 30);
}

// The uncompressed transfer syntaxes, explicit little endian first.
OFList<OFString> UncompressedSyntaxes() {
  OFList<OFString> syntaxes;
  syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
  syntaxes.push_back(UID_BigEndianExplicitTransferSyntax);
  syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
  return syntaxes;
}

T_ASC_PresentationContextID FindContext(DcmSCU& scu) {
  for (const char* syntax : {UID_LittleEndianExplicitTransferSyntax,
                             UID_BigEndianExplicitTransferSyntax,
                             UID_LittleEndianImplicitTransferSyntax}) {
    const T_ASC_PresentationContextID id =
        scu.findPresentationContextID(UID_FINDStudyRootQueryRetrieveInformationModel, syntax);
    if (id != 0) return id;
  }
  return 0;
}

// Why no association with `server` could be made, in words. The library
// keeps the reason of a rejection to itself.
std::string AssociationFailure(const OFCondition& condition, const DicomServerInfo& server) {
  if (condition == DUL_ASSOCIATIONREJECTED)
    return "the server rejected the association (it may not know the called AE title \"" + server.aeTitle +
           "\" or ours, \"" + ConfigManager::GetStringVariable(kOwnAETitleSetting) + "\")";
  return std::string("no association could be made (") + condition.text() + ")";
}

}  // namespace

std::vector<DicomServerInfo> DICOMQuery::LoadServers() {
  Json::Value root;
  std::string errors;
  CommentedJson::Parse(ConfigManager::GetStringVariable(kServersSetting), root, errors);
  std::vector<DicomServerInfo> servers;
  if (!root.isArray() && !root.isObject()) return servers;
  int skipped = 0;
  for (const Json::Value& element : root) {
    DicomServerInfo server;
    if (ReadServer(element, server))
      servers.push_back(server);
    else
      ++skipped;
  }
  if (skipped > 0) Log(1, "Skipped %d malformed entries of the stored PACS server list", skipped);
  return servers;
}

void DICOMQuery::SaveServers(std::vector<DicomServerInfo> servers) {
  Json::Value root;
  for (const DicomServerInfo& server : servers) {
    Json::Value element;
    element["name"] = server.name;
    element["aeTitle"] = server.aeTitle;
    element["host"] = server.host;
    element["port"] = server.port;
    root.append(element);
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // The stored text keeps the styled writer's layout that earlier lists
  // were written in.
  Json::StyledWriter writer;
#pragma GCC diagnostic pop
  // Saves the settings and calls the variable-changed callback.
  ConfigManager::SetStringVariable(kServersSetting, writer.write(root));
}

std::vector<DicomEntry> DICOMQuery::Query(DicomServerInfo server, const DicomEntry& filter) {
  std::vector<DicomEntry> results;
  std::string error;
  uint16_t port = 0;
  if (!DicomKeys::IsValidFilter(filter, error)) {
    Log(2, "The study search was not sent: %s", error.c_str());
    return results;
  }
  if (!DicomKeys::ParsePort(server.port, port)) {
    Log(2, "The study search was not sent: the port of %s is not a number from 1 to 65535",
        server.host.c_str());
    return results;
  }
  DcmDataset identifier;
  identifier.putAndInsertString(DCM_QueryRetrieveLevel, "STUDY");
  identifier.putAndInsertString(DCM_StudyInstanceUID, "");
  identifier.putAndInsertString(DCM_StudyID, "");
  identifier.putAndInsertString(DCM_StudyDescription, "");
  PutFilterKeys(filter, identifier);
  QueryImpl(server, identifier, &results);
  return results;
}

void QueryImpl(DicomServerInfo server, DcmDataset identifier, std::vector<DicomEntry>* results) {
  uint16_t port = 0;
  if (!DicomKeys::ParsePort(server.port, port)) {
    Log(2, "Unable to set up the network: the port is not a number from 1 to 65535");
    return;
  }
  const Uint32 timeout = TimeoutSeconds();
  DcmSCU scu;
  scu.setAETitle(ConfigManager::GetStringVariable(kOwnAETitleSetting).c_str());
  scu.setPeerHostName(server.host.c_str());
  scu.setPeerPort(port);
  scu.setPeerAETitle(server.aeTitle.c_str());
  scu.setACSETimeout(timeout);
  scu.setConnectionTimeout(static_cast<Sint32>(timeout));
  // A server that stops answering must not hold the caller forever.
  scu.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
  scu.setDIMSETimeout(timeout);
  const OFList<OFString> syntaxes = UncompressedSyntaxes();
  for (const char* model : {UID_FINDStudyRootQueryRetrieveInformationModel,
                            UID_MOVEStudyRootQueryRetrieveInformationModel,
                            UID_MOVEPatientRootQueryRetrieveInformationModel,
                            UID_VerificationSOPClass})
    scu.addPresentationContext(model, syntaxes);

  OFCondition condition = scu.initNetwork();
  if (condition.bad()) {
    Log(2, "Unable to set up the network: %s", condition.text());
    return;
  }
  condition = scu.negotiateAssociation();
  if (condition.bad()) {
    Log(2, "The study search on %s at %s:%u failed: %s", server.aeTitle.c_str(), server.host.c_str(),
        static_cast<unsigned>(port), AssociationFailure(condition, server).c_str());
    return;
  }
  condition = scu.sendECHORequest(0);
  if (condition.bad()) Log(2, "Could not process C-ECHO with the server: %s", condition.text());
  const T_ASC_PresentationContextID context = FindContext(scu);
  if (context == 0) Log(2, "There is no uncompressed presentation context for Study Root FIND");

  OFList<QRResponse*> responses;
  condition = scu.sendFINDRequest(context, &identifier, &responses);
  if (condition.good()) {
    // A match is a study only with a UID a retrieval can ask for.
    size_t leftOut = 0;
    for (QRResponse* response : responses) {
      if (response->m_dataset == nullptr) continue;
      const DicomEntry entry = ReadEntry(*response->m_dataset);
      if (!DicomKeys::IsUID(entry.studyID)) {
        ++leftOut;
        continue;
      }
      results->push_back(entry);
      OFLOG_DEBUG(QueryLogger(), "Study of " << results->back().name.c_str());
    }
    if (leftOut > 0)
      Log(1, "Left out %zu matches of the study search whose Study Instance UID is missing or not a UID",
          leftOut);
    Log(0, "There are %zu studies available", results->size());
  } else {
    Log(2, "Unable to retrieve all studies: %s", condition.text());
  }
  for (QRResponse* response : responses) delete response;
  scu.closeAssociation(DCMSCU_RELEASE_ASSOCIATION);
}

void DICOMQuery::Load(DicomServerInfo server, std::string patientID, std::string studyID) {
  StudyRetrieval::Request request;
  request.host = server.host;
  request.calledAETitle = server.aeTitle;
  request.ownAETitle = ConfigManager::GetStringVariable(kOwnAETitleSetting);
  request.patientID = patientID;
  request.studyInstanceUID = studyID;
  request.folder = NQ::FileSystem::GetAbsolutePath(kRetrievalFolder, NQ::Location::LocalAppData);
  request.emptyFolderFirst = true;
  request.timeoutSeconds = TimeoutSeconds();
  const int storagePort = ConfigManager::GetIntVariable(kStoragePortSetting);
  if (!DicomKeys::ParsePort(server.port, request.port) || storagePort < 1 || storagePort > 65535) {
    LOG_WARNING("Could not load study %s from %s.", studyID.c_str(), server.host.c_str());
    // Still empties the folder, which must only ever hold the last pull.
    request.port = 0;
  }
  request.storagePort = static_cast<uint16_t>(storagePort);
  StudyRetrieval::Run(request);
}
