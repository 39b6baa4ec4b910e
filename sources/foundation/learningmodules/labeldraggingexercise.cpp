/*
 * Runs one label-dragging exercise and converts it to and from JSON and its file record. Update
 * waits until the named project is open, lays the scene out once and from then on draws targets,
 * lead lines and button from the labels placed at that moment. Complete scores those labels and
 * keeps them for the results and for a repeated run, while Stop scores nothing; both end the run
 * and clear the scene. Labels and target data are parallel lists joined by index alone, so
 * loading, saving and scoring rely on the targets' labels standing first.
 */
#include "foundation/learningmodules/labeldraggingexercise.h"

#include <algorithm>

#include <glm/geometric.hpp>
#include <json/json.h>

#include "foundation/learningmodules/exercisejson.h"
#include "foundation/learningmodules/worldstatesnapshot.h"
#include "interactiveobject/interactivepoint.h"

namespace {

// Doubles as the distance, scaled with the project view, below which a placed label makes its
// target count as taken.
constexpr float kMarkerSize = 0.01f;
// Wider than kMarkerSize: at a size ratio of 1 a label dropped 0.03 away is not yet on the target,
// but is near enough to be snapped onto it.
constexpr float kSnapRadius = 0.04f;
// Scoring and snapping look no further than one unit.
constexpr float kFarthestMatch = 1.0f;
const glm::ivec4 kFreeTargetColour(100, 175, 100, 100);
// The version from which the JSON carries the lead lines.
constexpr int32_t kFirstLeadLineVersion = 4;

Json::Value PointJson(const glm::vec3& point) {
  Json::Value value(Json::objectValue);
  value["x"] = point.x;
  value["y"] = point.y;
  value["z"] = point.z;
  return value;
}

// Not an owner. Starting a second exercise replaces the pointer, and the destructor clears it, so
// it does not outlive the exercise it points to.
LabelDraggingExercise* g_running = nullptr;

// On false, `point` may already hold the coordinates read before the bad one, so callers must
// discard it.
bool ReadPoint(const Json::Value& value, glm::vec3& point) {
  if (!value.isObject()) return false;
  for (int axis = 0; axis < 3; ++axis) {
    // The axis number gives the key: 'x' + 0, 1 and 2 are "x", "y" and "z".
    const Json::Value& coordinate = value[std::string(1, static_cast<char>('x' + axis))];
    if (!coordinate.isNumeric()) return false;
    point[axis] = coordinate.asFloat();
  }
  return true;
}

// The labels of the JSON: the targets' (with a position) in order, then
// those offered without a target. Target i is labels[i] at positions[i].
struct Targets {
  std::vector<std::string> labels;
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> secondPositions;
  std::vector<float> sizes;
  std::vector<std::string> extras;
};

// One label object of the JSON into `targets`; false for a malformed one.
bool ReadLabel(const Json::Value& label, int32_t version, Targets& targets) {
  if (!label.isObject() || !label["label"].isString()) return false;
  const std::string text = label["label"].asString();
  // A missing "pos" reads as null too, so such a label becomes an extra one instead of failing the
  // load.
  if (label["pos"].isNull()) {
    targets.extras.push_back(text);
    return true;
  }
  glm::vec3 position(0.0f);
  if (!ReadPoint(label["pos"], position)) return false;
  const Json::Value& size = label["size"];
  if (!size.isNull() && !size.isNumeric()) return false;
  // A second position equal to the first means "no lead line" to DrawTargets. Files before version
  // 4 and labels with a null "pos2" keep this default.
  glm::vec3 second = position;
  if (version >= kFirstLeadLineVersion && !label["pos2"].isNull() && !ReadPoint(label["pos2"], second)) return false;
  // The four lists grow together and only after every check has passed, which keeps index i the
  // same target in all of them.
  targets.labels.push_back(text);
  targets.positions.push_back(position);
  targets.secondPositions.push_back(second);
  targets.sizes.push_back(size.isNull() ? 0.0f : size.asFloat());
  return true;
}

}  // namespace

// An empty exercise to be filled by LoadFromJson or LoadRecord before Init attaches it to an
// owner.
LabelDraggingExercise::LabelDraggingExercise() : SceneExercise(nullptr, {}, {}, 1) {}

