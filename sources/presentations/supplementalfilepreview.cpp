/*
 * Shows the active folder's files as images and keeps their highlight in step with the slide on
 * the TV. Reload reads each file through ReadPicture, uploads it into the slot of the same index
 * and shows an image named after the file. A tap or a step through the list sets the slide index
 * in the SupplementalFileManager, which holds the current position; this class stores none. The
 * index always counts places in the active files list, videos included, so textures, sizes and
 * slides share one numbering.
 */
#include "presentations/supplementalfilepreview.h"

#include "capture/imagerender.h"
#include "cards/cardmanager.h"
#include "core.h"
#include "datalibraries/supplementallibrary.h"
#include "foundation/voxels/readers/imagesequence/pngreader.h"
#include "foundation/voxels/renderschemes/palettepng.h"
#include "interactiveobject/interactivebox.h"
#include "misc/base64.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "supplementalfiles/supplementalfilemanager.h"

namespace {

// A card's thumbnail is decoded in memory: no shared work file for every
// card to overwrite in turn.
Raster DecodeCardThumbnail(const std::string& base64Picture) {
  PalettePng decoded;
  const std::string bytes = Base64Decode(base64Picture);
  if (bytes.empty() || !DecodePalettePng(bytes, decoded)) return Raster();
  const bool alpha = decoded.channels == 4;
  const bool wide = decoded.bitDepth == 16;
  // The type has to match the decoded channels and depth, because the copy below moves raw bytes
  // without converting them. Four channels at 16 bits give RGBA16; pictures without four channels
  // are taken as RGB.
  const Raster::DataType type =
      alpha ? (wide ? Raster::RGBA16 : Raster::RGBA8) : (wide ? Raster::RGB16 : Raster::RGB8);
  const glm::ivec3 size(static_cast<int>(decoded.width), static_cast<int>(decoded.height), 1);
  Raster picture = Raster::ConstructEmpty(type, size);
  if (!picture.Valid()) return Raster();
  // The raster's row size is also used to step through the decoded pixels, which therefore lie row
  // after row without padding.
  const size_t rowBytes = picture.GetScanLineSize();
  for (int y = 0; y < size.y; ++y) {
    std::copy_n(decoded.pixels.data() + static_cast<size_t>(y) * rowBytes, rowBytes, picture.GetScanLinePtr(y));
  }
  return picture;
}

// Without a library the list is empty, so callers see no files and need no null check.
std::vector<SupplementalLibrary::path> ActiveFiles(const Core* core) {
  const SupplementalLibrary* library = core->GetSupplementalLibrary();
  return library != nullptr ? library->GetActiveFilesList() : std::vector<SupplementalLibrary::path>();
}

}  // namespace

SupplementalFilePreview::~SupplementalFilePreview() = default;

void SupplementalFilePreview::Init() {
  // Gives every slot a new texture even when the count already matches, a case in which Reload
  // would keep the old ones.
  ResetTextures(ActiveFiles(m_core).size());
  Reload();
}

void SupplementalFilePreview::Reload() {
  m_reloadRequested = false;
  const std::vector<SupplementalLibrary::path> files = ActiveFiles(m_core);
  RemoveImagesOfType(RenderImage::SupplementalFile);
  if (files.size() != m_textures.size()) ResetTextures(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const SupplementalLibrary::path& file = files[i];
    // Videos have no picture; their index still counts.
    if (SupplementalLibrary::GetFileFormat(file) == SupplementalLibrary::MP4) continue;
    const std::string absolute = NQ::FileSystem::GetAbsolutePath(file, NQ::Location::ProgramData).string();
    const Raster picture = ReadPicture(absolute);
    if (!picture.Valid()) {
      LOG_WARNING("The supplemental file %s has no picture to preview", absolute.c_str());
      continue;
    }
    // Set before MakeImage, which reads the slot's size. Unlike the slides, these images take the
    // picture's own pixel size.
    m_sizes[i] = glm::vec2(picture.GetSize().x, picture.GetSize().y);
    UploadInto(i, picture);
    // The name is the path as listed, not the absolute one, because Select finds the image by
    // comparing it with the list.
    ShowImage(MakeImage(i, file.string()));
  }
}

