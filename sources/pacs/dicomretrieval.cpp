/*
 * Pulls one study from a PACS server into a folder with C-MOVE: the request goes out on one
 * association, and the server delivers the instances on another that it opens back to the storage
 * port. StudyRetrieval::Run takes the single slot, prepares the folder, checks the keys and opens
 * the network; MoveOverNetwork and Move then make the association and stay inside DIMSE_moveUser
 * until the final response. That call runs SubAssociationCallback and MoveCallback on the same
 * thread, so the Retrieval they share through void pointers needs no lock. It gathers the counts
 * and the first cause of failure, from which ReportEnd makes the closing log line and the result,
 * where true means not whole.
 */
#include "pacs/dicomretrieval.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dimse.h>
#include <dcmtk/dcmnet/diutil.h>

#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"
#include "pacs/dicomkeys.h"

namespace {

// The largest PDU in bytes this side offers to receive, on the association it requests and on the
// storage associations it accepts alike.
constexpr long kMaxPDU = 16384;

// Process-wide, because the storage port and the library's global settings are shared by the whole
// process, not by one caller.
std::atomic<bool> g_retrieving{false};

// Holds the one retrieval slot for its lifetime, also when the folder
// operations throw.
class RetrievalSlot {
 public:
  // exchange sets the flag and returns its old value in one atomic step, so of two threads
  // arriving together exactly one sees false and gets the slot.
  RetrievalSlot() : m_taken(!g_retrieving.exchange(true)) {}
  ~RetrievalSlot() {
    // A refused holder must leave the flag alone; clearing it here would free the slot of the
    // retrieval that is still running.
    if (m_taken) g_retrieving = false;
  }
  bool Taken() const { return m_taken; }

