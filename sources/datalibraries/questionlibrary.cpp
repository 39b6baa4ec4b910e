/*
 * Loads questions from a JSON file into an in-memory list, edits that list and writes it back
 * whole. The helpers at the top convert one entry each way between JSON and the struct;
 * ReloadLibrary drives the reading side and SaveLibrary the writing side. Adding and removing
 * change the list first and then rewrite the file from it, so ReloadLibrary has to run before the
 * first edit, or the file ends up with only what memory held.
 */
#include "datalibraries/questionlibrary.h"

#include <json/json.h>

#include <algorithm>

#include "datalibraries/libraryfile.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace {

using QuestionEntryType = QuestionLibrary::QuestionEntry;
constexpr const char* kQuestionLibraryWhat = "question library";

// A hand-edited file may hold any JSON type anywhere: what cannot be read
// as the member's type reads as absent.
std::string QuestionText(const Json::Value& value) { return value.isString() ? value.asString() : std::string(); }

// Anything but an array gives an empty list. An element that is not a string becomes "" instead of
// being dropped, so positions hold: ["a", 5, "b"] gives "a", "", "b".
std::vector<std::string> QuestionTexts(const Json::Value& array) {
  std::vector<std::string> texts;
  if (!array.isArray()) return texts;
  for (const Json::Value& element : array) texts.push_back(QuestionText(element));
  return texts;
}

// asInt throws on a number outside the int range, so the range is tested first: 3000000000 gives
// 0, while 2.7 is cut to 2.
int32_t QuestionInt(const Json::Value& value) {
  return value.isNumeric() && value.isConvertibleTo(Json::intValue) ? value.asInt() : 0;
}

// The value must be a JSON object. A missing key then yields null, which the readers above turn
// into an empty text, an empty list or 0.
QuestionEntryType ReadEntry(const Json::Value& object) {
  QuestionEntryType entry;
  entry.title = QuestionText(object["Title"]);
  entry.question = QuestionText(object["Question"]);
  entry.questionType = QuestionInt(object["QuestionType"]);
  entry.possibleAnswers = QuestionTexts(object["PossibleAnswers"]);
  entry.correctAnswers = QuestionTexts(object["CorrectAnswers"]);
  return entry;
}

Json::Value TextArray(const std::vector<std::string>& texts) {
  // Typed as an array from the start, so that an empty list is written as [] and not as null.
  Json::Value array(Json::arrayValue);
  for (const std::string& text : texts) array.append(text);
  return array;
}

Json::Value EntryObject(const QuestionEntryType& entry) {
  Json::Value object(Json::objectValue);
  object["Title"] = entry.title;
  object["Question"] = entry.question;
  object["QuestionType"] = entry.questionType;
  object["PossibleAnswers"] = TextArray(entry.possibleAnswers);
  object["CorrectAnswers"] = TextArray(entry.correctAnswers);
  return object;
}

}  // namespace

void QuestionLibrary::ReloadLibrary() {
  m_entries.clear();
  const Json::Value document = LibraryFile::ReadJson(kFileName, kVersion, kQuestionLibraryWhat);
  // Leaving here skips the save below, so a failed read does not write an empty list in the file's
  // place.
  if (document.isNull()) return;
  const Json::Value& questions = document["Questions"];
  if (questions.isArray()) {
    for (const Json::Value& question : questions) {
      if (question.isObject()) m_entries.push_back(ReadEntry(question));
    }
  }
  // The rewrite makes the reader's choices permanent: array elements that are not objects, and
  // members ReadEntry does not take, are gone from the file afterwards.
  SaveLibrary();
}

void QuestionLibrary::SaveLibrary() {
  Json::Value document(Json::objectValue);
  document["Questions"] = Json::Value();
  document["Version"] = kVersion;
  for (const QuestionEntryType& entry : m_entries) document["Questions"].append(EntryObject(entry));
  LibraryFile::WriteJson(kFileName, document, kQuestionLibraryWhat);
}

void QuestionLibrary::AddEntry(const QuestionEntry& entry) {
  const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                  [&](const QuestionEntryType& existing) { return existing.title == entry.title; });
  if (found != m_entries.end()) {
    *found = entry;
  } else {
    m_entries.push_back(entry);
  }
  SaveLibrary();
}

void QuestionLibrary::AddEntry(const std::string& title, const std::string& question, int32_t questionType,
                               const std::vector<std::string>& possibleAnswers,
                               const std::vector<std::string>& correctAnswers) {
  // The values are matched by position, so their order follows the member order of QuestionEntry.
  // Exchanging two members of one type there would still compile and mix them up here.
  AddEntry(QuestionEntryType{questionType, title, question, possibleAnswers, correctAnswers});
}

void QuestionLibrary::RemoveEntry(const std::string& title) {
  std::erase_if(m_entries, [&](const QuestionEntryType& entry) { return entry.title == title; });
  SaveLibrary();
}

void QuestionLibrary::DeleteLibrary() {
  if (NQ::FileSystem::IsFile(kFileName, NQ::Location::ProgramData)) {
    NQ::FileSystem::Delete(kFileName, NQ::Location::ProgramData);
  }
  // No save follows, since it would create the file again; the next AddEntry or RemoveEntry does
  // so.
  m_entries.clear();
}
