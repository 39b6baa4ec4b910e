// The JSON form of a card, as the host reads and writes it.
#include <json/json.h>

#include <iostream>

#include "misc/filehelpers/commentedjson.h"
#include "nqframework/nqrecords/cardrecord.h"

namespace {

// The text parsed as one JSON document; false when it does not parse.
bool ParseText(const std::string& text, Json::Value& document) {
  // The parser's error text is dropped, since the callers need only success or failure: they fall
  // back to another value or raise their own message.
  std::string errors;
  return CommentedJson::Parse(text, document, errors);
}

// A pose may arrive as an object or as the JSON text of one; anything else
// has no members.
Json::Value AsObject(const Json::Value& value) {
  // Text that parses to something other than an object, such as "5", ends up as an empty object
  // too, so the result can be searched with Has without a further check.
  Json::Value document = value;
  if (value.isString() && !ParseText(value.asString(), document)) return Json::Value(Json::objectValue);
  return document.isObject() ? document : Json::Value(Json::objectValue);
}

// An explicit null counts as absent, so {"title": null} leaves the title as it was. The value
// passed in has to be an object, which FromJson checks and AsObject ensures.
bool Has(const Json::Value& object, const char* key) { return object.isMember(key) && !object[key].isNull(); }

// Throws Json::LogicError, for example: The card member "frame" is not a whole number. Being
// noreturn, it lets callers carry on below without an else.
[[noreturn]] void Refuse(const char* key, const char* wanted) {
  Json::throwLogicError(std::string("The card member \"") + key + "\" is not " + wanted);
}

// The text of a member given; `out` unchanged without it.
void ReadText(const Json::Value& object, const char* key, std::string& out) {
  // An absent member is not an error, so a card can be updated with only the texts that changed.
  if (!Has(object, key)) return;
  if (!object[key].isString()) Refuse(key, "text");
  out = object[key].asString();
}

// A pose member of a card: an object, or the JSON text of one.
Json::Value PoseMember(const Json::Value& card, const char* key) {
  const Json::Value& member = card[key];
  Json::Value pose = member;
  // The refusal has to happen here: AsObject, which runs later in the pose readers, would turn
  // unreadable text into an empty object and the mistake would pass unnoticed.
  if (member.isString() && !ParseText(member.asString(), pose)) Refuse(key, "a pose or the JSON text of one");
  if (!pose.isObject()) Refuse(key, "a pose or the JSON text of one");
  return pose;
}

Json::Value VectorObject(const glm::vec3& v) {
  Json::Value object(Json::objectValue);
  object["X"] = static_cast<double>(v.x);
  object["Y"] = static_cast<double>(v.y);
  object["Z"] = static_cast<double>(v.z);
  return object;
}

Json::Value QuaternionObject(const glm::quat& q) {
  // The JSON form names each component, so W can be added last although glm's constructor takes it
  // first (see ReadQuaternion).
  Json::Value object = VectorObject(glm::vec3(q.x, q.y, q.z));
  object["W"] = static_cast<double>(q.w);
  return object;
}

// A missing component reads as 0; one that is no number is refused.
float Component(const Json::Value& object, const char* axis) {
  // Checked before the lookup, because JsonCpp allows a lookup by name only on an object or null.
  if (!object.isObject()) Json::throwLogicError("A card's position, rotation or scale is not an object");
  const Json::Value& value = object[axis];
  if (value.isNull()) return 0.0f;
  if (!value.isNumeric()) Refuse(axis, "a number");
  return value.asFloat();
}

glm::vec3 ReadVector(const Json::Value& object) {
  return {Component(object, "X"), Component(object, "Y"), Component(object, "Z")};
}

glm::quat ReadQuaternion(const Json::Value& object) {
  // The constructor takes w first. A missing "W" reads as 0, so a rotation should be given with
  // all four components.
  return glm::quat(Component(object, "W"), Component(object, "X"), Component(object, "Y"), Component(object, "Z"));
}

}  // namespace

Json::Value CardRecord::ToJson() const {
  Json::Value card(Json::objectValue);
  card["title"] = m_title;
  card["description"] = m_description;
  // The lookup inserts a null member, which becomes an object at the first assignment through the
  // reference.
  Json::Value& pose = card["pose"];
  pose["position"] = VectorObject(m_user_position);
  pose["rotation"] = QuaternionObject(m_user_rotation);
  Json::Value& scenePose = card["scenePose"];
  scenePose["position"] = VectorObject(m_scene_position);
  scenePose["rotation"] = QuaternionObject(m_scene_rotation);
  scenePose["scale"] = VectorObject(m_scene_scale);
  Json::Value settings;
  // Empty settings skip the parser and come out as an empty string; text that does not parse is
  // passed on unchanged.
  card["satelliteData"] = !m_shaderSettings.empty() && ParseText(m_shaderSettings, settings)
                              ? settings
                              : Json::Value(m_shaderSettings);
  card["name"] = m_projectName;
  card["frame"] = m_currentFrame;
  return card;
}

bool CardRecord::PoseFromJson(Json::Value value) {
  const Json::Value pose = AsObject(value);
  // Both flags are kept because each part is optional: with only "rotation" given, the position
  // keeps its value and the result is still true.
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
  // Echoed before any check, so a refused value is printed as well.
  std::cout << value << "\n";
  if (!value.isObject()) Json::throwLogicError("A card is a JSON object");
  // Stays false unless a viewer pose turns up, so a card sent without one clears m_hasPose;
  // "scenePose" does not count.
  bool hasPose = false;
  ReadText(value, "title", m_title);
  ReadText(value, "description", m_description);
  ReadText(value, "name", m_projectName);
  // Read before "sceneSpec", so that the latter overwrites both the pose and the flag.
  if (Has(value, "pose")) hasPose = PoseFromJson(PoseMember(value, "pose"));
  // The older name of the viewer pose.
  if (Has(value, "sceneSpec")) hasPose = PoseFromJson(PoseMember(value, "sceneSpec"));
  if (Has(value, "scenePose")) ScenePoseFromJson(PoseMember(value, "scenePose"));
  ReadText(value, "satelliteData", m_shaderSettings);
  if (Has(value, "frame")) {
    // JsonCpp's isInt goes by value and range: 3.0 passes, while 3.5 and 3000000000 are refused.
    if (!value["frame"].isInt()) Refuse("frame", "a whole number");
    m_currentFrame = value["frame"].asInt();
  }
  // Set last, so a throw above leaves the earlier flag in place.
  m_hasPose = hasPose;
}
