#pragma once
// ControllerModelDescription: what a tool's scene knows of the controller
// model it shows: the model file of each controller kind and hand, the
// nodes to hide, the moving parts and the nodes it resolves after loading.
// Read from the `handlePrimary` child of the scene component's element of
// the tool definitions file:
//   - string parameters viveModel, oculusModelLeft/Right,
//     windowsModelLeft/Right, reverbModelLeft/Right (missing: empty) and
//     indicator (an extra model attached under the root as "indicator");
//   - MovingParts/part elements, each with parameters node (string), scale
//     (float), transformType ("rotate", else a translation), input ("axisN"
//     for controller axis N, or "button" and Menu, Grip, Touchpad or
//     Trigger, with no separator; anything else drives nothing), axis (or
//     axis_x) and axis_y (vec3);
//   - node_to_hide elements, attribute name.
//
// Thread: any; a plain value.
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqvr/vrcontroller.h"

namespace NQ {
class SceneNode;
}

namespace pugi {
class xml_node;
}

struct MovingPart {
  enum Input : int { kNoInput = 0, kAxisInput = 1, kButtonInput = 2 };

  std::string nodeName;
  NQ::SceneNode* node = nullptr;
  float scale = 0.0f;
  glm::vec3 axis{0.0f};
  glm::vec3 axisY{0.0f};
  bool translate = true;
  int inputKind = kNoInput;
  NQ::VR::IController::Button button = NQ::VR::IController::Menu;
  int axisIndex = 0;
  // The node's local matrix as loaded.
  glm::mat4 rest{1.0f};
};

struct ControllerModelDescription {
  // Reads the description from `handlePrimary`; a missing element leaves
  // every name empty and no parts.
  static ControllerModelDescription Read(const pugi::xml_node& handlePrimary);

  std::shared_ptr<NQ::SceneNode> model;
  NQ::SceneNode* trackPip = nullptr;
  NQ::SceneNode* bodyHighlight = nullptr;
  NQ::SceneNode* indicator = nullptr;
  std::vector<MovingPart> movingParts;
  std::string viveModel;
  std::string oculusModelLeft;
  std::string oculusModelRight;
  std::string windowsModelLeft;
  std::string windowsModelRight;
  std::string reverbModelLeft;
  std::string reverbModelRight;
  std::string indicatorModel;
  std::vector<std::string> nodesToHide;
  bool touchpadTouched = false;
  bool highlighted = false;
};
