#pragma once
// ScoreReport: the results of a show's exercises as comma-separated text:
//   "Total Score, E/P" (the sums of earned and possible points),
//   "\nQuick View", the column names, and one row per exercise (number from
//   1, type name, explanation, completed, time as mm:ss, chosen and correct
//   answers, earned and possible points);
//   then, when any type has a detailed table, "\n\nDetailed View" and the
//   tables in increasing type order: the header of the first exercise of
//   the type that has one, followed by the detailed rows of that exercise
//   and of every later one of the type.
// The quick view's texts are quoted where a comma, a double quote or a line
// break would split or end them (CsvField), as the exercises' detailed rows
// are, so every row keeps its columns; a type without a name in the table
// is "Unknown".
//
// Threads: the caller's; no lock.
#include <cstdint>
#include <map>
#include <string>

class Core;
class IExercise;

class ScoreReport {
 public:
  // An exercise never started is initialised with `owner` first, so that it
  // still reports its results.
  void Add(IExercise& exercise, Core* owner);
  std::string GetText() const;
  int32_t GetEarnedPoints() const { return m_earned; }
  int32_t GetPossiblePoints() const { return m_possible; }

  // Whole seconds (halves away from zero) as minutes ":" seconds, each of
  // at least two digits.
  static std::string FormatTime(float seconds);
  static std::string TypeName(int32_t type);

 private:
  std::string m_quickView;
  std::map<int32_t, std::string> m_sections;
  int32_t m_number = 0;
  int32_t m_earned = 0;
  int32_t m_possible = 0;
};
