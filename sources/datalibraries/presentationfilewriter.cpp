#include "datalibraries/presentationfilewriter.h"

#include <ctime>

#include "datalibraries/libraryfile.h"

namespace {

std::string CreationDateNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32] = {};
  std::strftime(text, sizeof(text), "%Y-%m-%dT%TZ", &utc);
  return text;
}

}  // namespace

PresentationFile PresentationFileWriter::BuildRecord(
    const std::string& title, const std::string& author, const std::string& description, uint32_t minBuildNumber,
    const std::vector<PresentationFile::NarrationProject>& projects,
    const std::vector<PresentationFile::SupplementaryFile>& files,
    const std::vector<PresentationFile::PresentationItemType>& order,
    const std::vector<PresentationFile::Narration>& narrations, const std::vector<LearningModule>& learningModules) {
  PresentationFile record;
  record.header.formatVersion = k_formatVersion;
  record.header.minBuildNumber = minBuildNumber;
  record.header.title = title;
  record.header.author = author;
  record.header.creationDateString = CreationDateNow();
  record.header.description = description;
  record.projects = projects;
  record.files = files;
  record.presentationOrder = order;
  record.narrations = narrations;
  record.learningModules = learningModules;
  return record;
}

void PresentationFileWriter::WriteFile(const PresentationFile& record,
                                       const boost::filesystem::path& presentationPath) {
  LibraryFile::WriteThroughTemporary(presentationPath, NQ::Location::ProgramData,
                                     [&record](const NQ::FileHandle& file) {
                                       NQSerialisation::WritePresentationFile(file, record);
                                     });
}
