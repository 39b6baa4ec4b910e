/*
 * Turns a label text into a texture: the text is prepared, wrapped and measured, set into a copy
 * of the GUI layout and drawn into a framebuffer holding the new texture. Render runs these steps
 * in this order because the measured size fixes the texture and framebuffer size that the drawing
 * relies on. The layout template and the framebuffer are made once, in the constructor, and serve
 * every picture.
 */
#include "foundation/labels/manager/labelpicturepass.h"

#include <algorithm>

#include <boost/algorithm/string/trim.hpp>
#include <epoxy/gl.h>
#include <glm/mat4x4.hpp>

#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqrender/savedtextpassstate.h"
#include "nqframework/nqtextengine/textengine.h"
#include "scene/labeltexturefactory.h"

namespace {

constexpr int kLabelPictureMarginX = 40;
constexpr int kLabelPictureMarginY = 60;
const char* const kLabelPictureColourOpen = "<c#E1E0E0FF>";
const char* const kLabelPictureColourClose = "</c>";
// The same colour as the markup above (E1 = 225, E0 = 224): this one is used for measuring, the
// markup for drawing, so change them together.
const glm::ivec4 kLabelPictureTextColour(225, 224, 224, 255);

// The text engine's wrapper takes line feeds for blanks: each line of the
// text is wrapped on its own and the lines joined with markup breaks.
std::string WrapLabelLines(const std::string& text, int fontIndex) {
  std::string wrapped;
  size_t start = 0;
  // The test is <= so that an empty last line still counts: "a" plus a line feed gives "a<n>"
  // followed by the wrapped empty string. After the last line, start is size + 1 and the loop
  // ends.
  for (size_t end = text.find('\n'); start <= text.size(); end = text.find('\n', start)) {
    if (end == std::string::npos) end = text.size();
    if (start > 0) wrapped += "<n>";
    wrapped += TextEngine::GetInstance().GetWordWrappedString(text.substr(start, end - start),
                                                              LabelPicturePass::kWrapWidth, fontIndex);
    start = end + 1;
  }
  return wrapped;
}

}  // namespace

LabelPicturePass::LabelPicturePass() {
  // Without a context the template stays null, so CanRender is false from then on and the null
  // framebuffer is never touched.
  if (!HasCurrentGLContext()) return;
  m_template = GUILoader::GetInstance().LoadDOC("labelTemplate.xml");
  m_framebuffer = std::make_unique<NQ::FBO>();
  // Every picture brings its own texture and size; this one only makes the
  // framebuffer's objects.
  m_framebuffer->Init(1, 1, false, true, true, false);
}

LabelPicturePass::~LabelPicturePass() = default;

std::string LabelPicturePass::PrepareText(const std::string& text) {
  std::string prepared = text;
  for (size_t at = prepared.find("<n>"); at != std::string::npos; at = prepared.find("<n>", at + 1))
    prepared.replace(at, 3, 1, '\n');
  prepared.erase(std::remove(prepared.begin(), prepared.end(), '\r'), prepared.end());
  return prepared;
}

glm::ivec2 LabelPicturePass::PictureSize(const glm::ivec2& measured) {
  // A text of 250 x 30 gives 290 x 120; one of 500 x 20 counts as 400 wide and gives 440 x 100.
  return {std::min(measured.x, kWrapWidth) + kLabelPictureMarginX, 2 * measured.y + kLabelPictureMarginY};
}

bool LabelPicturePass::CanRender() const {
  return m_template != nullptr && HasCurrentGLContext() && TextEngine::GetInstance().IsInitialised();
}

std::unique_ptr<GUIElement> LabelPicturePass::MakeLayout(const std::string& text, int fontIndex, bool leader) const {
  // Works on a clone, so the text and hidden circles of one picture do not carry over to the next.
  std::unique_ptr<GUIElement> layout = m_template->Clone();
  if (auto* label = dynamic_cast<Label*>(layout->GetElement("Text"))) {
    label->SetText(kLabelPictureColourOpen + text + kLabelPictureColourClose);
    label->SetFontIndex(fontIndex);
    label->SetConvert(true);
  }
  for (const char* circle : {"InnerCircle", "OuterCircle"}) {
    if (GUIElement* element = layout->GetElement(circle)) element->SetVisible(!leader);
  }
  return layout;
}

LabelPicture LabelPicturePass::Render(const std::string& text, bool leader) {
  if (!CanRender()) return {};
  // Restores the saved state when Render returns, so it must be created before the first change.
  const NQ::SavedTextPassState saved;
  TextEngine& engine = TextEngine::GetInstance();
  engine.SetDPI(kTextDpi, kTextDpi);
  const int fontIndex = engine.GetFontIndex("Large");
  std::string wrapped = WrapLabelLines(PrepareText(text), fontIndex);
  // Measured before the trim below, so blanks at either end still count towards the picture size.
  const glm::ivec2 measured = engine.MeasureString(wrapped, kLabelPictureTextColour, fontIndex);
  boost::algorithm::trim(wrapped);
  const std::unique_ptr<GUIElement> layout = MakeLayout(wrapped, fontIndex, leader);
  const glm::ivec2 size = PictureSize(measured);
  NQ::TexturePtr texture = LabelTextureFactory::CreateTexture(size);
  m_framebuffer->SetColorTexture(texture);
  m_framebuffer->Resize(size.x, size.y);
  glDisable(GL_CULL_FACE);
  glm::ivec2 target;
  m_framebuffer->GetSize(target.x, target.y);
  DrawLayout(*layout, target);
  return {texture, target};
}

void LabelPicturePass::DrawLayout(GUIElement& layout, const glm::ivec2& size) {
  GUIViewport viewport;
  viewport.halfHeight = 1.0f;
  viewport.aspect = static_cast<float>(size.x) / static_cast<float>(size.y);
  viewport.widthPx = size.x;
  viewport.heightPx = size.y;
  layout.Layout(viewport, 0.0f, true);
  m_framebuffer->Bind();
  glViewport(0, 0, size.x, size.y);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  TextEngine& engine = TextEngine::GetInstance();
  engine.SetScreenSize(size);
  engine.SetDPI(kTextDpi, kTextDpi);
  glm::mat4 aspectMatrix(1.0f);
  // Undoes the viewport's aspect: a 290 x 120 picture has aspect 2.42, and x is scaled by 0.41.
  aspectMatrix[0][0] = static_cast<float>(size.y) / static_cast<float>(size.x);
  layout.Draw(aspectMatrix, true);
  // The text engine must render before the unbind, or its text would miss the picture.
  engine.Render();
  m_framebuffer->Unbind();
}
