/*
 * Hands name and number to the controller base and keeps the type.
 */
#include "nqframework/nqvr/vivevr/trackeddevice.h"

namespace NQ {
namespace VR {

TrackedDevice::TrackedDevice(std::string name, int32_t deviceNumber, DeviceType type)
    : IController(std::move(name), deviceNumber), m_type(type) {}

}  // namespace VR
}  // namespace NQ