// The lengths of the lists are not checked. `labels` must begin with the targets' texts in the
// order of `positions`, with the extra labels behind them.
LabelDraggingExercise::LabelDraggingExercise(Core* owner, const std::string& prompt, const std::string& explanation,
                                             int32_t possiblePoints, const std::string& projectName,
                                             const std::vector<std::string>& labels,
                                             const std::vector<glm::vec3>& positions, const std::vector<float>& sizes,
                                             const NarrationIndexEntry& snapshot,
                                             const std::vector<glm::vec3>& secondPositions)
    : SceneExercise(owner, prompt, explanation, possiblePoints),
      m_snapshot(snapshot),
      m_labels(labels),
      m_positions(positions),
      m_secondPositions(secondPositions),
      m_sizes(sizes) {
  m_projectName = projectName;
}

LabelDraggingExercise::~LabelDraggingExercise() { SetRunning(false); }

LabelDraggingExercise* LabelDraggingExercise::GetRunning() { return g_running; }

// Clearing takes effect only for the exercise that is registered, so ending an older one leaves a
// newer one running.
void LabelDraggingExercise::SetRunning(bool running) {
  if (running) {
    g_running = this;
  } else if (g_running == this) {
    g_running = nullptr;
  }
}

// Loading has to come first: the results copy the explanation and the possible points as they
// stand now, and later changes to the fields do not reach them.
void LabelDraggingExercise::Init(Core* owner) {
  Attach(owner);
  m_results.explanation = ExplanationOrPrompt(true);
  m_results.possiblePoints = m_possiblePoints;
  m_shownPrompt = Services().WordWrap(m_prompt, kWrapWidth, kWrapStyle);
}

// The labels are not laid out here, since the project may not be the open one yet. Resetting
// m_scenePrepared leaves that to the first Update that finds it.
void LabelDraggingExercise::Start() {
  m_scenePrepared = false;
  SetRunning(true);
  StartInProjectWith("LabelTool");
  m_continueButton = CreateExerciseButton(WhileAlive<>([this] { Complete(); }));
  m_continueLabel = MakeLabelTexture("Continue");
}

void LabelDraggingExercise::Update(float) {
  if (ShowUnavailableProject()) return;
  ExerciseServices& services = Services();
  if (!services.HasProject() || services.GetCurrentProjectName() != m_projectName) return;
  if (!m_scenePrepared) PrepareScene();
  const std::vector<ExerciseServices::PlacedLabel> placed = services.GetPlacedLabels();
  DrawTargets(placed);
  if (m_continueButton != nullptr) {
    // The count must match exactly: with three targets, two or four placed labels hide the button.
    // Texts play no part here, so a wrong answer can be submitted.
    if (placed.size() == TargetCount()) {
      m_continueButton->m_enabled = true;
      DrawExerciseButton(*m_continueButton, m_continueLabel);
    } else {
      m_continueButton->m_enabled = false;
    }
  }
  ShowPrompt();
}

// A run that repeats the exercise starts from the placements of the last
// completion; the labels placed there are no longer on offer.
void LabelDraggingExercise::PrepareScene() {
  // Versions below the first one with a scene have no recorded state to apply.
  if (GetVersion() >= WorldStateSnapshot::kFirstSceneVersion) ApplyWorldState(m_snapshot);
  m_scenePrepared = true;
  // Sorted as a copy, because the order of m_labels ties each text to its position. Sorting also
  // keeps the offered list from showing which labels are the extras.
  std::vector<std::string> offered = m_labels;
  std::sort(offered.begin(), offered.end());
  std::erase_if(offered, [this](const std::string& text) {
    return std::any_of(m_placedLabels.begin(), m_placedLabels.end(),
                       [&text](const ExerciseServices::PlacedLabel& label) { return label.text == text; });
  });
  Services().LoadLabels(offered, m_placedLabels);
}

