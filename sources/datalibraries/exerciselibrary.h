#pragma once
// ExerciseLibrary: the classroom exercises a teacher authored, each under a
// title, in "exerciseLibrary.json" in the ProgramData location. The file has
// "Version" "1.0" and one object per exercise type with entries, named by
// the type's name, whose members are the titles with the exercises' JSON.
//
// The title is the key: lookups take the first exact match in list order.
// After a reload the list runs by type, then by title in byte order; entries
// added later go to the end until the next reload.
//
// The exercise kinds are made through a table of factories by type index,
// which the learning modules fill with SetExerciseKind (Core does so before
// it makes the library). The sections
// of kinds without a factory are kept as they were read and written back,
// so an engine without them loses nothing of the file.
//
// Ownership: Core owns one; exercises are shared with their other holders.
// Threads: the caller's, no lock; the kind table is filled before the
// library is used.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datalibraries/questionlibrary.h"

class IExercise;
namespace Json {
class Value;
}

class ExerciseLibrary {
 public:
  struct ExerciseEntry {
    std::string title;
    std::shared_ptr<IExercise> exercise;
  };
  using ExerciseFactory = std::function<std::shared_ptr<IExercise>()>;

  static constexpr const char* kFileName = "exerciseLibrary.json";
  static constexpr const char* kVersion = "1.0";

  // Empty; reads nothing until ReloadLibrary.
  ExerciseLibrary();
  ~ExerciseLibrary();
  ExerciseLibrary(const ExerciseLibrary&) = delete;
  ExerciseLibrary& operator=(const ExerciseLibrary&) = delete;

  // Replaces the list with the file's exercises. A file that cannot be read
  // as version 1.0 leaves it empty and is set aside (logged); an exercise
  // its kind refuses is left out; nothing throws.
  void ReloadLibrary();
  void SaveLibrary();
  const std::vector<ExerciseEntry>& GetEntries() const { return m_entries; }
  // Gives the first entry with the title the exercise (keeping its place),
  // or appends; then saves.
  void AddEntry(const ExerciseEntry& entry);
  void AddEntry(const std::string& title, std::shared_ptr<IExercise> exercise);
  bool HasEntry(const std::string& title) const;
  // Removes every entry with the title, then saves (also when none was).
  void RemoveEntry(const std::string& title);
  // Appends a multiple-choice exercise for each question whose title is not
  // yet present (first question of a title wins; the answer is the first
  // correct answer or ""), made by the kind from its JSON, then saves. A
  // question the kind refuses (one without options) is left out; without
  // the kind nothing is converted.
  void ConvertFromQuestionLibrary(const std::vector<QuestionLibrary::QuestionEntry>& questions);

  // "Menu", "Multiple Choice", "Controller", "Prompt", "Surface Selection",
  // "Tool Selection", "Label Dragging", "Voice", "Survey": the position is
  // the type index.
  static const std::vector<std::string>& GetExerciseTypeNames();
  // Sets the factory of a kind (an empty one unsets it); a type outside the
  // table is ignored.
  static void SetExerciseKind(int32_t type, ExerciseFactory factory);

 private:
  std::vector<ExerciseEntry> m_entries;
  // Sections of kinds without a factory, by type index (null when none).
  std::vector<Json::Value> m_unreadSections;
};
