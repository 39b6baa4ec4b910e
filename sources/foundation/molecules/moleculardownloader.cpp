/*
 * Fetches a structure file by identifier, or takes one by path, reads it with the loader its
 * extension calls for and stores the result as a record in the program-data folder. DownloadPDB
 * requests the file and hands it to LoadDownload, which shares Parse with LoadPDB. These calls
 * block until the work is done, while progress and Cancel may come from other threads: the atomic
 * m_state carries a cancellation from step to step, and m_lock guards m_loader and m_request.
 */
#include "foundation/molecules/moleculardownloader.h"

#include <cctype>
#include <stdexcept>

#include <boost/filesystem/path.hpp>

#include "configsettings/configmanager.h"
#include "foundation/molecules/mmcifloader.h"
#include "foundation/molecules/pdbtextloader.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqrecords/structurerecord.h"
#include "online/urlresponse.h"
#include "online/webservice.h"

namespace {

constexpr const char* kPartSuffix = ".part";

bool AllAlphanumeric(const std::string& text, size_t from) {
  for (size_t i = from; i < text.size(); ++i) {
    // The cast is needed because std::isalnum is undefined for negative char values, which bytes
    // above 127 can be.
    if (!std::isalnum(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The match is case-sensitive; the null for any other extension becomes Parse's notification.
std::unique_ptr<PDBLoader> LoaderFor(const std::string& extension) {
  if (extension == ".pdb" || extension == ".ent" || extension == ".brk") {
    return std::make_unique<PDBTextLoader>();
  }
  if (extension == ".cif") return std::make_unique<MMCIFLoader>();
  return nullptr;
}

// Writes the record beside the cache file and moves it over the cache file
// only once complete.
void WriteCacheRecord(const std::string& name, const PDBStructure& structure) {
  const std::string part = name + kPartSuffix;
  NQ::FileHandle file = NQ::FileSystem::OpenFile(part, NQ::IFile::FILE_WRITE, NQ::Location::ProgramData);
  try {
    WriteStructureRecord(file, structure);
    // The handle buffers: a full disk shows at the flush.
    if (!file.Flush()) {
      throw std::runtime_error("The structure record \"" + name + "\" cannot be stored: " +
                               NQ::Storage::LastFailureText());
    }
  } catch (...) {
    file.Close();
    NQ::FileSystem::Delete(part, NQ::Location::ProgramData);
    throw;
  }
  // Closed before the rename, as some platforms refuse to move an open file.
  file.Close();
  if (!NQ::FileSystem::Rename(part, name, NQ::Location::ProgramData)) {
    NQ::FileSystem::Delete(part, NQ::Location::ProgramData);
    throw std::runtime_error("The structure record \"" + name + "\" cannot be stored");
  }
}

}  // namespace

MolecularDownloader::MolecularDownloader() = default;

MolecularDownloader::~MolecularDownloader() = default;

// Accepts a digit and three letters or digits, such as "1abc", or "pdb_" and eight of them, such
// as "pdb_00001abc"; "abcd" fails on its first character. DownloadPDB builds the file name and the
// URL from the text, so it has to be checked first.
bool MolecularDownloader::IsStructureIdentifier(const std::string& identifier) {
  if (identifier.size() == 4) {
    return std::isdigit(static_cast<unsigned char>(identifier[0])) && AllAlphanumeric(identifier, 1);
  }
  return identifier.size() == 12 && identifier.compare(0, 4, "pdb_") == 0 &&
         AllAlphanumeric(identifier, 4);
}

// A failed exchange reloads `expected`, so a Cancel arriving between the load and the exchange is
// seen on the next turn. A plain store could overwrite it.
bool MolecularDownloader::MoveUnlessCancelled(State next) {
  int expected = m_state.load();
  while (expected != Cancelled && !m_state.compare_exchange_weak(expected, next)) {
  }
  return expected != Cancelled;
}

int MolecularDownloader::GetParsingPercentage() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_loader ? m_loader->GetProgress() : 0;
}

void MolecularDownloader::Cancel() {
  // The exchange marks the cancellation before m_lock is taken, and the previous state tells what
  // has to be stopped. Parse works the other way round, publishing its loader and then reading the
  // state, so one of the two sees the other.
  const int state = m_state.exchange(Cancelled);
  std::unique_lock<std::mutex> lock(m_lock);
  if (state == Parsing && m_loader) m_loader->Cancel();
  WebUtils::UrlRequest request = m_request;
  // The service is called on a copy of the request, without m_lock held.
  lock.unlock();
  if (state == Downloading) WebUtils::Service::GetInstance().Cancel(request);
}

// Blocks until the service has answered. The result is the HTTP status, or 0 when the output file
// could not be created, no response came or the data could not be flushed.
int MolecularDownloader::RequestFile(const std::string& fileName) {
  const std::string part = fileName + kPartSuffix;
  NQ::FileHandle output = NQ::FileSystem::OpenFile(part, NQ::IFile::FILE_WRITE, NQ::Location::Documents);
  if (!output.Valid()) {
    Log(0, "The download file \"%s\" cannot be created\n", part.c_str());
    return 0;
  }
  WebUtils::UrlRequest request;
  request.SetMethod(WebUtils::UrlRequest::kGet);
  request.SetUrl(ConfigManager::GetStringVariable("structureArchiveBaseUrl") + fileName);
  request.SetProgressCallback([this](int percent) { m_downloadPercentage.store(percent); });

  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  long status = 0;
  // The callback writes to this function's locals, so the wait below must last until it has run,
  // even after a cancellation. It notifies with the lock held; otherwise the waiter could return
  // and destroy the condition variable during notify_all.
  request.SetCallback([&](const WebUtils::UrlResponsePtr& response) {
    std::lock_guard<std::mutex> guard(lock);
    status = response ? response->GetStatusCode() : 0;
    done = true;
    finished.notify_all();
  });
  {
    // Stored before the state becomes Downloading, because a Cancel that finds that state takes
    // m_request as the one to stop.
    std::lock_guard<std::mutex> guard(m_lock);
    m_request = request;
  }
  // A Cancel before the request was queued found nothing to take out.
  MoveUnlessCancelled(Downloading);
  WebUtils::Service::GetInstance().AddRequest(request, output);
  if (m_state.load() == Cancelled) WebUtils::Service::GetInstance().Cancel(request);
  {
    std::unique_lock<std::mutex> guard(lock);
    finished.wait(guard, [&done] { return done; });
  }
  // The handle buffers: a full disk shows at its flush.
  if (!output.Flush() && status == 200) {
    LOG_ERROR("The download %s cannot be stored: %s",
              NQ::FileSystem::GetAbsolutePath(fileName, NQ::Location::Documents).string().c_str(),
              NQ::Storage::LastFailureText().c_str());
    status = 0;
  }
  output.Close();
  if (status == 200 && NQ::FileSystem::Rename(part, fileName, NQ::Location::Documents)) return 200;
  NQ::FileSystem::Delete(part, NQ::Location::Documents);
  return static_cast<int>(status);
}

bool MolecularDownloader::DownloadPDB(const std::string& identifier) {
  if (m_state.load() != Idle) {
    m_state.store(Idle);
    m_downloadPercentage.store(0);
  }
  if (!IsStructureIdentifier(identifier)) {
    m_state.store(Failed);
    NotificationMessage("\"%s\" is not a structure identifier.", identifier.c_str());
    return false;
  }
  std::string fileName = identifier + ".pdb";
  int status = RequestFile(fileName);
  // Only a 404 leads to the second format; another status, such as 500 or 0, ends the download.
  if (status == 404 && m_state.load() != Cancelled) {
    fileName = identifier + ".cif";
    status = RequestFile(fileName);
  }
  if (status == 200 && m_state.load() != Cancelled) return LoadDownload(fileName);
  // A status of 200 gets here only when Cancel came after the transfer, so the finished file is
  // removed.
  if (status == 200) NQ::FileSystem::Delete(fileName, NQ::Location::Documents);
  m_state.store(Failed);
  NotificationMessage("Failed to download %s Response: %d", identifier.c_str(), status);
  return false;
}

bool MolecularDownloader::LoadDownload(const std::string& fileName) {
  const std::string path =
      NQ::FileSystem::GetAbsolutePath(fileName, NQ::Location::Documents).string();
  bool loaded = false;
  try {
    // After a Cancel the move fails and Parse is skipped, which leaves `loaded` false and the file
    // to be deleted below.
    loaded = MoveUnlessCancelled(Parsing) && Parse(path);
  } catch (...) {
    NQ::FileSystem::Delete(fileName, NQ::Location::Documents);
    throw;
  }
  if (loaded) return true;
  m_state.store(Failed);
  NQ::FileSystem::Delete(fileName, NQ::Location::Documents);
  return false;
}

bool MolecularDownloader::LoadPDB(const std::string& path) {
  m_state.store(Parsing);
  return Parse(path);
}

bool MolecularDownloader::Parse(const std::string& path) {
  const boost::filesystem::path file(path);
  const std::string extension = file.extension().string();
  std::unique_ptr<PDBLoader> loader = LoaderFor(extension);
  // m_loader takes over ownership so that Cancel and GetParsingPercentage can reach the loader
  // during Load. The plain pointer stays valid until another Parse replaces it.
  PDBLoader* current = loader.get();
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_loader = std::move(loader);
  }
  if (current == nullptr) {
    m_state.store(Failed);
    NotificationMessage("\"%s\" is no structure file: the readers take \".pdb\", \".ent\", \".brk\" and \".cif\" "
                        "(lower case).",
                        path.c_str());
    return false;
  }
  // Catches a Cancel that came before m_loader was set and so could not reach this loader.
  if (m_state.load() == Cancelled) current->Cancel();
  const PDBStructure* structure = current->Load(path);
  if (structure == nullptr) {
    m_state.store(Failed);
    return false;
  }
  try {
    // The record is named after the file's stem in capitals: "1abc.cif" gives "1ABC.bin", as
    // "1ABC.pdb" would, and the later one replaces the earlier.
    WriteCacheRecord(UpperCase(file.stem().string()) + ".bin", *structure);
  } catch (...) {
    // A host watching the state sees the call end, as it does.
    m_state.store(Failed);
    throw;
  }
  // A Cancel seen here came too late to stop the work: it keeps its state, but the record is
  // stored and the result is true.
  if (m_state.load() == Parsing) m_state.store(Done);
  return true;
}
