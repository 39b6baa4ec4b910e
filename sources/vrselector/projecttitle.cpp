/*
 * Times, composes and places the title. Update gathers the seconds since the intro, the only state
 * kept here; Draw turns them into an opacity through Alpha, then takes the wording from Text and
 * the size from StyleForArea. Layout is done in points, so pixel sizes are scaled by 72 / DPI
 * first.
 */
#include "vrselector/projecttitle.h"

#include <algorithm>
#include <cmath>

#include <boost/algorithm/string/trim.hpp>
#include <glm/vec4.hpp>

#include "nqframework/nqtextengine/textengine.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

constexpr float kTitlePointsPerInch = 72.0f;
// The text's top left corner, as fractions of the window in from its top
// left corner.
constexpr float kTitleLeftInset = 0.05f;
constexpr float kTitleTopInset = 0.025f;

}  // namespace

// A replayed intro sets the time back to zero, so the title shows again at full strength
// afterwards.
void ProjectTitle::Update(bool introPlaying, float seconds) {
  m_fadeSeconds = introPlaying ? 0.0f : m_fadeSeconds + seconds;
}

std::string ProjectTitle::Text(const std::string& name, const std::string& citation) {
  std::string text = "<b>" + name + "</b>";
  const std::string trimmed = boost::algorithm::trim_copy(citation);
  if (!trimmed.empty()) text += "\n" + trimmed;
  return text;
}

// The small bounds are tested in rising order, since a swap would make "Small" unreachable. A
// 1920x1080 window at 96 DPI is 1440x810 points, an area of 1166400, which gives "Large".
const char* ProjectTitle::StyleForArea(double areaPoints) {
  if (areaPoints > 1200000.0) return "Heading2";
  if (areaPoints < 150000.0) return "Small";
  if (areaPoints < 250000.0) return "Regular";
  if (areaPoints < 1000000.0) return "Medium";
  return "Large";
}

int ProjectTitle::Alpha(float fadeSeconds) {
  // The square root makes the fade fast at first and slower later: 200 at 0 s, 125 at 0.25 s, 50
  // at 1 s. Clamping the time keeps a negative value out of sqrt.
  return std::max(0, static_cast<int>(200.0f - 150.0f * std::sqrt(std::max(fadeSeconds, 0.0f))));
}

void ProjectTitle::Draw(const VoxelProject* project, glm::ivec2 windowPixels) const {
  TextEngine& engine = TextEngine::GetInstance();
  const int alpha = Alpha(m_fadeSeconds);
  if (project == nullptr || alpha == 0 || !engine.IsInitialised()) return;
  const glm::vec2 dpi(engine.GetDPI());
  // Both values are divisors below.
  if (dpi.x <= 0.0f || dpi.y <= 0.0f) return;
  const glm::vec2 points = glm::vec2(windowPixels) * kTitlePointsPerInch / dpi;
  const std::string text = Text(project->GetProjectName(), project->GetCitation());
  const int style = engine.GetFontIndex(StyleForArea(static_cast<double>(points.x) * points.y));
  const glm::ivec4 colour(255, 255, 255, alpha);
  float extent = 0.0f;
  float descent = 0.0f;
  engine.MeasureString(text, colour, style, &extent, &descent);
  // The text engine's origin is the window's centre, y downwards, and the
  // pen stands on the first line's baseline.
  const glm::vec2 pen((kTitleLeftInset - 0.5f) * points.x,
                      (kTitleTopInset - 0.5f) * points.y + (extent - descent) * kTitlePointsPerInch / dpi.y);
  engine.DrawString(text, colour, style, pen, 0, true);
}
