/*
 * Shows a text question on a menu page, scores the submitted option and reports it as CSV. Start
 * opens the page and SetMenu fills it, with OnAnswer as the handler; OnAnswer completes the
 * exercise and then records the score. Consecutive questions share the page state, so whether
 * Complete closes the page depends on the sequence number and count, which must be set before the
 * run.
 */
#include "foundation/learningmodules/multiplechoiceexercise.h"

#include <json/json.h>

#include "foundation/learningmodules/exercisejson.h"
#include "misc/filehelpers/stringutils.h"

namespace {

// What the question page covered when the run's first question opened it,
// shared by the questions of the run.
SceneExercise::CoveredMenu& CoveredByQuestions() {
  // One object for all instances, because the question that closes the page can be another than
  // the one that opened it. Kept per exercise, the closing question would lack the flags to put
  // back.
  static SceneExercise::CoveredMenu covered;
  return covered;
}

}  // namespace

MultipleChoiceExercise::MultipleChoiceExercise() : SceneExercise(nullptr, {}, {}, 1), m_version(k_mutipleChoiceExerciseVersion) {}

MultipleChoiceExercise::MultipleChoiceExercise(Core* owner, const std::string& prompt, const std::string& explanation,
                                               int32_t possiblePoints, const std::vector<std::string>& options,
                                               const std::string& answer)
    : SceneExercise(owner, prompt, explanation, possiblePoints),
      m_version(k_mutipleChoiceExerciseVersion),
      m_options(options),
      m_answer(answer) {}

MultipleChoiceExercise::MultipleChoiceExercise(const std::string& prompt, const std::vector<std::string>& options,
                                               const std::string& answer, int32_t questionType)
    : SceneExercise(nullptr, prompt, {}, 1),
      m_version(k_mutipleChoiceExerciseVersion),
      m_options(options),
      m_answer(answer),
      m_questionType(questionType) {}

void MultipleChoiceExercise::Init(Core* owner) {
  Attach(owner);
  m_results.explanation = ExplanationOrPrompt(true);
  // The results hold the quoted form; scoring and the CSV rows use the plain m_answer.
  m_results.correctAnswer = Quoted(m_answer);
  m_results.possiblePoints = m_possiblePoints;
}

void MultipleChoiceExercise::Start() {
  m_started = true;
  OpenMenuPage(ExerciseServices::kQuestionMenu, CoveredByQuestions());
  SetMenu();
  Services().SetMenuButtonEnabled(false);
}

void MultipleChoiceExercise::SetMenu() {
  // The earlier answer goes along, so the page receives it when a question is shown again; it is
  // empty until one has been submitted.
  Services().ShowQuestion(WhileAlive<const std::string&>([this](const std::string& submitted) { OnAnswer(submitted); }),
                          m_options, m_prompt, m_sequence, m_totalSequenceCount, m_chosenAnswer);
}

void MultipleChoiceExercise::OnAnswer(const std::string& submitted) {
  // Completing may close the page before the answer is scored.
  Complete();
  m_results.selectedAnswer = Quoted(submitted);
  // The match is exact, so a difference in case or spacing earns 0.
  m_results.earnedPoints = submitted == m_answer ? m_possiblePoints : 0;
  m_chosenAnswer = submitted;
}

void MultipleChoiceExercise::Complete() {
  IExercise::Complete();
  Services().SetMenuButtonEnabled(true);
  // In a run of three, question 3 closes the page, question 2 leaves it open, and question 1
  // closes it only when left with back. A question that was never given a sequence has 0 of 0,
  // counts as the last and closes its own page.
  const bool lastOfRun = m_sequence == m_totalSequenceCount;
  const bool backFromFirst = m_backPressed && m_sequence == 1;
  if (lastOfRun || backFromFirst) CloseMenuPage(ExerciseServices::kQuestionMenu, CoveredByQuestions());
}

void MultipleChoiceExercise::Stop() {
  IExercise::Stop();
  Services().SetMenuButtonEnabled(true);
  CloseMenuPage(ExerciseServices::kQuestionMenu, CoveredByQuestions());
}

Json::Value MultipleChoiceExercise::GetAsJson() const {
  Json::Value value(Json::objectValue);
  value["version"] = m_version;
  value["prompt"] = m_prompt;
  value["type"] = m_questionType;
  ExerciseJson::WriteStrings(value, "options", m_options);
  value["answer"] = m_answer;
  return value;
}

bool MultipleChoiceExercise::LoadFromJson(const Json::Value& value) {
  // These three are demanded up front; prompt and type are left to what ReadString and ReadInt
  // accept. The values go through locals, so a failed read changes nothing in the exercise.
  for (const char* key : {"version", "options", "answer"}) {
    if (!ExerciseJson::Has(value, key)) return false;
  }
  int32_t version = 0;
  int32_t questionType = 0;
  std::string prompt;
  std::string answer;
  std::vector<std::string> options;
  if (!ExerciseJson::ReadInt(value, "version", version) || !ExerciseJson::ReadString(value, "prompt", prompt) ||
      !ExerciseJson::ReadInt(value, "type", questionType) || !ExerciseJson::ReadStrings(value, "options", options) ||
      !ExerciseJson::ReadString(value, "answer", answer)) {
    return false;
  }
  m_version = version;
  m_prompt = std::move(prompt);
  m_questionType = questionType;
  m_options = std::move(options);
  m_answer = std::move(answer);
  return true;
}

std::string MultipleChoiceExercise::GetDetailedResultsHeader() const {
  return "\nMultiple Choice Questions,Question Number,Question,Earned Points,Possible Points,Options,Chosen "
         "Answer,Correct Answer";
}

// Every text goes through CsvField, as in the report's quick view: an
// option with a comma or a quote keeps the row's columns.
std::string MultipleChoiceExercise::GetDetailedResults(int32_t questionNumber) const {
  std::string row = "\n," + std::to_string(questionNumber) + "," + CsvField(m_results.explanation) + "," +
                    std::to_string(m_results.earnedPoints) + "," + std::to_string(m_results.possiblePoints) + "," +
                    CsvField(m_options.empty() ? std::string() : m_options.front()) + "," +
                    CsvField(m_chosenAnswer) + "," + CsvField(m_answer);
  // Further options get lines of their own, with five commas to reach the Options column. Three
  // options make three lines, the first of which also carries the scores and answers; with no
  // options there is one line with an empty option.
  for (size_t option = 1; option < m_options.size(); ++option) row += "\n,,,,," + CsvField(m_options[option]);
  return row;
}

MultipleChoiceExerciseRecord MultipleChoiceExercise::GetRecord() const {
  return {m_version, m_prompt, m_explanation, m_options, m_possiblePoints, m_answer};
}

// The record carries no question type, so m_questionType keeps its value.
void MultipleChoiceExercise::LoadRecord(const MultipleChoiceExerciseRecord& record) {
  m_version = record.version;
  m_prompt = record.prompt;
  m_explanation = record.explanation;
  m_options = record.options;
  m_possiblePoints = record.possiblePoints;
  m_answer = record.answer;
}
