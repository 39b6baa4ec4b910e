#pragma once
// TabletReadout: a small text panel of a tool scene, rendered into a
// 150 x 75 texture and shown on the `display` part of the controller model.
// The scene sets it up once (Init, with a GL context), finds the part when
// its model loads, renders its lines once per frame while a project is open
// and draws the part with the texture after the controller model. The part
// stays hidden except during that display pass, so the model's own pass
// never draws it with the model's material.
//
// Each line is white text with colour markup ("<c#rrggbbaa>...</c>",
// "<n>" line breaks) in a font style of the text engine, placed in points
// from the top left at 72 dots per inch. The lines of the last render are
// kept for whoever asks (the texture keeps its last image until the next).
//
// Without a GL context nothing is drawn, and the lines are still kept.
// Ownership: owns its framebuffer; the program belongs to the shader
// manager and the node to the scene's model. Thread: render thread only.
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

namespace NQ {
class Camera;
class FBO;
class SceneNode;
class Shader;
}  // namespace NQ

struct ReadoutLine {
  std::string text;
  // A style name of the text engine ("Small", "Regular", "Large").
  std::string font;
  glm::vec2 position;

  bool operator==(const ReadoutLine& other) const {
    return text == other.text && font == other.font && position == other.position;
  }
};

class TabletReadout {
 public:
  static constexpr int kWidth = 150;
  static constexpr int kHeight = 75;
  static constexpr const char* kDisplayNode = "display";

  TabletReadout();
  ~TabletReadout();
  TabletReadout(const TabletReadout&) = delete;
  TabletReadout& operator=(const TabletReadout&) = delete;

  // The texture and the tablet program; nothing without a GL context.
  void Init();
  // Keeps the model's `display` node (null for no model) and hides it.
  void FindDisplayNode(NQ::SceneNode* model);
  // Renders the lines into the texture over a cleared image and keeps them;
  // the GL state it changes (framebuffer, viewport, the text engine's
  // screen size and dots per inch) is put back.
  void Render(const std::vector<ReadoutLine>& lines);
  // Draws the display node with the texture; nothing without the node, the
  // program or the texture.
  void DrawDisplay(const NQ::Camera& camera);

  const std::vector<ReadoutLine>& GetLastLines() const { return m_lines; }
  NQ::FBO* GetFramebuffer() const { return m_framebuffer.get(); }
  NQ::SceneNode* GetDisplayNode() const { return m_display; }

 private:
  void RenderText() const;

  std::unique_ptr<NQ::FBO> m_framebuffer;
  NQ::Shader* m_program = nullptr;
  NQ::SceneNode* m_display = nullptr;
  std::vector<ReadoutLine> m_lines;
};
