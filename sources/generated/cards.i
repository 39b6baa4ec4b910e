// The user's project library and cards as the hosts reach them through
// Core: library entries, folders and renaming; card records with their JSON
// text; the card store and card restore.
%{
#include "cards/cardmanager.h"
#include "datalibraries/volumelibrary.h"
#include "misc/filehelpers/commentedjson.h"
#include "nqframework/nqbase/nqlog.h"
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
// The engine keeps the project's cards with it; hosts call RenameEntry.
%ignore VolumeLibrary::SetRenameListener;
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
  // False, with the card unchanged and the cause logged, when the text is
  // not JSON or a member has a type the card cannot take.
  bool FromJsonText(const std::string& text) {
    Json::Value value;
    std::string errors;
    if (!CommentedJson::Parse(text, value, errors)) {
      Log(1, "The card JSON text does not parse: %s", CommentedJson::OneLine(errors).c_str());
      return false;
    }
    CardRecord copy = *$self;
    try {
      copy.FromJson(value);
    } catch (const Json::Exception& error) {
      Log(1, "The card JSON text is refused: %s", error.what());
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
