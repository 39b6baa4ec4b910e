/*
 * Prepares an avatar mirror element from the user's settings and Core's audio, avatar and camera
 * objects. A repeated call refreshes colour and cameras but keeps the figure already made.
 */
#include "scene/avatarmirror.h"

#include <cstdint>
#include <memory>

#include "audio/audioscene.h"
#include "avatarmanager/avatarmanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqgui/avatarviewrenderer.h"
#include "nqframework/nqgui/guitrianglemesh.h"

namespace {

// The mirror's number for the lent avatar model.
constexpr int kAvatarModelView = 1;

}  // namespace

glm::ivec3 AvatarColour() {
  // The alpha byte is dropped: 0xFF2080C0 gives (32, 128, 192).
  const uint32_t argb = static_cast<uint32_t>(ConfigManager::GetIntVariable("avatarColorARGB"));
  return {(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF};
}

void SetUpAvatarMirror(TriangleMesh& mirror, Core& core) {
  mirror.SetAvatarColour(AvatarColour());
  if (const AudioScene* audio = core.GetAudioScene()) mirror.SetVoiceLevelSource(audio->GetCaptureAmplitudePtr());
  // Only the first call makes the figure, so the dereference below is always valid.
  if (mirror.GetFigure() == nullptr) {
    mirror.AddFigure(std::make_unique<AvatarViewRenderer>(std::make_unique<GeometryRenderer>(0)));
  }
  AvatarManager* avatars = core.GetAvatarManager();
  if (avatars != nullptr && avatars->HasUserAvatar(-1)) mirror.AddRenderer(avatars, kAvatarModelView);
  mirror.GetFigure()->SetCamera(core.GetCamera());
  // Looked up again because the model view may be absent, or lent by an earlier call.
  if (GUI3DView* model = mirror.FindRenderer(kAvatarModelView)) model->SetCamera(core.GetCamera());
}
