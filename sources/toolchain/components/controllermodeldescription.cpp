/*
 * Turns the scene element of a tool definition into a plain description: model names, moving parts
 * and nodes to hide. Read collects the typed parameters of the element and then visits its child
 * elements, with ReadModelPart doing the same for each part. Absent input ends in default values
 * instead of an error, and the scene node pointers and rest matrices are left at their defaults.
 */
#include "toolchain/components/controllermodeldescription.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <utility>

#include "toolchain/toolfactory/toolparameter.h"

namespace {

template <class T>
T ModelParameter(const ToolParameterMap& parameters, const std::string& name, T fallback) {
  // The cast gives null both for a null parameter and for one of another type, so a value stored
  // with the wrong type reads as the fallback.
  const auto* typed = dynamic_cast<const TypedToolParameter<T>*>(GetToolParameter(parameters, name));
  return typed != nullptr ? typed->value : fallback;
}

std::string ModelString(const ToolParameterMap& parameters, const std::string& name) {
  return ModelParameter<std::string>(parameters, name, std::string());
}

// The button names a part may follow "button" with.
constexpr std::pair<const char*, NQ::VR::IController::Button> kModelPartButtons[] = {
    {"Menu", NQ::VR::IController::Menu},
    {"Grip", NQ::VR::IController::Grip},
    {"Touchpad", NQ::VR::IController::Touchpad},
    {"Trigger", NQ::VR::IController::Trigger},
};

void ReadModelPartInput(const std::string& input, MovingPart& part) {
  static const std::string kAxis = "axis";
  static const std::string kButton = "button";
  // Tests the prefix only; what follows it is the axis number.
  if (input.compare(0, kAxis.size(), kAxis) == 0) {
    part.inputKind = MovingPart::kAxisInput;
    // "axis2" gives index 2. Without digits atoi returns 0, so plain "axis" selects axis 0.
    part.axisIndex = std::atoi(input.c_str() + kAxis.size());
    return;
  }
  // Leaving here keeps inputKind at kNoInput, as does a button name that the table lacks.
  if (input.compare(0, kButton.size(), kButton) != 0) return;
  // "buttonGrip" leaves "Grip", which must match a table entry exactly, including case.
  const std::string name = input.substr(kButton.size());
  for (const auto& [text, button] : kModelPartButtons) {
    if (name != text) continue;
    part.inputKind = MovingPart::kButtonInput;
    part.button = button;
  }
}

MovingPart ReadModelPart(const pugi::xml_node& element) {
  const ToolParameterMap parameters = ReadToolParameters(element);
  MovingPart part;
  part.nodeName = ModelString(parameters, "node");
  part.scale = ModelParameter<float>(parameters, "scale", 0.0f);
  // Anything but "rotate", a missing parameter included, makes the part a translation.
  part.translate = ModelString(parameters, "transformType") != "rotate";
  // The presence of "axis" decides, not its type: if it exists but is no vec3, the result is the
  // zero vector and "axis_x" is not tried.
  part.axis = HasToolParameter(parameters, "axis") ? ModelParameter<glm::vec3>(parameters, "axis", glm::vec3(0.0f))
                                                    : ModelParameter<glm::vec3>(parameters, "axis_x", glm::vec3(0.0f));
  part.axisY = ModelParameter<glm::vec3>(parameters, "axis_y", glm::vec3(0.0f));
  ReadModelPartInput(ModelString(parameters, "input"), part);
  return part;
}

}  // namespace

ControllerModelDescription ControllerModelDescription::Read(const pugi::xml_node& handlePrimary) {
  const ToolParameterMap parameters = ReadToolParameters(handlePrimary);
  ControllerModelDescription description;
  description.viveModel = ModelString(parameters, "viveModel");
  description.oculusModelLeft = ModelString(parameters, "oculusModelLeft");
  description.oculusModelRight = ModelString(parameters, "oculusModelRight");
  description.windowsModelLeft = ModelString(parameters, "windowsModelLeft");
  description.windowsModelRight = ModelString(parameters, "windowsModelRight");
  description.reverbModelLeft = ModelString(parameters, "reverbModelLeft");
  description.reverbModelRight = ModelString(parameters, "reverbModelRight");
  if (HasToolParameter(parameters, "indicator")) description.indicatorModel = ModelString(parameters, "indicator");
  // A missing MovingParts element needs no test, since pugixml returns an empty node whose range
  // of children is empty.
  for (const pugi::xml_node& part : handlePrimary.child("MovingParts").children("part"))
    description.movingParts.push_back(ReadModelPart(part));
  // An element without a name attribute still adds an entry, with an empty name.
  for (const pugi::xml_node& hide : handlePrimary.children("node_to_hide"))
    description.nodesToHide.emplace_back(hide.attribute("name").as_string());
  return description;
}
