#pragma once
// How OpenVR button ids become the engine's buttons, in the standard layout
// and in the Windows Mixed Reality one, and which model numbers are
// Microsoft motion controllers.
#include <cstdint>
#include <string>

#include "nqframework/nqvr/vrcontroller.h"

namespace NQ {
namespace OpenVR {

VR::IController::Button MapStandardButton(uint32_t buttonId);
VR::IController::Button MapWindowsMRButton(uint32_t buttonId);
bool IsWindowsMRModelNumber(const std::string& modelNumber);

}  // namespace OpenVR
}  // namespace NQ
