/*
 * Keeps the library as two complementary parts: m_entries for the exercises a factory could load,
 * Kept() for the JSON that was not loaded. ReloadLibrary empties both and shares the document out
 * between them, section by section; SaveLibrary merges them again, starting from the kept part and
 * laying the entries over it. The add, remove, rename and convert operations change the parts in
 * memory and then save through that one path. The factories sit in a table shared by all libraries
 * and must be set before a reload, or their sections go to the kept part.
 */
#include "datalibraries/exerciselibrary.h"

#include <json/json.h>

#include <algorithm>
#include <stdexcept>

#include "datalibraries/iexercise.h"
#include "datalibraries/libraryfile.h"
#include "nqframework/nqworldrecords/learningmodulerecords.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

using ExerciseEntryType = ExerciseLibrary::ExerciseEntry;
constexpr const char* kWhat = "exercise library";

// Built on first use, so a kind can be registered before any library exists. Each of the nine
// slots starts as an empty function, which tests false and marks the kind as absent.
std::vector<ExerciseLibrary::ExerciseFactory>& Kinds() {
  static std::vector<ExerciseLibrary::ExerciseFactory> kinds(IExercise::NumberOfExerciseTypes);
  return kinds;
}

// The JSON a multiple-choice exercise reads: one point, question type 1.
Json::Value QuestionJson(const QuestionLibrary::QuestionEntry& question) {
  Json::Value value(Json::objectValue);
  value["version"] = k_mutipleChoiceExerciseVersion;
  value["prompt"] = question.question;
  value["type"] = 1;
  // A question without options leaves the "options" member out altogether instead of writing an
  // empty array.
  for (const std::string& option : question.possibleAnswers) value["options"].append(option);
  value["answer"] = question.correctAnswers.empty() ? std::string() : question.correctAnswers.front();
  return value;
}

bool IsTypeName(const std::string& name) {
  return std::find(k_exerciseTypeNames.begin(), k_exerciseTypeNames.end(), name) != k_exerciseTypeNames.end();
}

// An entry whose recorded scene does not read whole is left out, like one
// its kind refuses, and the rest of the library still loads.
bool LoadEntry(IExercise& exercise, const std::string& title, const std::string& typeName,
               const Json::Value& value) {
  // This text stands when the kind returns false; a thrown error puts its own message in its
  // place.
  std::string reason = "its members are missing or of another type";
  try {
    if (exercise.LoadFromJson(value)) return true;
  } catch (const std::runtime_error& error) {
    reason = error.what();
  }
  LOG_WARNING("The %s exercise \"%s\" of %s is left out and kept in the file as it is: %s", typeName.c_str(),
              title.c_str(), ExerciseLibrary::kFileName, reason.c_str());
  return false;
}

}  // namespace

ExerciseLibrary::ExerciseLibrary() : m_kept(std::make_unique<Json::Value>(Json::objectValue)) {}
ExerciseLibrary::~ExerciseLibrary() = default;

const std::vector<std::string>& ExerciseLibrary::GetExerciseTypeNames() { return k_exerciseTypeNames; }

void ExerciseLibrary::SetExerciseKind(int32_t type, ExerciseFactory factory) {
  if (type < 0 || type >= static_cast<int32_t>(Kinds().size())) return;
  Kinds()[type] = std::move(factory);
}

void ExerciseLibrary::ReloadLibrary() {
  m_entries.clear();
  // The kept part is cleared along with the list, before the file is read; otherwise a failed read
  // would leave members of the earlier load to be written by the next save.
  Kept() = Json::Value(Json::objectValue);
  const Json::Value document = LibraryFile::ReadJson(kFileName, kVersion, kWhat);
  if (document.isNull()) return;
  VQASSERT(k_exerciseTypeNames.size() == IExercise::NumberOfExerciseTypes,
           "Number of Exercise Types != ExerciseLibrary exerciseTypeStrings");
  // Names that are neither the version nor a known type are copied whole, so a section "Foo" comes
  // back unchanged on saving. "Version" is left out because saving writes it anew.
  for (const std::string& name : document.getMemberNames()) {
    if (name != "Version" && !IsTypeName(name)) Kept()[name] = document[name];
  }
  for (size_t type = 0; type < k_exerciseTypeNames.size(); ++type) {
    if (document.isMember(k_exerciseTypeNames[type])) ReadSection(type, document[k_exerciseTypeNames[type]]);
  }
}

void ExerciseLibrary::ReadSection(size_t type, const Json::Value& section) {
  const std::string& name = k_exerciseTypeNames[type];
  // Only an object names its exercises.
  if (!section.isObject()) {
    LOG_WARNING("The section \"%s\" of %s is no object: its exercises are left out and it is kept as it is",
                name.c_str(), kFileName);
    Kept()[name] = section;
    return;
  }
  // A non-empty section without a factory is kept whole; an empty one holds nothing to preserve
  // and is dropped.
  if (!Kinds()[type]) {
    if (!section.empty()) Kept()[name] = section;
    return;
  }
  for (const std::string& title : section.getMemberNames()) {
    std::shared_ptr<IExercise> exercise = Kinds()[type]();
    if (LoadEntry(*exercise, title, name, section[title])) {
      m_entries.push_back({title, std::move(exercise)});
    } else {
      // Sorting is by title: if "Prompt" holds A, which loads, and B, which is refused, A joins
      // the list and only B lies under Kept()["Prompt"]. Saving puts both back into one section.
      Kept()[name][title] = section[title];
    }
  }
}

