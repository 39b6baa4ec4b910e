#pragma once
// MeshSelectionExercise (type 4, "Surface Selection"): restores a recorded
// scene of a project and asks the student to select one surface by name
// with the mesh selector tool. While a surface is selected a "Continue"
// button floats in front of the user; pressing it completes the exercise,
// which earns its points when the selected surface has the expected name.
// A later run (the student stepping back) restores the scene again and,
// once the project's meshes have all come in, selects the surface chosen
// before.
//
// JSON: "version", "prompt", "project", "mesh" and, from version 3,
// "worldState" (the scene as Base64 of its record). An exercise of
// version 3 or more without a scene loads as version 2; a scene text that
// holds no whole record throws the records' "IO Error. Failed on ..." with
// nothing changed.
//
// Thread: render thread.
#include <string>

#include "foundation/learningmodules/sceneexercise.h"

class MeshSelectionExercise : public SceneExercise {
 public:
  MeshSelectionExercise();
  MeshSelectionExercise(Core* owner, const std::string& prompt, const std::string& explanation,
                        int32_t possiblePoints, const std::string& meshName, const std::string& projectName,
                        const NarrationIndexEntry& snapshot);

  void Init(Core* owner) override;
  void Start() override;
  void Update(float dt) override;
  void Stop() override;
  void Complete() override;
  bool GetIsFailable() const override { return false; }
  bool RequiresProject() const override { return true; }
  bool ContainsWorldState() const override { return true; }
  std::string GetSupplementalFile() const override { return m_snapshot.state.GetSupplementalImageName(); }
  int32_t GetExerciseType() const override { return LearningModuleRecord::SurfaceSelection; }
  Json::Value GetAsJson() const override;
  bool LoadFromJson(const Json::Value& value) override;
#ifndef SWIG  // the file record stays engine-side
  // The record of a learning-module file, at the exercise's own version,
  // and back (the record's fields replace the exercise's).
  SurfaceSelectionExerciseRecord GetRecord() const;
  void LoadRecord(const SurfaceSelectionExerciseRecord& record);
#endif

  const std::string& GetMeshName() const { return m_meshName; }
  // The format version it is stored and run at (WorldStateSnapshot::
  // StoredVersion): a new exercise without a recorded scene is one of the
  // last version without.
  int32_t GetVersion() const;

 private:
  // What Complete and Stop share.
  void EndRun();

  NarrationIndexEntry m_snapshot;
  int32_t m_version = k_meshSelectionExerciseVersion;
  std::string m_meshName;
  bool m_scenePrepared = false;
  bool m_selectionRestored = false;
  std::string m_selectedName;
  std::shared_ptr<InteractivePoint> m_continueButton;
  ExerciseServices::Label m_continueLabel;
};
