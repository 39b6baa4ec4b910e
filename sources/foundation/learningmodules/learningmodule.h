#pragma once
// LearningModule: a named, ordered list of exercises, as teachers build
// them in the host and the learning-module player runs them. A module is
// a plain value: copies share the exercise objects.
//
// On file (".vqa", in the folder "narration" of ProgramData) and inside
// presentation files a module is its record (LearningModuleRecord); this
// class converts to and from it, so the bytes are the record's. Reading
// creates a new exercise of each entry's kind and loads the entry's
// record into it; a kind outside 0 to 8 or a short file ends the read
// with the record reader's std::runtime_error ("IO Error. Failed on ..."
// or "Unknown exercise type ...").
//
// Thread: render thread (the exercises are the render thread's).
#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datalibraries/iexercise.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqworldrecords/learningmodulerecords.h"

class MultipleChoiceExercise;

class LearningModule {
 public:
  static constexpr const char* kFolder = "narration";
  static constexpr const char* kExtension = ".vqa";

  struct ExerciseInfo {
    int32_t version = k_learningModuleVersion;
    // The exercise's type; kNoExerciseType for an entry without one.
    int32_t type = IExercise::kNoExerciseType;
    std::shared_ptr<IExercise> exercise;

    ExerciseInfo() = default;
    // Takes the type from the exercise (kNoExerciseType for none).
    explicit ExerciseInfo(std::shared_ptr<IExercise> exercise);
  };

  LearningModule() = default;
  explicit LearningModule(const std::string& name) : m_name(name) {}

  void AddExercise(const ExerciseInfo& info) { m_exercises.push_back(info); }
  std::vector<ExerciseInfo> GetExercises() const { return m_exercises; }
  // The multiple-choice exercises, in module order; owned by the module.
  std::vector<MultipleChoiceExercise*> GetMultipleChoiceExercises() const;
  const std::string& GetName() const { return m_name; }
  int32_t GetVersion() const { return m_version; }
  // The distinct non-empty project names of the exercises that need a
  // project, in byte order.
  std::vector<std::string> GetProjectNames() const;
  // The distinct non-empty supplemental files of the exercises that carry
  // a world state, in byte order.
  std::vector<std::string> GetSupplementalFiles() const;
  // True when every exercise is completed (and for no exercises).
  bool IsCompleted() const;
  // True when every entry holds an exercise of a type 0 to 8 that matches
  // the entry's type (the module can be written).
  bool IsWritable() const;

  // Writes the module to `path` in ProgramData, through a temporary file
  // so that an old file stays whole until the new one is. False, with
  // nothing written and the reason logged, for an empty path or when the
  // module is not writable; a failed write throws std::runtime_error.
  bool WriteFile(const boost::filesystem::path& path) const;
  // The same at "narration/" + name + ".vqa", the name made safe as the
  // narration files' names are (it never leaves the folder); returns that
  // path, empty when the name is empty or the module is not writable.
  std::string WriteFile(const std::string& name) const;
  // The module in `file` from its current position.
  static LearningModule Read(const NQ::FileHandle& file);

#ifndef SWIG  // the records stay engine-side
  // Throws std::runtime_error for a module that is not writable.
  LearningModuleRecord ToRecord() const;
  // Every entry gets a new exercise of its kind holding the entry's record.
  static LearningModule FromRecord(const LearningModuleRecord& record);
#endif

 private:
  // Logs that no file name was given; false.
  bool RefuseUnnamedFile() const;

  int32_t m_version = k_learningModuleVersion;
  std::string m_name;
  std::vector<ExerciseInfo> m_exercises;
};
