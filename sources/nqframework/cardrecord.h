#pragma once
// One saved view of a project, as the card store and card files keep it: the
// user's and the scene's pose, the render settings, the image and texts, and
// optionally a second block for the attached project. Records written before
// the second block existed end right after m_hasPose and still read.
// Quaternions are stored x, y, z, w (see RecordArchive).
// Threads: a plain value; its records follow NQSerialisation.
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>

#include "nqframework/nqserialisation.h"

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
  int32_t m_currentFrame = 0;
  bool m_hasPose = false;
  // The second block: present on file only when m_hasPose is true, and read
  // only when m_has_2 is true.
  bool m_has_2 = false;
  glm::vec3 m_position_2{0.0f};
  glm::quat m_rotation_2{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 m_scale_2{1.0f};
  std::string m_shaderSettings_2;
  std::string m_projectName_2;
};

namespace NQSerialisation {

void WriteCardRecord(Serialiser& s, const CardRecord& card);
// Reads the first part; stops without error when the record ends after
// m_hasPose, and after m_has_2 when that is false (the second block of the
// target is then left as it was).
void ReadCardRecord(Serialiser& s, CardRecord& card);

void Serialise(const NQ::FileHandle& handle, const CardRecord& card);
void Deserialise(const NQ::FileHandle& handle, CardRecord& card);

}  // namespace NQSerialisation
