#pragma once
// One saved view of a project, as the card store and card files keep it: the
// user's and the scene's pose, the render settings, the image and texts, and
// optionally a second block for the attached project. Records written before
// the second block existed end right after m_hasPose and still read.
// Quaternions are stored x, y, z, w (see RecordArchive). The images are PNG
// files as Base64 text.
//
// The host reads and writes cards as JSON (ToJson, FromJson): the texts, the
// two poses, the render settings ("satelliteData"), the project name and the
// frame; the attached project and the images are not part of it.
// Threads: a plain value; its records follow NQSerialisation.
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>

#include "nqframework/nqrecords/nqserialisation.h"

namespace Json {
class Value;
}

struct CardRecord {
  glm::vec3 m_user_position{0.0f};
  glm::quat m_user_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 m_scene_position{0.0f};
  glm::quat m_scene_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 m_scene_scale{1.0f};
  std::string m_title;
  std::string m_description;
  std::string m_projectName;
  std::string m_shaderSettings;
  std::string m_imageFilename;
  std::string m_imageDataFull;
  std::string m_imageDataThumbnail;
  // -1: no time point chosen (a card that was never taken from a view).
  int32_t m_currentFrame = -1;
  bool m_hasPose = false;
  // The second block: written when m_hasPose or m_has_2 is true, and read
  // only when m_has_2 is true.
  bool m_has_2 = false;
  glm::vec3 m_position_2{0.0f};
  glm::quat m_rotation_2{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 m_scale_2{1.0f};
  std::string m_shaderSettings_2;
  std::string m_projectName_2;

  // "title", "description", "pose", "scenePose", "satelliteData" (the
  // render settings parsed as JSON; the text itself when it does not
  // parse), "name" and "frame".
  Json::Value ToJson() const;
  // Takes the members present in `value` (echoed to standard output);
  // m_hasPose becomes whether a viewer pose was given ("pose", or the older
  // "sceneSpec", which wins). Throws Json::LogicError, part of the card
  // already taken, for a value that is no object and for a member of
  // another type: the texts and "satelliteData" must be text, the poses
  // objects (or their JSON text) of numbers, "frame" a whole number.
  void FromJson(Json::Value value);
  // A viewer pose {"position": {X, Y, Z}, "rotation": {X, Y, Z, W}}, or the
  // same as JSON text; true when either member was there. A missing
  // component reads as 0; one that is no number throws Json::LogicError.
  bool PoseFromJson(Json::Value value);
  // The project's pose: "position", "rotation" and "scale", each optional.
  void ScenePoseFromJson(Json::Value value);
};

namespace NQSerialisation {

// The second block follows m_has_2 when m_hasPose or m_has_2 is set: a card
// naming an attached project keeps it even without a pose.
void WriteCardRecord(Serialiser& s, const CardRecord& card);
// Reads the first part; stops without error when the record ends after
// m_hasPose, and after m_has_2 when that is false (the second block of the
// target is then left as it was).
void ReadCardRecord(Serialiser& s, CardRecord& card);

void Serialise(const NQ::FileHandle& handle, const CardRecord& card);
void Deserialise(const NQ::FileHandle& handle, CardRecord& card);

}  // namespace NQSerialisation
