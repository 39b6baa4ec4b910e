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
// it makes the library). What the library cannot read is kept as it was
// read and written back, so that a save loses nothing of the file: the
// sections of kinds without a factory, the members of a newer engine, a
// section that is no object (until an entry of its kind replaces it) and
// the entries their kind refuses (a hand edit the teacher may still mend).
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
  // its kind refuses and a section that is no object are left out of the
  // list, each logged with the file's name, and kept; nothing throws.
  void ReloadLibrary();
  // False when the file could not be written whole (logged, naming the file
  // and the cause; the old file stays): the list keeps its changes, which
  // the next save that succeeds writes.
  bool SaveLibrary();
  const std::vector<ExerciseEntry>& GetEntries() const { return m_entries; }
  // Gives the first entry with the title the exercise (keeping its place),
  // or appends; then saves. False as SaveLibrary.
  bool AddEntry(const ExerciseEntry& entry);
  bool AddEntry(const std::string& title, std::shared_ptr<IExercise> exercise);
  // Also true for an entry kept unread under that title, so that a new one
  // never replaces it unasked.
  bool HasEntry(const std::string& title) const;
  // Removes every entry with the title, read or kept, then saves (also when
  // none was). False as SaveLibrary.
  bool RemoveEntry(const std::string& title);
  // Follows a project of the volume library renamed from `oldName` to
  // `newName`: the exercises that open it open `newName`, and the library
  // is saved when one did. False as SaveLibrary.
  bool RenameProject(const std::string& oldName, const std::string& newName);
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
  // The members of the file that are not in m_entries, as the file held
  // them (an object; a section of a kind may hold only its unread entries).
  Json::Value& Kept() { return *m_kept; }
  const Json::Value& Kept() const { return *m_kept; }
  // Keeps the section of `type` as read, or the refused entries of it.
  void ReadSection(size_t type, const Json::Value& section);

  std::vector<ExerciseEntry> m_entries;
  std::unique_ptr<Json::Value> m_kept;
};
