// The narration and presentation libraries as the hosts reach them through
// Core: narration records field by field, the narration library with its
// folders, order and file operations, presentation records and the
// presentation library with its folders, import, export and scrambling.
%{
#include "datalibraries/narrationfile.h"
#include "datalibraries/narrationfilewriter.h"
#include "datalibraries/narrationlibrary.h"
#include "datalibraries/presentationfile.h"
#include "datalibraries/presentationfilewriter.h"
#include "datalibraries/presentationlibrary.h"
%}

%include <exception.i>
%include <std_map.i>
%include <std_set.i>

// Paths given or answered by value travel as text too.
#ifdef SWIGCSHARP
%apply std::string { boost::filesystem::path };
%typemap(in, canthrow=1) boost::filesystem::path %{
  if (!$input) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, "null string", 0);
    return $null;
  }
  $1 = boost::filesystem::path($input);
%}
%typemap(csvarout, excode=SWIGEXCODE2) boost::filesystem::path, const boost::filesystem::path& %{
    get {
      string ret = $imcall;$excode
      return ret;
    } %}
#endif
#ifdef SWIGPYTHON
%typemap(in, fragment="SWIG_AsPtr_std_string") boost::filesystem::path {
  std::string* text = nullptr;
  const int res = SWIG_AsPtr_std_string($input, &text);
  if (!SWIG_IsOK(res) || !text) SWIG_exception_fail(SWIG_ArgError(res), "a path must be a str");
  $1 = *text;
  if (SWIG_IsNewObj(res)) delete text;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING, fragment="SWIG_AsPtr_std_string") boost::filesystem::path {
  $1 = SWIG_CheckState(SWIG_AsPtr_std_string($input, nullptr));
}
%typemap(out, fragment="SWIG_From_std_string") boost::filesystem::path {
  $result = SWIG_From_std_string($1.string());
}
#endif

// Writing a narration or presentation whose record cannot be serialised
// raises the host's runtime error; the library keeps what it had.
%define %host_raises(FUNCTION)
%exception FUNCTION {
  try {
    $action
  } catch (const std::exception& error) {
    SWIG_exception(SWIG_RuntimeError, error.what());
  }
}
%enddef
%host_raises(NarrationLibrary::HostCreateNarrationFile)
%host_raises(NarrationLibrary::UpdateNarrationFile)
%host_raises(NarrationLibrary::SetThumbnailImage)
%host_raises(PresentationLibrary::HostCreatePresentationFile)
%host_raises(PresentationLibrary::UpdatePresentationFile)
%host_raises(PresentationLibrary::SetThumbnailImage)

// A time-index entry as the hosts see it (its declaration in the engine
// uses constructs the generator does not read). The world state and the
// strokes stay opaque; the offset keeps all 64 bits.
struct NarrationIndexEntry {
  StateSync::WorldState state;
  uint64_t fileOffset;
  std::vector<std::vector<StateRecords::DrawingNode> > drawingNodes;
};
// A host's entry starts from the default scene, so that it can be written.
%extend NarrationIndexEntry {
  NarrationIndexEntry() {
    auto* entry = new NarrationIndexEntry();
    entry->state.ResetToDefaults();
    return entry;
  }
}
%template(NarrationIndexMap) std::map<double, NarrationIndexEntry>;
%template(SeekThumbnailMap) std::map<double, Raster>;
typedef std::map<double, NarrationIndexEntry> NarrationIndex;
typedef std::map<double, Raster> SeekThumbnails;

// Fields that are records, lists, maps or handles are read and changed in
// place through their getters.
%feature("flatnested") NarrationFile::NarrationFileHeader;
%feature("flatnested") NarrationFile::NarrationData;
// Copies share the embedded files and copy the rest.
%copyctor NarrationFile;
%copyctor PresentationFile;
%ignore NewEmbeddedFile;
%ignore MemoryCopyOf;
// The record names the entry type with its global qualifier, which the
// generator keeps apart from the map above: the field is declared here.
%ignore NarrationFile::narrationIndex;
%rename(narrationIndex) NarrationFile::hostNarrationIndex;
%include "datalibraries/narrationfile.h"
%extend NarrationFile {
  NarrationIndex hostNarrationIndex;
}
%{
static NarrationIndex* NarrationFile_hostNarrationIndex_get(NarrationFile* record) {
  return &record->narrationIndex;
}
static void NarrationFile_hostNarrationIndex_set(NarrationFile* record, NarrationIndex* index) {
  record->narrationIndex = *index;
}
%}

