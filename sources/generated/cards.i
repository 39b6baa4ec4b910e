// The user's project library and cards as the hosts reach them through
// Core: library entries, folders and renaming; card records with their JSON
// text; the card store and card restore.
%{
#include "cards/cardmanager.h"
#include "datalibraries/volumelibrary.h"
#include "nqframework/nqrecords/cardrecord.h"
#include <json/json.h>
%}

%include <std_map.i>
%include <std_pair.i>

// The file names are the engine's own business.
%ignore VolumeLibrary::kFileName;
%ignore VolumeLibrary::kPreviousFileName;
%ignore VolumeLibrary::kOldestFileName;
%ignore VolumeLibrary::kMandatoryFolder;
%ignore VolumeLibrary::kVersion;
%feature("flatnested") VolumeLibrary::LibraryEntry;
%rename(LibraryEntryType) VolumeLibrary::LibraryEntry::Type;
// The mesh packing is the engine's own step of its exports.
%ignore VolumeLibrary::AddMeshesToZipFile;
// Hosts pass paths as text: one form is enough.
%ignore VolumeLibrary::ImportProject(const boost::filesystem::path&);
%include "datalibraries/volumelibrary.h"
%template(VolumeLibraryList) std::vector<VolumeLibrary::LibraryEntry>;

// Cards reach the hosts as JSON text; the blob readers stay engine-side.
%ignore CardRecord::ToJson;
%ignore CardRecord::FromJson;
%ignore CardRecord::PoseFromJson;
%ignore CardRecord::ScenePoseFromJson;
%ignore NQSerialisation::WriteCardRecord;
%ignore NQSerialisation::ReadCardRecord;
%ignore NQSerialisation::Serialise;
%ignore NQSerialisation::Deserialise;
%include "nqframework/nqrecords/cardrecord.h"
%extend CardRecord {
  std::string ToJsonText() const { return Json::writeString(Json::StreamWriterBuilder(), $self->ToJson()); }
  // False, with the card unchanged, when the text is not JSON or a member
  // has a type the card cannot take.
  bool FromJsonText(const std::string& text) {
    Json::Value value;
    std::string errors;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return false;
    CardRecord copy = *$self;
    try {
      copy.FromJson(value);
    } catch (const Json::Exception&) {
      return false;
    }
    *$self = copy;
    return true;
  }
}

%template(ProjectCards) std::map<std::string, CardRecord>;
%template(SharedCardState) std::pair<bool, CardRecord>;
%ignore CardManager::kStoreFolder;
// Reading a damaged card raises the host's runtime error.
%exception CardManager::GetCard {
  try {
    $action
  } catch (const std::exception& error) {
    SWIG_exception(SWIG_RuntimeError, error.what());
  }
}
%include "cards/cardmanager.h"
