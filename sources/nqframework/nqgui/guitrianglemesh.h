#pragma once
// TriangleMesh ("TriangleMesh"): the avatar mirror of the head-up display
// and the settings menu. It draws its renderers (AvatarViewRenderer) at the
// element's place: number 0 the user's own figure, in the avatar colour,
// with the configured emotion ("avatarEmotion") and the live voice level;
// number 1 a renderer its owner lends, which gets the voice level. It draws
// no quad and takes no cursor input.
//
// Ownership: the view owns the number-0 renderer and shares it with its
// clones; lent renderers belong to their owners, who keep them alive while
// the view and its clones draw. Without a voice level source the level is
// 0.
//
// Thread: render thread only, with the GL context current.
#include <array>
#include <map>
#include <memory>

#include <glm/vec3.hpp>

#include "nqframework/nqgui/avatarviewrenderer.h"
#include "nqframework/nqgui/guielement.h"

class TriangleMesh : public GUIElement {
 public:
  // Voice levels run to this value.
  static constexpr float kFullVoiceLevel = 8192.0f;

  TriangleMesh() = default;

  void Draw(const glm::mat4& viewProjection, bool withChildren) override;
  std::unique_ptr<GUIElement> CloneSelf() const override;

  // Enters `renderer` under `number` and stores the number in it; a
  // renderer under number 0 is taken over and gets its shaders loaded. A
  // number that has a renderer keeps it (a refused number-0 renderer is
  // deleted).
  void AddRenderer(AvatarViewRenderer* renderer, int number);
  // Null when the number has none.
  AvatarViewRenderer* FindRenderer(int number) const;
  // Red, green and blue, 0 to 255.
  void SetAvatarColour(const glm::ivec3& colour) { m_avatarColour = colour; }
  // Not owned; must outlive the view. Null: level 0.
  void SetVoiceLevelSource(const int* level) { m_voiceLevel = level; }
  float VoiceLevel() const;

 protected:
  TriangleMesh(const TriangleMesh& other) = default;

 private:
  // The element's rectangle overlaps its clip rectangle.
  bool Visible() const;
  void DrawOwnFigure(AvatarViewRenderer& renderer) const;

  std::map<int, std::shared_ptr<AvatarViewRenderer>> m_renderers;
  float m_lastTime = -1.0f;
  glm::ivec3 m_avatarColour{0};
  const int* m_voiceLevel = nullptr;
};
