/*
 * Builds the report in pieces as exercises arrive. Add appends one quick-view row, extends the
 * detailed section of the exercise's type and raises the running totals; GetText only joins these
 * pieces, so it changes nothing and may be called between two Adds. Rows are numbered in the order
 * of the Add calls.
 */
#include "presentations/scorereport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "datalibraries/exerciselibrary.h"
#include "datalibraries/iexercise.h"
#include "misc/filehelpers/stringutils.h"

namespace {

// The column names must stay in the order in which Add appends the fields.
constexpr const char* kQuickViewHeader =
    "\nQuick View"
    "\nNumber,Question Type,Explanation,Completed,Time (mins:secs),Chosen Answer,Correct Answer,Points Earned,"
    "Possible Points";
constexpr const char* kDetailedViewHeader = "\n\nDetailed View";

}  // namespace

void ScoreReport::Add(IExercise& exercise, Core* owner) {
  if (!exercise.GetIsStarted()) exercise.Init(owner);
  const IExercise::Results results = exercise.GetResults();
  const int32_t type = exercise.GetExerciseType();
  ++m_number;
  m_quickView += "\n" + std::to_string(m_number) + "," + CsvField(TypeName(type)) + "," +
                 CsvField(results.explanation) + "," + (exercise.GetIsCompleted() ? "Yes" : "No") + "," +
                 FormatTime(results.elapsedTimeSeconds) + "," + CsvField(results.selectedAnswer) + "," +
                 CsvField(results.correctAnswer) + "," + std::to_string(results.earnedPoints) + "," +
                 std::to_string(results.possiblePoints);
  auto section = m_sections.find(type);
  // A type's section starts with its first exercise that returns a header. Until then its detailed
  // rows are left out, while the quick-view row and the points still count.
  if (section == m_sections.end()) {
    const std::string header = exercise.GetDetailedResultsHeader();
    if (!header.empty()) section = m_sections.emplace(type, header).first;
  }
  if (section != m_sections.end()) section->second += exercise.GetDetailedResults(m_number);
  m_earned += results.earnedPoints;
  m_possible += results.possiblePoints;
}

std::string ScoreReport::GetText() const {
  std::string text = "Total Score, " + std::to_string(m_earned) + "/" + std::to_string(m_possible) + "\n";
  text += kQuickViewHeader + m_quickView;
  if (!m_sections.empty()) text += kDetailedViewHeader;
  for (const auto& [type, section] : m_sections) text += section;
  return text;
}

std::string ScoreReport::FormatTime(float seconds) {
  // Negative times become 0. For example, 125.5 rounds to 126 and gives 02:06; there is no hours
  // field, so 3600 gives 60:00.
  const long whole = std::max(std::lround(seconds), 0L);
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld", whole / 60, whole % 60);
  return text;
}

std::string ScoreReport::TypeName(int32_t type) {
  const std::vector<std::string>& names = ExerciseLibrary::GetExerciseTypeNames();
  return type >= 0 && static_cast<size_t>(type) < names.size() ? names[type] : "Unknown";
}