void LabelDraggingExercise::DrawTargets(const std::vector<ExerciseServices::PlacedLabel>& placed) {
  ExerciseServices& services = Services();
  const float ratio = services.GetProjectSizeRatio();
  // Converted once up front, as every target is compared with all placed labels.
  std::vector<glm::vec3> placedWorld;
  for (const ExerciseServices::PlacedLabel& label : placed) placedWorld.push_back(services.ProjectToWorld(label.position));
  for (size_t i = 0; i < TargetCount(); ++i) {
    const glm::vec3 target = services.ProjectToWorld(m_positions[i]);
    // Any label near enough takes the target, whatever its text, so a vanished marker does not
    // tell the student whether the answer is right. At a ratio of 2 the limit is 0.02 world units.
    const bool taken = std::any_of(placedWorld.begin(), placedWorld.end(), [&](const glm::vec3& label) {
      return glm::distance(label, target) < kMarkerSize * ratio;
    });
    if (!taken) services.DrawMarker(target, kMarkerSize * ratio, kFreeTargetColour);
    if (i < m_secondPositions.size() && m_secondPositions[i] != m_positions[i]) {
      services.DrawLeadLine(target, services.ProjectToWorld(m_secondPositions[i]));
    }
  }
}

// Measures in project units, so the score does not depend on how large the project is shown. With
// targets 0.3 and 0.5 away the first one wins; at exactly 1.0 nothing matches, as the comparison
// is strict.
std::string LabelDraggingExercise::LabelAt(const glm::vec3& position) const {
  if (!Services().HasProject()) return std::string();
  std::string answer;
  float best = kFarthestMatch;
  // Stops at the target count because the extra labels behind it have no position.
  for (size_t i = 0; i < TargetCount() && i < m_labels.size(); ++i) {
    const float distance = glm::distance(m_positions[i], position);
    if (distance < best) {
      best = distance;
      answer = m_labels[i];
    }
  }
  return answer;
}

glm::vec3 LabelDraggingExercise::GetPositionCollision(const glm::vec3& position) {
  ExerciseServices& services = Services();
  if (!services.HasProject()) return position;
  const float radius = kSnapRadius * services.GetProjectSizeRatio();
  glm::vec3 result = position;
  float best = kFarthestMatch;
  for (const glm::vec3& target : m_positions) {
    const glm::vec3 world = services.ProjectToWorld(target);
    const float distance = glm::distance(world, position);
    if (distance < radius && distance < best) {
      best = distance;
      result = world;
    }
  }
  return result;
}

// Clears m_scenePrepared, so a caller that needs to know whether the scene was laid out must read
// it first.
void LabelDraggingExercise::EndRun() {
  SetRunning(false);
  m_scenePrepared = false;
  GiveBackFirstHand();
}

// Only a run that laid its labels out in its project has placements to
// score: before that, and after LoadLabelsFromDB, the label manager holds
// the project's own labels, which stand where the teacher placed them.
void LabelDraggingExercise::Complete() {
  IExercise::Complete();
  const bool laidOut = m_scenePrepared;
  EndRun();
  if (laidOut && Services().HasProject()) {
    // Starts from zero, so that completing a repeated run replaces the earlier score instead of
    // adding to it.
    m_results.earnedPoints = 0;
    // Fetched before LoadLabelsFromDB replaces the student's labels. The copy also serves
    // GetDetailedResults and the next PrepareScene.
    m_placedLabels = Services().GetPlacedLabels();
    for (const ExerciseServices::PlacedLabel& label : m_placedLabels) {
      if (LabelAt(label.position) == label.text) ++m_results.earnedPoints;
    }
    Services().LoadLabelsFromDB();
  }
  // Also without a project: the Continue button calls this exercise, which
  // its module may release before the scene is cleared some other way.
  ClearExerciseScene();
}

// Leaves m_placedLabels and the earned points alone, so a stopped repeat does not lose the last
// completed answer.
void LabelDraggingExercise::Stop() {
  IExercise::Stop();
  EndRun();
  if (Services().HasProject()) Services().LoadLabelsFromDB();
  ClearExerciseScene();
}

int32_t LabelDraggingExercise::GetVersion() const { return WorldStateSnapshot::StoredVersion(m_version, m_snapshot); }

// Writes the version from GetVersion rather than m_version, so the number agrees with the fields
// that follow it.
Json::Value LabelDraggingExercise::GetAsJson() const {
  Json::Value value(Json::objectValue);
  const int32_t version = GetVersion();
  value["version"] = version;
  value["prompt"] = m_prompt;
  value["project"] = m_projectName;
  for (size_t i = 0; i < m_labels.size(); ++i) {
    Json::Value label(Json::objectValue);
    label["label"] = m_labels[i];
    const bool target = i < TargetCount();
    label["pos"] = target ? PointJson(m_positions[i]) : Json::Value();
    // A target without a stored size is written as null, which ReadLabel turns into 0.
    label["size"] = target && i < m_sizes.size() ? Json::Value(m_sizes[i]) : Json::Value();
    if (version >= kFirstLeadLineVersion) {
      label["pos2"] = target && i < m_secondPositions.size() ? PointJson(m_secondPositions[i]) : Json::Value();
    }
    value["labels"].append(label);
  }
  WorldStateSnapshot::WriteJson(value, version, m_snapshot);
  return value;
}

