#pragma once
// QuestionLibrary: quiz questions with their answer options and correct
// answers, in "questionLibrary.json" in the ProgramData location. Questions
// are an older form of exercise: at every start Core hands a non-empty list
// to the exercise library, which makes a multiple-choice exercise of each
// title it does not know yet; DeleteLibrary ends that.
//
// The title is the key: lookups take the first exact match in list order.
// A file may still hold two questions of one title; both load.
//
// Ownership: Core owns one. Threads: the caller's, no lock; the host and the
// engine never use it at the same time.
#include <cstdint>
#include <string>
#include <vector>

class QuestionLibrary {
 public:
  struct QuestionEntry {
    // A number this library keeps unchanged.
    int32_t questionType = 0;
    std::string title;
    std::string question;
    std::vector<std::string> possibleAnswers;
    // Answer texts, not positions.
    std::vector<std::string> correctAnswers;
  };

  static constexpr const char* kFileName = "questionLibrary.json";
  static constexpr const char* kVersion = "1.0";

  // Empty; reads nothing until ReloadLibrary.
  QuestionLibrary() = default;

  // Replaces the list with the file's questions and writes them back in the
  // current layout. A file that cannot be read as version 1.0 leaves the
  // list empty and is set aside (logged); members of a wrong JSON type read
  // as absent, so a damaged file never throws.
  void ReloadLibrary();
  // "Questions" is null for an empty list.
  void SaveLibrary();
  const std::vector<QuestionEntry>& GetEntries() const { return m_entries; }
  // Replaces the question, type and answers of the first entry with the
  // title (keeping its place), or appends; then saves.
  void AddEntry(const QuestionEntry& entry);
  void AddEntry(const std::string& title, const std::string& question, int32_t questionType,
                const std::vector<std::string>& possibleAnswers, const std::vector<std::string>& correctAnswers);
  // Removes every entry with the title, then saves (also when none was).
  void RemoveEntry(const std::string& title);
  // Deletes the file and empties the list; nothing is saved.
  void DeleteLibrary();

 private:
  std::vector<QuestionEntry> m_entries;
};
