/*
 * Looks up a constant by controller type and hand; in each row y changes sign between the hands
 * while x stays, and the default row gives every other type a result.
 */
#include "virtualdisplay/wristoffset.h"

#include "nqframework/nqvr/vrcontroller.h"

glm::vec3 WristOffset(int controllerType, bool primaryWristHand) {
  switch (controllerType) {
    case NQ::VR::kVive:
      return primaryWristHand ? glm::vec3(-0.03f, -0.02f, -0.01f) : glm::vec3(-0.03f, 0.02f, -0.01f);
    case NQ::VR::kWindowsMRHeadset:
      return primaryWristHand ? glm::vec3(-0.03f, -0.15f, 0.0f) : glm::vec3(-0.03f, 0.15f, -0.03f);
    case NQ::VR::kWindowsMR:
      return primaryWristHand ? glm::vec3(-0.03f, -0.05f, 0.0f) : glm::vec3(-0.03f, 0.05f, 0.0f);
    default:
      return primaryWristHand ? glm::vec3(-0.02f, -0.06f, 0.0f) : glm::vec3(-0.02f, 0.06f, 0.0f);
  }
}