%ignore NarrationLibrary::kFileName;
%ignore NarrationLibrary::kFolder;
%ignore SanitisedFileName;
%ignore NarrationFileName;
// Lists of paths reach the hosts as lists of text.
%ignore NarrationLibrary::GetFiles;
%ignore NarrationLibrary::GetFolders;
// A host cannot pass text by reference: the parts form answers the path,
// whose stem is the name used.
%ignore NarrationLibrary::CreateNarrationFile;
%rename(GetFiles) NarrationLibrary::HostFiles;
%rename(GetFolders) NarrationLibrary::HostFolders;
%rename(CreateNarrationFile) NarrationLibrary::HostCreateNarrationFile;
%include "datalibraries/narrationlibrary.h"
%extend NarrationLibrary {
  std::vector<std::string> HostFiles() const {
    std::vector<std::string> files;
    for (const boost::filesystem::path& file : $self->GetFiles()) files.push_back(file.string());
    return files;
  }
  std::vector<std::string> HostFolders() const {
    std::vector<std::string> folders;
    for (const boost::filesystem::path& folder : $self->GetFolders()) folders.push_back(folder.string());
    return folders;
  }
  boost::filesystem::path HostCreateNarrationFile(NarrationFile record, const std::string& name) {
    return $self->CreateNarrationFile(record, name);
  }
  boost::filesystem::path HostCreateNarrationFile(int minBuildNumber, const std::string& name, NQ::FileHandle recording,
                                              int durationSeconds, std::vector<std::string> projectNames,
                                              std::vector<std::string> supplementaryFilePaths,
                                              NQ::FileHandle preview, NQ::FileHandle audioTrack,
                                              std::map<double, NarrationIndexEntry> index,
                                              std::map<double, Raster> seekThumbnails) {
    std::string used = name;
    return $self->CreateNarrationFile(minBuildNumber, used, recording, durationSeconds, projectNames,
                                      supplementaryFilePaths, preview, audioTrack, index, seekThumbnails);
  }
}

// A learning module as the hosts see it: its name and version; the
// exercises stay engine-side and travel with the module.
struct LearningModuleRecord {
  int32_t version;
  std::string name;
};
%template(LearningModuleList) std::vector<LearningModuleRecord>;

// The presentation header and record. The order crosses as whole numbers.
%ignore NQSerialisation::DeserialisePresentationHeader;
%ignore NQSerialisation::SerialisePresentationHeader;
%ignore NQSerialisation::DeserialisePresentationIndex;
%ignore PresentationFileHeader::kScrambledBit;
%include "datalibraries/presentationheader.h"
%feature("flatnested") PresentationFile::NarrationProject;
%feature("flatnested") PresentationFile::SupplementaryFile;
%feature("flatnested") PresentationFile::Narration;
%feature("flatnested") PresentationFile::PresentationInfo;
%feature("flatnested") PresentationFile::ThumbnailGrabber;
%ignore PresentationFile::presentationOrder;
%ignore NQSerialisation::ReadPresentationFile;
%ignore NQSerialisation::WritePresentationFile;
%ignore NQSerialisation::SavePresentationFile;
%include "datalibraries/presentationfile.h"
%extend PresentationFile {
  std::vector<int> GetPresentationOrder() const {
    return std::vector<int>($self->presentationOrder.begin(), $self->presentationOrder.end());
  }
  void SetPresentationOrder(const std::vector<int>& order) {
    $self->presentationOrder.clear();
    for (int item : order) $self->presentationOrder.push_back(static_cast<PresentationFile::PresentationItemType>(item));
  }
}
%template(NarrationProjectList) std::vector<PresentationFile::NarrationProject>;
%template(SupplementaryFileList) std::vector<PresentationFile::SupplementaryFile>;
%template(PresentationNarrationList) std::vector<PresentationFile::Narration>;

