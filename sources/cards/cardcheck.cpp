/*
 * Decides whether a card's project name and poses can be used, and brings its rotations to unit
 * length. Refusal returns the first fault as text, or "" for an acceptable card;
 * NormaliseRotations counts on that result, as it checks no lengths itself.
 */
#include "cards/cardcheck.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "nqframework/nqrecords/cardrecord.h"

namespace {

bool IsFinite(const glm::vec3& value) {
  return std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z);
}

bool IsFinite(const glm::quat& value) {
  return IsFinite(glm::vec3(value.x, value.y, value.z)) && std::isfinite(value.w);
}

// The fault of one pose of the card ("" when none), `what` naming whose.
std::string PoseFault(const std::string& what, const glm::vec3& position, const glm::quat& rotation) {
  if (!IsFinite(position)) return what + " position is not a number";
  if (!IsFinite(rotation)) return what + " rotation is not a number";
  // Squared, a length of zero or beyond a float's range leaves no direction.
  const float squared = glm::dot(rotation, rotation);
  // Finite components can still fail here: 1e20 squared overflows a float to infinity, and 1e-30
  // squared underflows to zero.
  if (!(squared > 0.0f) || !std::isfinite(squared)) return what + " rotation is not a turn";
  return "";
}

std::string ScaleFault(const std::string& what, const glm::vec3& scale) {
  // Comparisons with NaN are false, so NaN already fails here; IsFinite is still needed to turn
  // away infinity.
  const bool positive = scale.x > 0.0f && scale.y > 0.0f && scale.z > 0.0f;
  return IsFinite(scale) && positive ? "" : what + " scale is not a number above zero";
}

// The list's order decides which fault is reported; all of its texts are built before the first is
// looked at.
std::string FirstFault(std::initializer_list<std::string> faults) {
  for (const std::string& fault : faults) {
    if (!fault.empty()) return fault;
  }
  return "";
}

}  // namespace

namespace CardCheck {

std::string Refusal(const CardRecord& card) {
  if (card.m_projectName.empty()) return "it names no project";
  // Without a pose the numbers are not looked at, so whatever they hold cannot refuse the card.
  if (!card.m_hasPose) return "";
  const std::string main = FirstFault({PoseFault("the viewer's", card.m_user_position, card.m_user_rotation),
                                       PoseFault("the project's", card.m_scene_position, card.m_scene_rotation),
                                       ScaleFault("the project's", card.m_scene_scale)});
  // A fault in the main poses wins over one in the attached project, whose values are checked only
  // when the card has one.
  if (!main.empty() || !card.m_has_2) return main;
  return FirstFault({PoseFault("the attached project's", card.m_position_2, card.m_rotation_2),
                     ScaleFault("the attached project's", card.m_scale_2)});
}

// Call it after Refusal has returned "". The same two flags guard the same rotations there, so
// each one divided by its length here has passed the length check; (0, 0, 0, 2) becomes (0, 0, 0,
// 1).
void NormaliseRotations(CardRecord& card) {
  if (!card.m_hasPose) return;
  card.m_user_rotation = glm::normalize(card.m_user_rotation);
  card.m_scene_rotation = glm::normalize(card.m_scene_rotation);
  if (card.m_has_2) card.m_rotation_2 = glm::normalize(card.m_rotation_2);
}

std::string Describe(const CardRecord& card) {
  return "\"" + card.m_title + "\" of project \"" + card.m_projectName + "\"";
}

}  // namespace CardCheck
