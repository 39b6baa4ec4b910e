// The JSON form of a card, as the host reads and writes it.
#include <json/json.h>

#include <iostream>

#include "misc/filehelpers/commentedjson.h"
#include "nqframework/nqrecords/cardrecord.h"

namespace {

// The text parsed as one JSON document; false when it does not parse.
bool ParseText(const std::string& text, Json::Value& document) {
  std::string errors;
  return CommentedJson::Parse(text, document, errors);
}

// A pose may arrive as an object or as the JSON text of one; anything else
// has no members.
Json::Value AsObject(const Json::Value& value) {
  Json::Value document = value;
  if (value.isString() && !ParseText(value.asString(), document)) return Json::Value(Json::objectValue);
  return document.isObject() ? document : Json::Value(Json::objectValue);
}

bool Has(const Json::Value& object, const char* key) { return object.isMember(key) && !object[key].isNull(); }

Json::Value VectorObject(const glm::vec3& v) {
  Json::Value object(Json::objectValue);
  object["X"] = static_cast<double>(v.x);
  object["Y"] = static_cast<double>(v.y);
  object["Z"] = static_cast<double>(v.z);
  return object;
}

Json::Value QuaternionObject(const glm::quat& q) {
  Json::Value object = VectorObject(glm::vec3(q.x, q.y, q.z));
  object["W"] = static_cast<double>(q.w);
  return object;
}

glm::vec3 ReadVector(const Json::Value& object) {
  return {object["X"].asFloat(), object["Y"].asFloat(), object["Z"].asFloat()};
}

glm::quat ReadQuaternion(const Json::Value& object) {
  return glm::quat(object["W"].asFloat(), object["X"].asFloat(), object["Y"].asFloat(), object["Z"].asFloat());
}

}  // namespace

Json::Value CardRecord::ToJson() const {
  Json::Value card(Json::objectValue);
  card["title"] = m_title;
  card["description"] = m_description;
  Json::Value& pose = card["pose"];
  pose["position"] = VectorObject(m_user_position);
  pose["rotation"] = QuaternionObject(m_user_rotation);
  Json::Value& scenePose = card["scenePose"];
  scenePose["position"] = VectorObject(m_scene_position);
  scenePose["rotation"] = QuaternionObject(m_scene_rotation);
  scenePose["scale"] = VectorObject(m_scene_scale);
  Json::Value settings;
  card["satelliteData"] = !m_shaderSettings.empty() && ParseText(m_shaderSettings, settings)
                              ? settings
                              : Json::Value(m_shaderSettings);
  card["name"] = m_projectName;
  card["frame"] = m_currentFrame;
  return card;
}

bool CardRecord::PoseFromJson(Json::Value value) {
  const Json::Value pose = AsObject(value);
  const bool hasPosition = Has(pose, "position");
  const bool hasRotation = Has(pose, "rotation");
  if (hasPosition) m_user_position = ReadVector(pose["position"]);
  if (hasRotation) m_user_rotation = ReadQuaternion(pose["rotation"]);
  return hasPosition || hasRotation;
}

void CardRecord::ScenePoseFromJson(Json::Value value) {
  const Json::Value pose = AsObject(value);
  if (Has(pose, "position")) m_scene_position = ReadVector(pose["position"]);
  if (Has(pose, "rotation")) m_scene_rotation = ReadQuaternion(pose["rotation"]);
  if (Has(pose, "scale")) m_scene_scale = ReadVector(pose["scale"]);
}

void CardRecord::FromJson(Json::Value value) {
  std::cout << value << "\n";
  bool hasPose = false;
  if (value.isObject()) {
    if (value["title"].isString()) m_title = value["title"].asString();
    if (value["description"].isString()) m_description = value["description"].asString();
    if (value["name"].isString()) m_projectName = value["name"].asString();
    if (Has(value, "pose")) hasPose = PoseFromJson(value["pose"]);
    // The older name of the viewer pose.
    if (Has(value, "sceneSpec")) hasPose = PoseFromJson(value["sceneSpec"]);
    if (Has(value, "scenePose")) ScenePoseFromJson(value["scenePose"]);
    if (Has(value, "satelliteData")) m_shaderSettings = value["satelliteData"].asString();
    if (Has(value, "frame")) m_currentFrame = value["frame"].asInt();
  }
  m_hasPose = hasPose;
}
