#include "nqframework/nqvr/vivevr/openvrruntime.h"

namespace NQ {
namespace OpenVR {

namespace {
// Stands for a machine without the runtime: every start is refused, so the
// selector falls back to the desktop.
class AbsentRuntime : public Runtime {
 public:
  int32_t Init(int32_t) override { return kInitInstallationNotFound; }
  void Shutdown() override {}
  bool IsInterfaceVersionValid(const std::string&) override { return false; }
  System* GetSystem(const std::string&) override { return nullptr; }
  Compositor* GetCompositor(const std::string&) override { return nullptr; }
  uint32_t GetInitToken() override { return 0; }
  std::string GetInitErrorDescription(int32_t error) override {
    return error == kInitInstallationNotFound ? "No OpenVR runtime is installed (100)"
                                              : "OpenVR error (" + std::to_string(error) + ")";
  }
};
}  // namespace

std::unique_ptr<Runtime> CreatePlatformRuntime() { return std::make_unique<AbsentRuntime>(); }

}  // namespace OpenVR
}  // namespace NQ