%ignore PresentationLibrary::kFileName;
%ignore PresentationLibrary::kFolder;
%ignore PresentationLibrary::GetFolders;
%ignore PresentationLibrary::OpenForReading;
%ignore DecryptedCopy;
%ignore PresentationLibrary::ImportPresentation(path);
%ignore PresentationLibrary::CreatePresentationFile;
%ignore IsAtOrBelow;
%ignore IsSafeRelativeFolder;
%ignore ThumbnailString;
%feature("flatnested") PresentationLibrary::PresentationEntry;
%naturalvar PresentationLibrary::PresentationEntry::parentPath;
%rename(GetFolders) PresentationLibrary::HostFolders;
%rename(CreatePresentationFile) PresentationLibrary::HostCreatePresentationFile;
%include "datalibraries/presentationlibrary.h"
%template(PresentationEntryList) std::vector<PresentationLibrary::PresentationEntry>;
%extend PresentationLibrary {
  std::vector<std::string> HostFolders() const {
    std::vector<std::string> folders;
    for (const boost::filesystem::path& folder : $self->GetFolders()) folders.push_back(folder.string());
    return folders;
  }
  // As the engine's form, without learning modules.
  boost::filesystem::path HostCreatePresentationFile(const std::string& title, const std::string& author,
                                                 const std::string& description, int minBuildNumber,
                                                 const std::vector<PresentationFile::NarrationProject>& projects,
                                                 const std::vector<PresentationFile::SupplementaryFile>& files,
                                                 const std::vector<int>& order,
                                                 const std::vector<PresentationFile::Narration>& narrations) {
    std::vector<PresentationFile::PresentationItemType> items;
    for (int item : order) items.push_back(static_cast<PresentationFile::PresentationItemType>(item));
    return $self->CreatePresentationFile(title, author, description, minBuildNumber, projects, files, items,
                                         narrations, {});
  }
}

// The file writers for scripts: records read and written without a scene,
// the projects and files a recording names, retargeting and deleting
// scenes. A file that cannot be opened and a record that cannot be read or
// written raise the host's runtime error.
%template(StringSet) std::set<std::string>;
%host_raises(NarrationFileWriter::WriteFile)
%host_raises(NarrationFileWriter::WriteFileWorkingDir)
%host_raises(NarrationFileWriter::ReadFileWorkingDir)
%host_raises(NarrationFileWriter::ReadVQAWorkingDir)
%host_raises(NarrationFileWriter::WriteVQAWorkingDir)
%host_raises(NarrationFileWriter::GetNarrationProjects)
%host_raises(NarrationFileWriter::GetNarrationFiles)
%host_raises(NarrationFileWriter::SwapProjectReference)
%host_raises(NarrationFileWriter::RenameProjectReference)
%host_raises(PresentationFileWriter::WriteFile)
%host_raises(PresentationFileWriter::WriteFileWorkingDir)
%host_raises(PresentationFileWriter::ReadFileWorkingDir)
%host_raises(PresentationFileWriter::DeleteScenes)
%host_raises(PresentationFileWriter::SwapProjectReferences)
%host_raises(PresentationFileWriter::GetAsPresentationNarration)
// The library folder's form of a record write is the library's own.
%ignore NarrationFileWriter::WriteFile(const NarrationFile&, const boost::filesystem::path&);
%ignore PresentationFileWriter::WriteFile(const PresentationFile&, const boost::filesystem::path&);
%ignore PresentationFileWriter::BuildRecord;
// The order crosses as whole numbers.
%ignore PresentationFileWriter::WriteFile(const std::string&, const std::string&, const std::string&, uint32_t,
                                          const std::vector<PresentationFile::NarrationProject>&,
                                          const std::vector<PresentationFile::SupplementaryFile>&,
                                          const std::vector<PresentationFile::PresentationItemType>&,
                                          const std::vector<PresentationFile::Narration>&,
                                          const std::vector<LearningModuleRecord>&);
%include "datalibraries/narrationfilewriter.h"
%include "datalibraries/presentationfilewriter.h"
%extend PresentationFileWriter {
  static void WriteFile(const std::string& title, const std::string& author, const std::string& description,
                        int minBuildNumber, const std::vector<PresentationFile::NarrationProject>& projects,
                        const std::vector<PresentationFile::SupplementaryFile>& files, const std::vector<int>& order,
                        const std::vector<PresentationFile::Narration>& narrations,
                        const std::vector<LearningModuleRecord>& learningModules) {
    std::vector<PresentationFile::PresentationItemType> items;
    for (int item : order) items.push_back(static_cast<PresentationFile::PresentationItemType>(item));
    PresentationFileWriter::WriteFile(title, author, description, static_cast<uint32_t>(minBuildNumber), projects,
                                      files, items, narrations, learningModules);
  }
}
