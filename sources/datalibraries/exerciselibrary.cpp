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
  for (const std::string& option : question.possibleAnswers) value["options"].append(option);
  value["answer"] = question.correctAnswers.empty() ? std::string() : question.correctAnswers.front();
  return value;
}

bool HasMembers(const Json::Value& section) {
  return (section.isObject() || section.isArray()) && !section.empty();
}

// An entry whose recorded scene does not read whole is left out, like one
// its kind refuses, and the rest of the library still loads.
bool LoadEntry(IExercise& exercise, const std::string& title, const Json::Value& value) {
  try {
    return exercise.LoadFromJson(value);
  } catch (const std::runtime_error& error) {
    LOG_WARNING("Exercise \"%s\" is left out of the library: %s", title.c_str(), error.what());
    return false;
  }
}

}  // namespace

ExerciseLibrary::ExerciseLibrary() : m_unreadSections(IExercise::NumberOfExerciseTypes) {}
ExerciseLibrary::~ExerciseLibrary() = default;

const std::vector<std::string>& ExerciseLibrary::GetExerciseTypeNames() { return k_exerciseTypeNames; }

void ExerciseLibrary::SetExerciseKind(int32_t type, ExerciseFactory factory) {
  if (type < 0 || type >= static_cast<int32_t>(Kinds().size())) return;
  Kinds()[type] = std::move(factory);
}

void ExerciseLibrary::ReloadLibrary() {
  m_entries.clear();
  std::fill(m_unreadSections.begin(), m_unreadSections.end(), Json::Value());
  const Json::Value document = LibraryFile::ReadJson(kFileName, kVersion, kWhat);
  if (document.isNull()) return;
  VQASSERT(k_exerciseTypeNames.size() == IExercise::NumberOfExerciseTypes,
           "Number of Exercise Types != ExerciseLibrary exerciseTypeStrings");
  for (size_t type = 0; type < k_exerciseTypeNames.size(); ++type) {
    const Json::Value& section = document[k_exerciseTypeNames[type]];
    // Only an object names its exercises; anything else holds none.
    if (!HasMembers(section) || !section.isObject()) continue;
    if (!Kinds()[type]) {
      m_unreadSections[type] = section;
      continue;
    }
    for (const std::string& title : section.getMemberNames()) {
      std::shared_ptr<IExercise> exercise = Kinds()[type]();
      if (LoadEntry(*exercise, title, section[title])) m_entries.push_back({title, std::move(exercise)});
    }
  }
}

void ExerciseLibrary::SaveLibrary() {
  Json::Value document(Json::objectValue);
  document["Version"] = kVersion;
  for (size_t type = 0; type < m_unreadSections.size(); ++type) {
    if (!m_unreadSections[type].isNull()) document[k_exerciseTypeNames[type]] = m_unreadSections[type];
  }
  for (const ExerciseEntryType& entry : m_entries) {
    if (!entry.exercise) continue;
    const int32_t type = entry.exercise->GetExerciseType();
    if (type < 0 || type >= static_cast<int32_t>(k_exerciseTypeNames.size())) continue;
    document[k_exerciseTypeNames[type]][entry.title] = entry.exercise->GetAsJson();
  }
  LibraryFile::WriteJson(kFileName, document, kWhat);
}

void ExerciseLibrary::AddEntry(const ExerciseEntry& entry) {
  const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                  [&](const ExerciseEntryType& existing) { return existing.title == entry.title; });
  if (found != m_entries.end()) {
    found->exercise = entry.exercise;
  } else {
    m_entries.push_back(entry);
  }
  SaveLibrary();
}

void ExerciseLibrary::AddEntry(const std::string& title, std::shared_ptr<IExercise> exercise) {
  AddEntry(ExerciseEntryType{title, std::move(exercise)});
}

bool ExerciseLibrary::HasEntry(const std::string& title) const {
  return std::any_of(m_entries.begin(), m_entries.end(), [&](const ExerciseEntryType& entry) { return entry.title == title; });
}

void ExerciseLibrary::RemoveEntry(const std::string& title) {
  std::erase_if(m_entries, [&](const ExerciseEntryType& entry) { return entry.title == title; });
  for (Json::Value& section : m_unreadSections) {
    if (section.isObject()) section.removeMember(title);
    if (section.isObject() && section.empty()) section = Json::Value();
  }
  SaveLibrary();
}

void ExerciseLibrary::ConvertFromQuestionLibrary(const std::vector<QuestionLibrary::QuestionEntry>& questions) {
  // Without the kind the questions stay where they are, in the question
  // library, until an engine that has it converts them.
  const ExerciseFactory& kind = Kinds()[LearningModuleRecord::MultipleChoice];
  for (const QuestionLibrary::QuestionEntry& question : questions) {
    if (!kind || HasEntry(question.title)) continue;
    std::shared_ptr<IExercise> exercise = kind();
    if (exercise->LoadFromJson(QuestionJson(question))) m_entries.push_back({question.title, std::move(exercise)});
  }
  SaveLibrary();
}
