/*
 * Runs a surface-picking task and scores the surface selected when it completes. Init prepares the
 * texts, Start arranges the tool and the Continue button, and Update brings the scene into place
 * in stages before it follows the selection into m_selectedName. Complete compares that name with
 * m_meshName. Complete and Stop both reset the stage flags through EndRun, so the next run
 * prepares the scene anew.
 */
#include "foundation/learningmodules/meshselectionexercise.h"

#include <json/json.h>

#include "foundation/learningmodules/exercisejson.h"
#include "foundation/learningmodules/worldstatesnapshot.h"
#include "interactiveobject/interactivepoint.h"

MeshSelectionExercise::MeshSelectionExercise() : SceneExercise(nullptr, {}, {}, 1) {}

MeshSelectionExercise::MeshSelectionExercise(Core* owner, const std::string& prompt, const std::string& explanation,
                                             int32_t possiblePoints, const std::string& meshName,
                                             const std::string& projectName, const NarrationIndexEntry& snapshot)
    : SceneExercise(owner, prompt, explanation, possiblePoints), m_snapshot(snapshot), m_meshName(meshName) {
  m_projectName = projectName;
}

void MeshSelectionExercise::Init(Core* owner) {
  Attach(owner);
  m_results.explanation = ExplanationOrPrompt(true);
  m_shownPrompt = Services().WordWrap(m_prompt, kWrapWidth, kWrapStyle);
  m_results.possiblePoints = m_possiblePoints;
  m_results.correctAnswer = Quoted(m_meshName);
}

void MeshSelectionExercise::Start() {
  StartInProjectWith("MeshSelectorTool");
  m_continueButton = CreateExerciseButton(WhileAlive<>([this] { Complete(); }));
  m_continueLabel = MakeLabelTexture("Continue");
}

void MeshSelectionExercise::Update(float) {
  if (ShowUnavailableProject()) return;
  ShowPrompt();
  ExerciseServices& services = Services();
  // The scene is left alone until the exercise's own project is the current one.
  if (!services.HasProject() || services.GetCurrentProjectName() != m_projectName) return;
  if (!m_scenePrepared) {
    m_scenePrepared = true;
    services.SelectMesh(std::string());
    if (GetVersion() >= WorldStateSnapshot::kFirstSceneVersion) ApplyWorldState(m_snapshot);
  }
  // Waits until no meshes are on their way in, then selects the name kept from an earlier run; on
  // a first run that name is empty. Until then the return below holds back the tracking code,
  // which would see the cleared selection and empty m_selectedName before it could be restored.
  if (!m_selectionRestored && !services.HasIncomingMeshes()) {
    m_selectionRestored = true;
    services.SelectMesh(m_selectedName);
  }
  if (!m_selectionRestored) return;
  std::string selected;
  if (services.GetSelectedMeshName(selected)) {
    m_selectedName = selected;
    if (m_continueButton != nullptr) DrawExerciseButton(*m_continueButton, m_continueLabel);
  } else {
    // Dropping the selection also drops the remembered name, so completion is scored on what the
    // last Update saw, not on an earlier choice.
    m_selectedName.clear();
  }
}

// m_selectedName is not reset here, because Update selects it again in the next run.
void MeshSelectionExercise::EndRun() {
  m_scenePrepared = false;
  m_selectionRestored = false;
  GiveBackFirstHand();
  ClearExerciseScene();
}

void MeshSelectionExercise::Complete() {
  IExercise::Complete();
  m_results.earnedPoints = m_selectedName == m_meshName ? m_possiblePoints : 0;
  m_results.selectedAnswer = Quoted(m_selectedName);
  EndRun();
}

void MeshSelectionExercise::Stop() {
  IExercise::Stop();
  EndRun();
}

int32_t MeshSelectionExercise::GetVersion() const { return WorldStateSnapshot::StoredVersion(m_version, m_snapshot); }

Json::Value MeshSelectionExercise::GetAsJson() const {
  Json::Value value(Json::objectValue);
  const int32_t version = GetVersion();
  value["version"] = version;
  value["prompt"] = m_prompt;
  value["project"] = m_projectName;
  value["mesh"] = m_meshName;
  WorldStateSnapshot::WriteJson(value, version, m_snapshot);
  return value;
}

bool MeshSelectionExercise::LoadFromJson(const Json::Value& value) {
  // The object test comes first because JsonCpp's key lookup needs an object. A missing member
  // reads as null, so absent and null are refused alike.
  if (!value.isObject() || value["version"].isNull() || value["mesh"].isNull()) return false;
  int32_t version = 0;
  std::string prompt;
  std::string project;
  std::string mesh;
  if (!ExerciseJson::ReadInt(value, "version", version) || !ExerciseJson::ReadString(value, "prompt", prompt) ||
      !ExerciseJson::ReadString(value, "project", project) || !ExerciseJson::ReadString(value, "mesh", mesh)) {
    return false;
  }
  // Comes last among the steps that can fail, as it reads straight into m_snapshot while the other
  // values wait in locals.
  if (!WorldStateSnapshot::ReadJson(value, version, m_snapshot)) return false;
  m_version = version;
  m_prompt = std::move(prompt);
  m_projectName = std::move(project);
  m_meshName = std::move(mesh);
  return true;
}

SurfaceSelectionExerciseRecord MeshSelectionExercise::GetRecord() const {
  return {GetVersion(), m_prompt, m_explanation, m_possiblePoints, m_meshName, m_projectName, m_snapshot};
}

void MeshSelectionExercise::LoadRecord(const SurfaceSelectionExerciseRecord& record) {
  m_version = record.version;
  m_prompt = record.prompt;
  m_explanation = record.explanation;
  m_possiblePoints = record.possiblePoints;
  m_meshName = record.mesh;
  m_projectName = record.projectName;
  m_snapshot = record.worldState;
}