bool ExerciseLibrary::SaveLibrary() {
  // Works on a copy, so the kept part stays free of loaded entries. Where a kept and a loaded
  // entry share type and title, the loaded one is written over the kept one.
  Json::Value document = Kept();
  document["Version"] = kVersion;
  for (const ExerciseEntryType& entry : m_entries) {
    if (!entry.exercise) continue;
    const int32_t type = entry.exercise->GetExerciseType();
    // The type indexes the name table, so it is checked first; the base's 2048, for one, lies
    // outside 0 to 8 and is not written.
    if (type < 0 || type >= static_cast<int32_t>(k_exerciseTypeNames.size())) continue;
    // Indexing creates a missing section as null, and a null value turns into an object at the
    // first title assigned. That is why null passes the test below while a string or an array is
    // replaced.
    Json::Value& section = document[k_exerciseTypeNames[type]];
    if (!section.isNull() && !section.isObject()) {
      LOG_WARNING("The section \"%s\" of %s that was no object is replaced by one holding \"%s\"",
                  k_exerciseTypeNames[type].c_str(), kFileName, entry.title.c_str());
      section = Json::Value(Json::objectValue);
    }
    section[entry.title] = entry.exercise->GetAsJson();
  }
  return LibraryFile::WriteJson(kFileName, document, kWhat);
}

bool ExerciseLibrary::AddEntry(const ExerciseEntry& entry) {
  // The match is by title alone, so an entry may take the place of one of another type.
  const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                  [&](const ExerciseEntryType& existing) { return existing.title == entry.title; });
  if (found != m_entries.end()) {
    found->exercise = entry.exercise;
  } else {
    m_entries.push_back(entry);
  }
  return SaveLibrary();
}

bool ExerciseLibrary::AddEntry(const std::string& title, std::shared_ptr<IExercise> exercise) {
  return AddEntry(ExerciseEntryType{title, std::move(exercise)});
}

bool ExerciseLibrary::HasEntry(const std::string& title) const {
  const auto read = [&](const ExerciseEntryType& entry) { return entry.title == title; };
  // The const Kept() is used here: reading an absent section yields null without inserting it. The
  // object test must precede isMember, which JsonCpp allows only on an object or null.
  const auto kept = [&](const std::string& name) { return Kept()[name].isObject() && Kept()[name].isMember(title); };
  return std::any_of(m_entries.begin(), m_entries.end(), read) ||
         std::any_of(k_exerciseTypeNames.begin(), k_exerciseTypeNames.end(), kept);
}

bool ExerciseLibrary::RenameProject(const std::string& oldName, const std::string& newName) {
  bool renamed = false;
  for (const ExerciseEntryType& entry : m_entries) {
    if (!entry.exercise || entry.exercise->GetProjectName() != oldName) continue;
    entry.exercise->SetProjectName(newName);
    renamed = true;
  }
  // With no exercise renamed the file is not touched and the result is true.
  return !renamed || SaveLibrary();
}

bool ExerciseLibrary::RemoveEntry(const std::string& title) {
  std::erase_if(m_entries, [&](const ExerciseEntryType& entry) { return entry.title == title; });
  for (const std::string& name : k_exerciseTypeNames) {
    // Membership is tested before indexing, because the non-const operator would insert a null
    // section for each absent type.
    if (!Kept().isMember(name) || !Kept()[name].isObject()) continue;
    Kept()[name].removeMember(title);
    // A section emptied by the removal goes too, so it is not written back as an empty object.
    if (Kept()[name].empty()) Kept().removeMember(name);
  }
  return SaveLibrary();
}

void ExerciseLibrary::ConvertFromQuestionLibrary(const std::vector<QuestionLibrary::QuestionEntry>& questions) {
  // Without the kind the questions stay where they are, in the question
  // library, until an engine that has it converts them.
  const ExerciseFactory& kind = Kinds()[LearningModuleRecord::MultipleChoice];
  for (const QuestionLibrary::QuestionEntry& question : questions) {
    // The list grows during the loop, so this test also catches repeats among the questions: of
    // two titled "Q1", the second finds the first already present, provided that one loaded.
    // Titles in the kept part block a conversion as well.
    if (!kind || HasEntry(question.title)) continue;
    std::shared_ptr<IExercise> exercise = kind();
    if (exercise->LoadFromJson(QuestionJson(question))) m_entries.push_back({question.title, std::move(exercise)});
  }
  SaveLibrary();
}
