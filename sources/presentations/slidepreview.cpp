/*
 * Rebuilds the row of slide images from the current presentation and makes a tap on one restart
 * the show there. Reload works on its own copy of the presentation, removes the old slides, then
 * fills one texture slot per narration and shows an image for it. The slot index is also the
 * narration number that a tap plays, so no narration may be skipped.
 */
#include "presentations/slidepreview.h"

#include "core.h"
#include "interactiveobject/interactivebox.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "presentations/presentationmanager.h"

namespace {

// Slides are placed at these fixed sizes, whatever the pixel size of the thumbnail.
const glm::vec2 kThumbnailSize(160.0f, 90.0f);
const glm::vec2 kDefaultSize(106.0f, 106.0f);

// A damaged thumbnail shows the default picture, like a missing one.
Raster ReadThumbnail(const PresentationFile::Narration& narration) {
  try {
    return narration.GetRaster();
  } catch (const std::exception& error) {
    LOG_WARNING("The thumbnail of narration %s cannot be read: %s", narration.narrationName.c_str(), error.what());
    return Raster();
  }
}

}  // namespace

SlidePreview::~SlidePreview() = default;

void SlidePreview::Reload() {
  m_reloadRequested = false;
  const PresentationManager* presentations = m_core->GetPresentationManager();
  if (presentations == nullptr) return;
  const PresentationFile presentation = presentations->GetCurrentPresentation();
  // Only the slides go: the supplemental files' images are another
  // preview's, whichever type is active.
  RemoveImagesOfType(RenderImage::Slide);
  // Checked after the removal, so that a presentation without narrations leaves no old slides on
  // show.
  const size_t count = presentation.narrations.size();
  if (count == 0) return;
  ResetTextures(count);
  const NQ::TexturePtr fallback = NQ::TextureManager::GetInstance().GetTexture(kDefaultTexture, true);
  for (size_t j = 0; j < count; ++j) {
    const Raster thumbnail = ReadThumbnail(presentation.narrations[j]);
    if (thumbnail.Valid()) {
      UploadInto(j, thumbnail);
      m_sizes[j] = kThumbnailSize;
    } else {
      // Takes the place of the slot's own new texture; all slides without a thumbnail share this
      // one.
      m_textures[j] = fallback;
      m_sizes[j] = kDefaultSize;
    }
    ShowImage(MakeImage(j, presentation.header.title));
  }
}

RenderImagePtr SlidePreview::MakeImage(size_t index, const std::string& title) {
  auto image = std::make_shared<RenderImage>();
  image->SetTexture(m_textures[index], m_sizes[index]);
  image->SetType(RenderImage::Slide);
  image->SetInteractive(true);
  image->SetVisible(true);
  Core* core = m_core;
  // Held weakly so that the release action does not itself keep a removed image alive. The title
  // is captured by value, because the presentation it came from is gone when Reload returns.
  const std::weak_ptr<RenderImage> weak = image;
  const int narration = static_cast<int>(index);
  image->GetInteractive()->SetOnRelease([core, weak, title, narration] {
    const RenderImagePtr held = weak.lock();
    // A drag of the arc, or an image a reload has taken away, is no tap.
    if (held == nullptr || !held->GetTapped()) return;
    // Whatever is playing is stopped first, so that the chosen narration does not start on top of
    // it.
    if (NarrationPlayer* player = core->GetNarrationPlayer()) player->StopPlaying();
    PresentationManager* presentations = core->GetPresentationManager();
    if (presentations == nullptr) return;
    presentations->StopPlaying(false);
    presentations->PlayPresentation(title, narration);
  });
  return image;
}