Raster SupplementalFilePreview::ReadPicture(const std::string& absolute) const {
  if (SupplementalLibrary::GetFileFormat(absolute) == SupplementalLibrary::VQC) {
    const CardManager* cards = m_core->GetCardManager();
    return cards != nullptr ? DecodeCardThumbnail(cards->GetSupplementalCard(absolute).m_imageDataThumbnail)
                            : Raster();
  }
  // Anything that is not a card goes to the PNG reader; Reload has already passed over the videos.
  DataProvider reader = OpenPNGs({absolute});
  if (!reader.Valid()) return Raster();
  const glm::ivec3 size = reader.GetSize();
  if (size.x <= 0 || size.y <= 0) return Raster();
  // Only the first slice is read, as a block one deep.
  return reader.ReadBlock(glm::ivec3(0), glm::ivec3(size.x, size.y, 1), 0);
}

RenderImagePtr SupplementalFilePreview::MakeImage(size_t index, const std::string& name) {
  auto image = std::make_shared<RenderImage>();
  image->SetType(RenderImage::SupplementalFile);
  image->SetTexture(m_textures[index], m_sizes[index]);
  image->SetInteractive(true);
  image->SetVisible(true);
  image->SetName(name);
  Core* core = m_core;
  // Held weakly, so that the release action does not itself keep an image alive after a reload has
  // removed it.
  const std::weak_ptr<RenderImage> weak = image;
  const int slide = static_cast<int>(index);
  image->GetInteractive()->SetOnRelease([core, weak, slide] {
    const RenderImagePtr held = weak.lock();
    // A drag of the arc, or an image a reload has taken away, is no tap.
    if (held == nullptr || !held->GetTapped()) return;
    if (SupplementalFileManager* slides = core->GetSupplementalFileManager()) slides->SetSlideIndex(slide, true);
    // The old highlight is cleared before the new one is set, so that the tapped image is the only
    // one marked.
    if (ImageRender* images = core->GetImageRender()) images->ClearHighlights();
    held->SetHighlighted(true);
  });
  return image;
}

int SupplementalFilePreview::CurrentSlide() const {
  const SupplementalFileManager* slides = m_core->GetSupplementalFileManager();
  return slides != nullptr ? slides->GetSlideIndex() : 0;
}

// Positions 0 to n - 1 are the files, n is "none".
void SupplementalFilePreview::ShowNext() {
  const int n = static_cast<int>(ActiveFiles(m_core).size());
  // With three files the positions run 0, 1, 2, 3 and back to 0, where 3 is "none". With no files
  // the result is 0, which is then "none".
  Select((CurrentSlide() + 1) % (n + 1), true);
}

void SupplementalFilePreview::ShowPrevious() {
  const int n = static_cast<int>(ActiveFiles(m_core).size());
  // Adding n is one step back modulo n + 1, without a negative value: with three files, 0 goes to
  // 3 and 3 goes to (3 + 3) % 4 = 2.
  Select((n + CurrentSlide()) % (n + 1), false);
}

void SupplementalFilePreview::Select(int index, bool forward) {
  if (SupplementalFileManager* slides = m_core->GetSupplementalFileManager()) slides->SetSlideIndex(index, forward);
  ImageRender* images = m_core->GetImageRender();
  if (images == nullptr) return;
  // The image is found by its file: videos have none, and the list holds a
  // mirror image only while the studio camera is there.
  images->ClearHighlights();
  const std::vector<SupplementalLibrary::path> files = ActiveFiles(m_core);
  // For "none" the index equals the number of files, so this returns with all highlights cleared.
  if (index < 0 || static_cast<size_t>(index) >= files.size()) return;
  // The loop does not stop at the first match, so every listed image of the file is highlighted.
  for (const ImageRender::Entry& entry : images->GetImagesOfType(RenderImage::SupplementalFile)) {
    if (entry.image->GetName() == files[index].string()) entry.image->SetHighlighted(true);
  }
}
