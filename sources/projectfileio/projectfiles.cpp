#include "projectfileio/projectfiles.h"

#include <memory>

#include "misc/littleendian.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"
#include "projectfileio/projectcreation.h"
#include "projectfileio/metadatafolderlock.h"
#include "projectfileio/projectfileformat.h"
#include "projectfileio/projectfilereader.h"
#include "projectfileio/standardproject.h"

namespace ProjectIO {

bool IsAProjectFile(const boost::filesystem::path& path) {
  const std::unique_ptr<NQ::StorageFile> file =
      NQ::Storage::Current().Open(path, NQ::Storage::OpenMode::kRead);
  uint8_t magic[4] = {};
  return file && file->ReadAt(0, magic, sizeof magic) &&
         LittleEndian::Load<uint32_t>(magic) == Format::kMagic;
}

bool IsMetadataInUse(const boost::filesystem::path& path) {
  return MetadataFolderLock::IsHeld(MetadataFolderLock::FolderBeside(path));
}

Project OpenStandardProject(const boost::filesystem::path& path,
                            const std::vector<std::string>& trustedKeys) {
  auto impl = std::make_shared<StandardProject>();
  // The data file first, as OpenProject does: a file that is no project, or
  // none at all, gets no metadata database made beside it. The placeholders
  // (".vqr") have no metadata beside them worth creating.
  if (impl->Open(path, DBAccessor(), trustedKeys) && path.extension() != ".vqr") {
    DBAccessor db = DBAccessor::Open(path);
    // As OpenProject: an interrupted conversion never passes for a project.
    if (IsConversionUnfinished(db)) {
      LOG_ERROR("Could not open the project %s: its conversion did not finish", path.string().c_str());
      return Project();
    }
    impl->AttachMetadata(db);
  }
  return Project(impl);
}

}  // namespace ProjectIO

bool IsProjectSigned(const boost::filesystem::path& path) {
  ProjectIO::ProjectFileReader reader;
  if (!reader.Open(path)) {
    VQASSERT(false, "Project file is invalid");
    return false;
  }
  return reader.GetHeader().IsSigned();
}
