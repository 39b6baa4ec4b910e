#include "projectfileio/projectcreation.h"

#include <ctime>
#include <memory>
#include <stdexcept>

#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/maskconversiontarget.h"
#include "projectfileio/metadatafolderlock.h"
#include "projectfileio/standardproject.h"

namespace fs = boost::filesystem;

namespace ProjectIO {

namespace {

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// The masks and meshes an older project of this name left beside its data
// file: they belong to the data being replaced. The data file itself stays
// until the conversion's finished file replaces it.
void RemoveOlderProjectFiles(NQ::Storage& storage, const fs::path& dataFile) {
  const fs::path folder = dataFile.parent_path();
  const std::string stem = dataFile.stem().string();
  storage.RemoveAll(folder / (stem + "_meshes"));
  std::vector<std::string> names;
  storage.List(folder, names);
  for (const std::string& file : names) {
    const std::string extension = fs::path(file).extension().string();
    const bool ours = file == stem + extension || file.rfind(stem + "_", 0) == 0;
    if (ours && (extension == ".vqk" || extension == ".mib")) storage.Remove(folder / file);
  }
}

// A header that every reader accepts, replaced by the conversion's own
// once it knows the source.
Format::FileHeader ProvisionalHeader() {
  Format::FileHeader header;
  header.blockSize = glm::ivec3(1);
  header.frames = 1;
  header.pyramidHeight = 0;
  header.channels = 1;
  header.dataType = UINT8;
  return header;
}

// Why `path`, which is no file, opens no project: a project's folder holds
// its data file under the folder's name ("out/stack/stack.vqg").
std::string NoFileReason(const fs::path& path) {
  NQ::Storage& storage = NQ::Storage::Current();
  if (!storage.IsFolder(path)) return "the file does not exist";
  const fs::path folder = path.filename() == "." ? path.parent_path() : path;
  const fs::path inside = folder / (folder.filename().string() + ".vqg");
  return storage.IsFile(inside) ? "it is a folder, not a project file; the project file in it is " + inside.string()
                                : "it is a folder, not a project file";
}

[[noreturn]] void RefuseOpen(const fs::path& path, const std::string& reason) {
  LOG_ERROR("Could not open the project %s: %s", path.string().c_str(), reason.c_str());
  throw std::runtime_error("Could not open the project " + path.string() + ": " + reason);
}

}  // namespace

std::string CurrentTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%TZ", &utc);
  return text;
}

Project CreateProject(const fs::path& folder, const std::string& name, bool asMask) {
  if (!IsPlainName(name)) {
    LOG_ERROR("A project name must be one plain file name, not \"%s\"", name.c_str());
    return Project();
  }
  NQ::Storage& storage = NQ::Storage::Current();
  if (asMask) {
    storage.CreateFolders(folder);
    const bool named = fs::path(name).extension() == ".vqk";
    return Project(std::make_shared<MaskConversionTarget>(folder / (named ? name : name + ".vqk")));
  }
  const fs::path projectFolder = folder / name;
  if (!storage.CreateFolders(projectFolder)) {
    LOG_ERROR("Could not create the project folder %s: %s", projectFolder.string().c_str(),
              NQ::Storage::LastError().c_str());
    return Project();
  }
  const fs::path dataFile = projectFolder / (name + ".vqg");
  DBAccessor db = DBAccessor::Create(dataFile);
  if (!db.IsOpen()) {
    VQASSERT(false, "Couldn't overwrite project, it may be opened by other instance. Failed with error: %s",
             "its metadata is in use");
    return Project();
  }
  RemoveOlderProjectFiles(storage, dataFile);
  db.PutRecord(std::string("creationTimestamp"), CurrentTimestamp());
  db.Put(kConversionInProgressKey, "1");
  db.Pack();
  auto impl = std::make_shared<StandardProject>(storage);
  if (!impl->BeginConversion(dataFile, ProvisionalHeader(), db)) {
    LOG_ERROR("Could not create the project file %s: %s", dataFile.string().c_str(),
              impl->GetError().c_str());
    return Project();
  }
  return Project(impl);
}

bool IsConversionUnfinished(const DBAccessor& db) {
  std::string unfinished;
  return db.Get(kConversionInProgressKey, unfinished) && !unfinished.empty();
}

Project OpenProject(const fs::path& path, const std::vector<std::string>& trustedKeys) {
  if (!NQ::Storage::Current().IsFile(path)) RefuseOpen(path, NoFileReason(path));
  // The data file first: a file that is no project gets no metadata
  // database or pack made beside it.
  auto impl = std::make_shared<StandardProject>();
  if (!impl->Open(path, DBAccessor(), trustedKeys)) RefuseOpen(path, impl->GetError());
  // The placeholders (".vqr") have no metadata beside them.
  if (path.extension() == ".vqr") return Project(impl);
  DBAccessor db = DBAccessor::Open(path);
  if (!db.IsOpen()) {
    RefuseOpen(path, MetadataFolderLock::IsHeld(MetadataFolderLock::FolderBeside(path))
                         ? "its metadata database is in use by another program"
                         : "its metadata database cannot be opened");
  }
  if (IsConversionUnfinished(db)) RefuseOpen(path, "its conversion did not finish");
  impl->AttachMetadata(db);
  return Project(impl);
}

}  // namespace ProjectIO
