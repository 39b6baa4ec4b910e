#pragma once
// TriangleMesh ("TriangleMesh"): the avatar mirror of the head-up display
// and the settings menu. It draws its 3-D views (GUI3DView) centred on the
// element's place, each between its Begin and End: number 0 the user's own
// glow figure (AvatarViewRenderer), in the avatar colour, with the
// configured emotion ("avatarEmotion") and the live voice level; number 1
// a view its owner lends (the user's avatar model), which gets the voice
// level. Beside a lent view the glow figure is drawn only for the "party"
// emotion, plain. The views' frustum spans the panel's whole height about
// the element's centre; what falls outside the element's rectangle is cut
// off. It draws no quad and takes no cursor input.
//
// Ownership: the element owns its figure and shares it with its clones;
// lent views belong to their owners, who keep them alive while the element
// and its clones draw. Without a voice level source the level is 0.
//
// Thread: render thread only, with the GL context current.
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

  // Takes over `figure` as number 0 and loads its shaders, unless the
  // element has a figure already (`figure` is then deleted).
  void AddFigure(std::unique_ptr<AvatarViewRenderer> figure);
  // Lends `view` under `number` (above 0) and stores the number in it; a
  // number that has a view keeps it.
  void AddRenderer(GUI3DView* view, int number);
  // Null when the number has none.
  GUI3DView* FindRenderer(int number) const;
  AvatarViewRenderer* GetFigure() const { return m_figure.get(); }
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
  // The element's rectangle in the bound framebuffer's pixels (lower-left
  // corner, width, height), where `viewProjection` and the viewport put it.
  glm::ivec4 PixelRect(const glm::mat4& viewProjection) const;
  void DrawOwnFigure() const;

  std::shared_ptr<AvatarViewRenderer> m_figure;
  std::map<int, std::shared_ptr<GUI3DView>> m_renderers;
  float m_lastTime = -1.0f;
  glm::ivec3 m_avatarColour{0};
  const int* m_voiceLevel = nullptr;
};
