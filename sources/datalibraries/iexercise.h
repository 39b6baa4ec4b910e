#pragma once
// IExercise: a classroom exercise as the exercise library stores it: its
// kind (the type index) and its authored content as a JSON value. Always
// held by std::shared_ptr; the library shares it with whoever else holds it.
#include <cstddef>
#include <cstdint>

namespace Json {
class Value;
}

class IExercise {
 public:
  // Menu, multiple choice, controller, prompt, surface selection, tool
  // selection, label dragging, voice and survey.
  static constexpr size_t NumberOfExerciseTypes = 9;

  virtual ~IExercise() = default;
  // 0 to NumberOfExerciseTypes - 1.
  virtual int32_t GetExerciseType() const = 0;
  virtual Json::Value GetAsJson() const = 0;
  // Fills the exercise from what GetAsJson made; false when the value does
  // not describe an exercise of this kind. Never throws on a value of the
  // wrong JSON type.
  virtual bool LoadFromJson(const Json::Value& value) = 0;
};