 private:
  bool m_taken;
};

// What one retrieval shares with the library's callbacks.
struct Retrieval {
  // Borrowed from the caller of Run, which blocks until the retrieval is over, so the pointer
  // outlives every callback.
  const StudyRetrieval::Request* request = nullptr;
  // Numeric address texts of the server's host. While the list is empty, IsServerPeer matches
  // nobody and no storage association is accepted.
  std::vector<std::string> serverAddresses;
  int status = 0;
  // Instances whose file was written. ServeStore takes one off again when the exchange fails after
  // the write.
  int stored = 0;
  // Instances the server said the move holds (0 until it says).
  int announced = 0;
  int refusedPeers = 0;
  // Why the retrieval is not whole; the first cause seen, empty while none.
  std::string failure;
  // The storage association open now. The move's loop does not close one
  // still open when the main association breaks; Move does.
  T_ASC_Association* storage = nullptr;
};

// Later causes are often consequences of the first, such as a broken association after a full
// disk, so they do not replace it.
void Fail(Retrieval& retrieval, const std::string& cause) {
  if (retrieval.failure.empty()) retrieval.failure = cause;
}

// The sub-operations a C-MOVE response counts, when it counts them.
int CountedInstances(const T_DIMSE_C_MoveRSP& response) {
  // The four counters are optional in a response, and opts tells which were sent; a missing one
  // adds nothing. With 7 remaining, 3 completed, 1 failed and 0 with warnings the move holds 11
  // instances. Instances only pass from remaining to the other three, so the sum stays the same
  // while the move runs.
  int count = 0;
  if (response.opts & O_MOVE_NUMBEROFREMAININGSUBOPERATIONS) count += response.NumberOfRemainingSubOperations;
  if (response.opts & O_MOVE_NUMBEROFCOMPLETEDSUBOPERATIONS) count += response.NumberOfCompletedSubOperations;
  if (response.opts & O_MOVE_NUMBEROFFAILEDSUBOPERATIONS) count += response.NumberOfFailedSubOperations;
  if (response.opts & O_MOVE_NUMBEROFWARNINGSUBOPERATIONS) count += response.NumberOfWarningSubOperations;
  return count;
}

// Why the server rejected an association, in words.
std::string RejectionReason(const T_ASC_RejectParameters& rejection, const StudyRetrieval::Request& request) {
  switch (rejection.reason) {
    case ASC_REASON_SU_CALLEDAETITLENOTRECOGNIZED:
      return "it does not know the called AE title \"" + request.calledAETitle + "\"";
    case ASC_REASON_SU_CALLINGAETITLENOTRECOGNIZED:
      return "it does not know our AE title \"" + request.ownAETitle + "\"";
    case ASC_REASON_SU_APPCONTEXTNAMENOTSUPPORTED:
      return "it does not support the DICOM application context";
    case ASC_REASON_SP_ACSE_PROTOCOLVERSIONNOTSUPPORTED:
      return "it does not support the protocol version";
    case ASC_REASON_SP_PRES_TEMPORARYCONGESTION:
      return "it is busy";
    case ASC_REASON_SP_PRES_LOCALLIMITEXCEEDED:
      return "it serves as many associations as it allows";
    default:
      return "it gave no reason";
  }
}

// What one instance's store shares with its callback.
struct Store {
  Retrieval* retrieval = nullptr;
  boost::filesystem::path file;  // empty when the UID may not name a file
  // Borrowed from ServeStore's stack; it holds the data set being received together with the
  // file's meta header.
  DcmFileFormat* format = nullptr;
  bool written = false;  // and counted as stored
};

// The texts are compared with the address of each storage peer, so they must be numeric. A host
// with several addresses gives one text for each, since the server may connect back from any of
// them. A failed lookup gives an empty list.
std::vector<std::string> ResolveAddresses(const std::string& host) {
  std::vector<std::string> addresses;
  addrinfo hints{};
  // Without a socket type getaddrinfo would list the same address once for each type it supports.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return addresses;
  for (addrinfo* at = found; at != nullptr; at = at->ai_next) {
    char text[NI_MAXHOST];
    if (getnameinfo(at->ai_addr, at->ai_addrlen, text, sizeof(text), nullptr, 0,
                    NI_NUMERICHOST) == 0)
      addresses.push_back(text);
  }
  freeaddrinfo(found);
  return addresses;
}

// Transfer syntaxes the storage side takes, compressed ones first so that
// an instance keeps the syntax the server holds it in.
const char* kStorageSyntaxes[] = {
    UID_JPEG2000TransferSyntax, UID_JPEG2000LosslessOnlyTransferSyntax,
    UID_JPEGProcess2_4TransferSyntax, UID_JPEGProcess1TransferSyntax,
    UID_JPEGProcess14SV1TransferSyntax, UID_JPEGLSLossyTransferSyntax,
    UID_JPEGLSLosslessTransferSyntax, UID_RLELosslessTransferSyntax,
    UID_MPEG2MainProfileAtMainLevelTransferSyntax, UID_MPEG2MainProfileAtHighLevelTransferSyntax,
    UID_MPEG4HighProfileLevel4_1TransferSyntax, UID_MPEG4BDcompatibleHighProfileLevel4_1TransferSyntax,
    UID_MPEG4HighProfileLevel4_2_For2DVideoTransferSyntax,
    UID_MPEG4HighProfileLevel4_2_For3DVideoTransferSyntax,
    UID_MPEG4StereoHighProfileLevel4_2TransferSyntax, UID_HEVCMainProfileLevel5_1TransferSyntax,
    UID_HEVCMain10ProfileLevel5_1TransferSyntax, UID_DeflatedExplicitVRLittleEndianTransferSyntax,
    UID_LittleEndianExplicitTransferSyntax, UID_BigEndianExplicitTransferSyntax,
    UID_LittleEndianImplicitTransferSyntax};
// Taken from the array itself, so adding a syntax to the list needs no second change.
constexpr int kStorageSyntaxCount = sizeof(kStorageSyntaxes) / sizeof(kStorageSyntaxes[0]);

// Frees an association this side accepted and nulls the caller's pointer. Null is accepted and
// does nothing, which lets error paths call this whether or not an association came about. In the
// move's loop the nulled pointer is also the signal that the next storage association may be
// accepted.
void DropAssociation(T_ASC_Association** association, bool abort) {
  if (*association == nullptr) return;
  // The abort has to go out before the drop, which closes the connection it travels on.
  if (abort) ASC_abortAssociation(*association);
  ASC_dropSCPAssociation(*association);
  ASC_destroyAssociation(association);
  *association = nullptr;
}

// Only sends the rejection; the association still has to be dropped by the caller.
void RefusePeer(T_ASC_Association* association) {
  T_ASC_RejectParameters reject = {ASC_RESULT_REJECTEDPERMANENT, ASC_SOURCE_SERVICEUSER,
                                   ASC_REASON_SU_CALLINGAETITLENOTRECOGNIZED};
  ASC_rejectAssociation(association, &reject);
}

// Takes one association waiting on the storage port, in the order receive, check the peer, choose
// contexts, acknowledge. On return the pointer is either an acknowledged association or null.
OFCondition AcceptStorage(Retrieval& retrieval, T_ASC_Network* net,
                          T_ASC_Association** association) {
  const int timeout = static_cast<int>(retrieval.request->timeoutSeconds);
  OFCondition condition = ASC_receiveAssociation(net, association, kMaxPDU, nullptr, nullptr,
                                                 OFFalse, DUL_NOBLOCK, timeout);
  if (condition.good()) {
    // Copied into strings because the parameters they come from are destroyed together with a
    // refused association.
    const std::string calling = (*association)->params->DULparams.callingAPTitle;
    const std::string address = (*association)->params->DULparams.callingPresentationAddress;
    if (!StudyRetrieval::IsServerPeer(calling, address, retrieval.request->calledAETitle,
                                      retrieval.serverAddresses)) {
      ++retrieval.refusedPeers;
      Log(1, "Refused a storage association from \"%s\" at %s: not the server of this retrieval",
          calling.c_str(), address.c_str());
      RefusePeer(*association);
      DropAssociation(association, false);
      // A stranger on the port is no failure of the retrieval. The pointer is null again, so the
      // move's loop goes on waiting for the real server.
      return EC_Normal;
    }
    // Verification is offered next to the storage classes so that a server may test the connection
    // with C-ECHO, which ServeStorageMessage answers.
    const char* verification[] = {UID_VerificationSOPClass};
    condition = ASC_acceptContextsWithPreferredTransferSyntaxes(
        (*association)->params, verification, 1, kStorageSyntaxes, kStorageSyntaxCount);
    if (condition.good())
      condition = ASC_acceptContextsWithPreferredTransferSyntaxes(
          (*association)->params, dcmAllStorageSOPClassUIDs, numberOfDcmAllStorageSOPClassUIDs,
          kStorageSyntaxes, kStorageSyntaxCount);
  }
  // The acknowledgement tells the peer which contexts were accepted, so it can only follow the
  // choices above.
  if (condition.good()) condition = ASC_acknowledgeAssociation(*association);
  if (condition.good()) {
    Log(0, "Sub-Association Acknowledged (Max Send PDV: %lu)",
        static_cast<unsigned long>((*association)->sendPDVLength));
  } else {
    Log(2, "%s", condition.text());
    // After a failed receive the pointer may still be null, which DropAssociation allows for.
    DropAssociation(association, false);
  }
  return condition;
}

// Two answers in one call: `present` tells a missing or empty UID from one that differs, since
// StoreCallback reports the two cases with different statuses.
bool SameUID(DcmDataset& data, const DcmTagKey& tag, const char* expected, bool& present) {
  OFString value;
  present = data.findAndGetOFString(tag, value).good() && !value.empty();
  return present && value == expected;
}

// Called by DIMSE_storeProvider while an instance comes in. It writes the file and sets the status
// in `response`, which the library sends to the server after the last call.
void StoreCallback(void* data, T_DIMSE_StoreProgress* progress, T_DIMSE_C_StoreRQ* request,
                   char*, DcmDataset** dataset, T_DIMSE_C_StoreRSP* response,
                   DcmDataset** statusDetail) {
  // Earlier calls only report progress; the data set is complete at the end state.
  if (progress->state != DIMSE_StoreEnd) return;
  Store& store = *static_cast<Store*>(data);
  if (*statusDetail != nullptr || dataset == nullptr || *dataset == nullptr) return;
  if (store.file.empty()) {
    Log(2, "bad SOP Instance UID in a store request; the instance was not written");
    response->DimseStatus = STATUS_STORE_Error_CannotUnderstand;
    return;
  }
  if (NQ::FileSystem::IsFile(store.file, NQ::Location::WorkingDir))
    Log(1, "DICOM file already exists, overwriting: %s", store.file.string().c_str());
  // The received data set is part of `format`, so this writes it with its meta header. Passing the
  // original transfer syntax keeps the pixel data as the server sent it, without decoding or
  // recompressing.
  const OFCondition written = store.format->saveFile(
      store.file.string().c_str(), (*dataset)->getOriginalXfer(), EET_UndefinedLength,
      EGL_recalcGL, EPD_noChange);
  if (written.bad()) {
    Log(2, "cannot write DICOM file: %s (%s)", store.file.string().c_str(), written.text());
    Fail(*store.retrieval, "cannot write " + store.file.string() + ": " + written.text());
    response->DimseStatus = STATUS_STORE_Refused_OutOfResources;
    // Removes what a failed write may have left, so that no truncated file stays among the
    // instances. `written` stays false, and ServeStore has no count to take back.
    NQ::FileSystem::Delete(store.file, NQ::Location::WorkingDir);
    return;
  }
  // From here the file is on disk and counts as arrived. The UID checks below change only the
  // status returned to the server; they do not remove the file.
  ++store.retrieval->stored;
  store.written = true;
  bool classPresent = false;
  bool instancePresent = false;
  const bool sameClass =
      SameUID(**dataset, DCM_SOPClassUID, request->AffectedSOPClassUID, classPresent);
  const bool sameInstance =
      SameUID(**dataset, DCM_SOPInstanceUID, request->AffectedSOPInstanceUID, instancePresent);
  if (!classPresent || !instancePresent) {
    Log(2, "bad DICOM file: %s", store.file.filename().string().c_str());
    response->DimseStatus = STATUS_STORE_Error_CannotUnderstand;
  } else if (!sameClass || !sameInstance) {
    response->DimseStatus = STATUS_STORE_Error_DataSetDoesNotMatchSOPClass;
  }
}

// Receives one instance into memory and lets StoreCallback write it. The file is named by modality
// and instance UID: a CT image with the UID 1.2.3 becomes "CT.1.2.3", and a class without a known
// modality gets "OT".
OFCondition ServeStore(Retrieval& retrieval, T_ASC_Association* association,
                       T_DIMSE_Message& message, T_ASC_PresentationContextID context) {
  T_DIMSE_C_StoreRQ& request = message.msg.CStoreRQ;
  Store store;
  store.retrieval = &retrieval;
  // The UID comes from the peer and becomes part of a path. Digits and points alone cannot form a
  // folder separator; for anything else the path stays empty and StoreCallback refuses the
  // instance.
  if (DicomKeys::IsUID(request.AffectedSOPInstanceUID)) {
    const std::string modality = dcmSOPClassUIDToModality(request.AffectedSOPClassUID, "OT");
    store.file = retrieval.request->folder / (modality + "." + request.AffectedSOPInstanceUID);
  }
  Log(0, "Received Store Request (MsgID %u, %s)", request.MessageID,
      dcmSOPClassUIDToModality(request.AffectedSOPClassUID, "OT"));
  DcmFileFormat format;
  format.getMetaInfo()->putAndInsertString(DCM_SourceApplicationEntityTitle,
                                           association->params->DULparams.callingAPTitle);
  store.format = &format;
  // Handing the library the data set inside `format`, and no file name, makes it receive straight
  // into the object that StoreCallback saves.
  DcmDataset* dataset = format.getDataset();
  const OFCondition condition = DIMSE_storeProvider(
      association, context, &request, nullptr, OFTrue, &dataset, StoreCallback, &store,
      DIMSE_NONBLOCKING, static_cast<int>(retrieval.request->timeoutSeconds));
  if (condition.bad()) {
    Log(2, "Store SCP Failed: %s", condition.text());
    // The exchange can still fail after the file was written, for example while the response is
    // sent. The server then does not know the instance arrived, so both the file and its count are
    // undone.
    if (!store.file.empty()) NQ::FileSystem::Delete(store.file, NQ::Location::WorkingDir);
    if (store.written) --retrieval.stored;
  }
  return condition;
}

OFCondition ServeStorageMessage(Retrieval& retrieval, T_ASC_Association** association) {
  // A poll with a timeout of 0. Waiting here would keep the move's loop from reading responses on
  // the main association.
  if (!ASC_dataWaiting(*association, 0)) return DIMSE_NODATAAVAILABLE;
  T_DIMSE_Message message;
  T_ASC_PresentationContextID context = 0;
  OFCondition condition =
      DIMSE_receiveCommand(*association, DIMSE_NONBLOCKING,
                           static_cast<int>(retrieval.request->timeoutSeconds), &context,
                           &message, nullptr);
  if (condition.good()) {
    switch (message.CommandField) {
      case DIMSE_C_ECHO_RQ:
        condition = DIMSE_sendEchoResponse(*association, context, &message.msg.CEchoRQ,
                                           STATUS_Success, nullptr);
        break;
      case DIMSE_C_STORE_RQ:
        condition = ServeStore(retrieval, *association, message, context);
        break;
      default:
        Log(2, "Expected C-ECHO or C-STORE request but received DIMSE command 0x%04x",
            static_cast<unsigned>(message.CommandField));
        // Treated like any other failure below: the association is aborted.
        condition = DIMSE_BADCOMMANDTYPE;
    }
  }
  // A release is a normal end and must be acknowledged before the drop. After a peer's abort there
  // is nobody left to answer. Any other failure leaves the exchange in an unknown state, so this
  // side aborts.
  if (condition == DUL_PEERREQUESTEDRELEASE) {
    ASC_acknowledgeRelease(*association);
    DropAssociation(association, false);
  } else if (condition == DUL_PEERABORTEDASSOCIATION) {
    DropAssociation(association, false);
  } else if (condition.bad()) {
    Log(2, "DIMSE failure (aborting sub-association): %s", condition.text());
    DropAssociation(association, true);
  }
  return condition;
}

// The move's loop calls this when the storage side may have work. The pointer belongs to that
// loop: null means no association is open and one may be accepted, otherwise one message of the
// open association is served.
void SubAssociationCallback(void* data, T_ASC_Network* net, T_ASC_Association** association) {
  if (net == nullptr) return;
  Retrieval& retrieval = *static_cast<Retrieval*>(data);
  if (*association == nullptr)
    AcceptStorage(retrieval, net, association);
  else
    ServeStorageMessage(retrieval, association);
  // Copied after every call, since either branch may have opened or dropped the association; Move
  // would otherwise close a stale one.
  retrieval.storage = *association;
}

void MoveCallback(void* data, T_DIMSE_C_MoveRQ*, int count, T_DIMSE_C_MoveRSP* response) {
  Retrieval& retrieval = *static_cast<Retrieval*>(data);
  // The largest sum seen is kept, because a later response may leave out some counters and would
  // give a smaller one.
  retrieval.announced = std::max(retrieval.announced, CountedInstances(*response));
  Log(0, "Received Move Response %d (%s)", count,
      DU_cmoveStatusString(response->DimseStatus));
}

void RecordFinalStatus(Retrieval& retrieval, const T_DIMSE_C_MoveRSP& response) {
  retrieval.announced = std::max(retrieval.announced, CountedInstances(response));
  const Uint16 status = response.DimseStatus;
  // These statuses record no cause of their own. ReportEnd still compares the counts, so a success
  // with instances missing is reported as not whole.
  if (status == STATUS_Success || status == STATUS_MOVE_Cancel_SubOperationsTerminatedDueToCancelIndication)
    return;
  if (status == STATUS_MOVE_Warning_SubOperationsCompleteOneOrMoreFailures) {
    if (retrieval.status == 0) retrieval.status = StudyRetrieval::kWarningStatus;
    Log(1, "Move response with warning status (%s)", DU_cmoveStatusString(status));
  } else {
    retrieval.status = StudyRetrieval::kFailureStatus;
    Log(1, "Move response with error status (%s)", DU_cmoveStatusString(status));
  }
  Fail(retrieval, std::string("the server answered ") + DU_cmoveStatusString(status));
}

// Sends the C-MOVE request and serves both associations until the final response. The caller still
// has to end the main association according to the returned condition.
OFCondition Move(Retrieval& retrieval, T_ASC_Network* net, T_ASC_Association* association) {
  const StudyRetrieval::Request& request = *retrieval.request;
  const T_ASC_PresentationContextID context =
      ASC_findAcceptedPresentationContextID(association,
                                            UID_MOVEPatientRootQueryRetrieveInformationModel);
  if (context == 0) return DIMSE_NOVALIDPRESENTATIONCONTEXTID;
  DcmDataset identifier;
  identifier.putAndInsertString(DCM_QueryRetrieveLevel, "STUDY");
  // In the Patient Root model a study is addressed through its patient, so the patient ID goes
  // along with the study UID.
  identifier.putAndInsertString(DCM_PatientID, request.patientID.c_str());
  identifier.putAndInsertString(DCM_StudyInstanceUID, request.studyInstanceUID.c_str());

  T_DIMSE_C_MoveRQ move;
  // Zeroed so that optional fields count as absent; only those set below are sent.
  std::memset(&move, 0, sizeof(move));
  move.MessageID = association->nextMsgID++;
  OFStandard::strlcpy(move.AffectedSOPClassUID, UID_MOVEPatientRootQueryRetrieveInformationModel,
                      sizeof(move.AffectedSOPClassUID));
  move.Priority = DIMSE_PRIORITY_MEDIUM;
  move.DataSetType = DIMSE_DATASET_PRESENT;
  // The request carries just a title, no address. The server looks up host and port for it in its
  // own configuration, so our AE title must be registered there with the storage port.
  OFStandard::strlcpy(move.MoveDestination, request.ownAETitle.c_str(),
                      sizeof(move.MoveDestination));
  Log(0, "Sending Move Request (MsgID %u)", move.MessageID);

  T_DIMSE_C_MoveRSP response;
  std::memset(&response, 0, sizeof(response));
  DcmDataset* statusDetail = nullptr;
  DcmDataset* responseIdentifiers = nullptr;
  // Passing `net` lets the library watch the storage port and the main association in one loop.
  // That is how instances are received on this thread while the request is still open.
  const OFCondition condition = DIMSE_moveUser(
      association, context, &move, &identifier, MoveCallback, &retrieval, DIMSE_NONBLOCKING,
      static_cast<int>(request.timeoutSeconds), net, SubAssociationCallback, &retrieval,
      &response, &statusDetail, &responseIdentifiers, OFTrue);
  if (condition.good()) {
    RecordFinalStatus(retrieval, response);
    Log(0, "Received Final Move Response (%s)", DU_cmoveStatusString(response.DimseStatus));
  } else {
    Log(2, "Move Request Failed: %s", condition.text());
    Fail(retrieval, std::string("the association broke (") + condition.text() + ")");
  }
  // After a normal end the pointer is already null and this does nothing. When the main
  // association broke, a storage association may still be open and is aborted here.
  DropAssociation(&retrieval.storage, true);
  delete statusDetail;
  delete responseIdentifiers;
  return condition;
}

// Ends the connection in the way the move's result calls for. Only a good move is released; after
// a peer's abort nothing may be sent any more. Destroying the association stays with the caller.
void EndAssociation(T_ASC_Association* association, const OFCondition& moved) {
  if (moved.good()) {
    if (ASC_releaseAssociation(association).bad()) Log(2, "Association Release Failed:");
  } else if (moved == DUL_PEERREQUESTEDRELEASE) {
    Log(2, "Protocol Error: Peer requested release (Aborting)");
    ASC_abortAssociation(association);
  } else if (moved == DUL_PEERABORTEDASSOCIATION) {
    Log(0, "Peer Aborted Association");
  } else {
    Log(2, "Move SCU Failed: %s", moved.text());
    ASC_abortAssociation(association);
  }
}

// The retrieval once the network holds the storage port; the network is
// dropped by the caller.
void MoveOverNetwork(Retrieval& retrieval, T_ASC_Network* net) {
  const StudyRetrieval::Request& request = *retrieval.request;
  T_ASC_Parameters* params = nullptr;
  OFCondition condition = ASC_createAssociationParameters(&params, kMaxPDU);
  if (condition.bad()) {
    Log(2, "%s", condition.text());
    Fail(retrieval, condition.text());
    return;
  }
  ASC_setAPTitles(params, request.ownAETitle.c_str(), request.calledAETitle.c_str(), nullptr);
  const std::string peer = request.host + ":" + std::to_string(request.port);
  ASC_setPresentationAddresses(params, OFStandard::getHostName().c_str(), peer.c_str());
  const char* syntaxes[] = {UID_LittleEndianExplicitTransferSyntax,
                            UID_BigEndianExplicitTransferSyntax,
                            UID_LittleEndianImplicitTransferSyntax};
  // Presentation context IDs must be odd and unique within an association, hence 1 and 3.
  ASC_addPresentationContext(params, 1, UID_FINDPatientRootQueryRetrieveInformationModel,
                             syntaxes, 3);
  ASC_addPresentationContext(params, 3, UID_MOVEPatientRootQueryRetrieveInformationModel,
                             syntaxes, 3);
  Log(0, "Requesting Association");
  T_ASC_Association* association = nullptr;
  condition = ASC_requestAssociation(net, params, &association);
  if (condition.bad()) {
    Log(2, condition == DUL_ASSOCIATIONREJECTED ? "Association Rejected: %s"
                                                : "Association Request Failed: %s",
        condition.text());
    // The rejection is stored in `params`, so it has to be read before the clean-up below destroys
    // them.
    T_ASC_RejectParameters rejection{};
    if (condition == DUL_ASSOCIATIONREJECTED && ASC_getRejectParameters(params, &rejection).good())
      Fail(retrieval, "the server rejected the association: " + RejectionReason(rejection, request));
    else
      Fail(retrieval, std::string("no association could be made (") + condition.text() + ")");
    // An association owns its parameters and frees them with itself. They are destroyed on their
    // own only when none was created; doing both would free them twice.
    if (association != nullptr)
      ASC_destroyAssociation(&association);
    else
      ASC_destroyAssociationParameters(&params);
    return;
  }
  if (ASC_countAcceptedPresentationContexts(params) == 0)
    Log(2, "No Acceptable Presentation Contexts");
  const OFCondition moved = Move(retrieval, net, association);
  EndAssociation(association, moved);
  ASC_destroyAssociation(&association);
}

// The one line that tells how the retrieval ended; true when it is not whole.
bool ReportEnd(Retrieval& retrieval) {
  const StudyRetrieval::Request& request = *retrieval.request;
  // Catches a move that ended without an error but fell short, say 10 files stored of 12
  // announced. A server that sent no counters leaves `announced` at 0, and this check then finds
  // nothing.
  if (retrieval.failure.empty() && retrieval.stored < retrieval.announced)
    Fail(retrieval, "the server sent fewer instances than it announced");
  if (retrieval.failure.empty()) {
    Log(0, "Retrieved %d instances into %s", retrieval.stored, request.folder.string().c_str());
    return false;
  }
  // Reads "10 of 12" when the server gave a total, otherwise just "10".
  const std::string arrived = retrieval.announced > 0 ? std::to_string(retrieval.stored) + " of " +
                                                            std::to_string(retrieval.announced)
                                                      : std::to_string(retrieval.stored);
  Log(2, "The study %s was not retrieved whole from %s at %s:%u: %s; %s instances arrived in %s",
      request.studyInstanceUID.c_str(), request.calledAETitle.c_str(), request.host.c_str(),
      static_cast<unsigned>(request.port), retrieval.failure.c_str(), arrived.c_str(),
      request.folder.string().c_str());
  return true;
}

}  // namespace