// Parses into locals and replaces the fields at the end, so a malformed label or a missing prompt
// leaves the exercise as it was.
bool LabelDraggingExercise::LoadFromJson(const Json::Value& value) {
  if (!ExerciseJson::Has(value, "version") || !ExerciseJson::Has(value, "labels") || !value["labels"].isArray()) {
    return false;
  }
  int32_t version = 0;
  std::string prompt;
  std::string project;
  if (!ExerciseJson::ReadInt(value, "version", version) || !ExerciseJson::ReadString(value, "prompt", prompt) ||
      !ExerciseJson::ReadString(value, "project", project)) {
    return false;
  }
  Targets targets;
  for (const Json::Value& label : value["labels"]) {
    if (!ReadLabel(label, version, targets)) return false;
  }
  // The extras go behind the targets wherever the JSON had them. A with a position, B without and
  // C with one become labels A, C, B with the positions of A and C.
  targets.labels.insert(targets.labels.end(), targets.extras.begin(), targets.extras.end());
  // The last step that can refuse the input, and the one that writes straight to a member; it has
  // to stay behind the other checks.
  if (!WorldStateSnapshot::ReadJson(value, version, m_snapshot)) return false;
  m_version = version;
  m_prompt = std::move(prompt);
  m_projectName = std::move(project);
  m_labels = std::move(targets.labels);
  m_positions = std::move(targets.positions);
  m_secondPositions = std::move(targets.secondPositions);
  m_sizes = std::move(targets.sizes);
  // The JSON carries no points; each target is worth one.
  m_possiblePoints = static_cast<int32_t>(TargetCount());
  return true;
}

std::string LabelDraggingExercise::GetDetailedResultsHeader() const {
  return "\nLabel Dragging Exercises,Question Number,Prompt,Earned Points,Possible Points,Correct Labels,Placed Labels";
}

// Gives one line per target. The first carries the question's own columns, and the others start
// with five commas so that the correct label lands in the sixth column again.
std::string LabelDraggingExercise::GetDetailedResults(int32_t questionNumber) const {
  std::string row = "\n," + std::to_string(questionNumber) + "," + m_results.explanation + "," +
                    std::to_string(m_results.earnedPoints) + "," + std::to_string(m_results.possiblePoints) + ",";
  for (size_t i = 0; i < TargetCount() && i < m_labels.size(); ++i) {
    if (i > 0) row += "\n,,,,,";
    std::string placedText;
    for (const ExerciseServices::PlacedLabel& label : m_placedLabels) {
      // Looks for the first placed label lying on a target of this text, right or wrong: "Vein"
      // dropped on "Aorta" gives the pair Aorta, Vein. An uncovered target leaves the placed text
      // empty.
      if (LabelAt(label.position) == m_labels[i]) {
        placedText = label.text;
        break;
      }
    }
    row += Quoted(m_labels[i]) + "," + Quoted(placedText);
  }
  return row;
}

LabelDraggingExerciseRecord LabelDraggingExercise::GetRecord() const {
  // Filled by position, so the order here must follow the order of the record's fields.
  return {GetVersion(), m_prompt,    m_explanation, m_possiblePoints, m_labels,
          m_positions, m_sizes, m_projectName, m_snapshot,      m_secondPositions};
}

// Takes the possible points from the record as they are, where LoadFromJson counts the targets.
// List lengths are not checked.
void LabelDraggingExercise::LoadRecord(const LabelDraggingExerciseRecord& record) {
  m_version = record.version;
  m_prompt = record.prompt;
  m_explanation = record.explanation;
  m_possiblePoints = record.possiblePoints;
  m_labels = record.labels;
  m_positions = record.positions;
  m_sizes = record.sizes;
  m_projectName = record.projectName;
  m_snapshot = record.worldState;
  m_secondPositions = record.secondPositions;
}
