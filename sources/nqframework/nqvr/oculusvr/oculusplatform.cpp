/*
 * Supplies a runtime that never yields a session or a headset, so with it OculusVR::Init returns
 * false and OculusVR::IsReady stays false.
 */
#include "nqframework/nqvr/oculusvr/oculusruntime.h"

namespace NQ {
namespace Oculus {

namespace {
class AbsentRuntime : public Runtime {
 public:
  bool Initialize() override { return false; }
  Session* Create() override { return nullptr; }
  void Destroy(Session*) override {}
  void Shutdown() override {}
  int32_t DetectHmdType() override { return kHmdNone; }
};
}  // namespace

std::unique_ptr<Runtime> CreatePlatformRuntime() { return std::make_unique<AbsentRuntime>(); }

}  // namespace Oculus
}  // namespace NQ