// Both must match: the title the server was called by and one of its addresses. A server that
// calls back under another title, or from an address its host name does not resolve to, is
// refused. The comparison is exact text.
bool StudyRetrieval::IsServerPeer(const std::string& callingAETitle, const std::string& address,
                                  const std::string& calledAETitle,
                                  const std::vector<std::string>& serverAddresses) {
  if (callingAETitle != calledAETitle) return false;
  for (const std::string& known : serverAddresses)
    if (known == address) return true;
  return false;
}

bool StudyRetrieval::Run(const Request& request) {
  // Taken before the folder is touched; a second call would otherwise empty the folder that a
  // running retrieval is filling.
  const RetrievalSlot slot;
  if (!slot.Taken()) {
    Log(2, "A study retrieval is already running; this one is refused");
    return true;
  }
  if (request.emptyFolderFirst) {
    // Deleting and making the folder anew drops the previous study's files. Either call may throw,
    // and the slot is then released by its destructor.
    NQ::FileSystem::Delete(request.folder, NQ::Location::WorkingDir);
    NQ::FileSystem::MkDir(request.folder);
  }
  if (!NQ::FileSystem::IsDirectory(request.folder, NQ::Location::WorkingDir)) {
    Log(2, "specified output directory does not exist");
    return true;
  }
  // Port 0 asks for the emptying alone; DICOMQuery::Load sets it when its settings are unusable.
  // It is therefore checked after the folder step and not before.
  if (request.port == 0) return true;
  // The patient ID may have at most 64 characters, and a "\" would turn it into a list of several
  // values. An empty one passes.
  if (!DicomKeys::IsUID(request.studyInstanceUID) || request.patientID.size() > 64 ||
      request.patientID.find('\\') != std::string::npos) {
    Log(2, "The study %s cannot be retrieved: not a study UID and a patient ID",
        request.studyInstanceUID.c_str());
    return true;
  }
  Retrieval retrieval;
  retrieval.request = &request;
  retrieval.serverAddresses = ResolveAddresses(request.host);
  // Both library settings are process-wide and must be in place before the network is opened and
  // associations are made.
  dcmConnectionTimeout.set(static_cast<Sint32>(request.timeoutSeconds));
  // Peers are told apart by their numeric address; a reverse lookup would
  // let whoever controls that DNS zone name themselves.
  dcmDisableGethostbyaddr.set(OFTrue);
  // One network object serves both roles: it listens on the storage port and requests the main
  // association. Opening it first means the port is ready before the server is asked to send
  // anything.
  T_ASC_Network* net = nullptr;
  const OFCondition condition =
      ASC_initializeNetwork(NET_ACCEPTORREQUESTOR, request.storagePort,
                            static_cast<int>(request.timeoutSeconds), &net);
  if (condition.bad()) {
    Log(2, "cannot create network: %s", condition.text());
    Fail(retrieval, "the storage port " + std::to_string(request.storagePort) + " cannot be opened (" +
                        condition.text() + ")");
  } else {
    MoveOverNetwork(retrieval, net);
    ASC_dropNetwork(&net);
  }
  return ReportEnd(retrieval);
}
