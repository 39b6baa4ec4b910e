/*
 * Checks the width setting and the capture manager, then installs a receiver whose callback stores
 * the frame once it arrives. Without a project or a card store that callback writes a PNG;
 * otherwise it fills a card whose record was made at the press. The ROI boxes are hidden at the
 * press and drawn again only in the callback, so the two halves belong together.
 */
#include "vrselector/windowpicture.h"

#include <memory>
#include <string>

#include "capture/callbackcapturereceiver.h"
#include "capture/capturemanager.h"
#include "capture/picturefilename.h"
#include "capture/saveimage.h"
#include "cards/cardmanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqlocation.h"
#include "projects/baseproject.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/cameratool/cameratoollogic.h"

glm::ivec2 WindowPicture::SizeFor(int width) { return CameraToolLogic::PhotoSize(width); }

bool WindowPicture::IsTakenWidth(int width) {
  return width >= CameraToolLogic::kMinPhotoWidth && width <= CameraToolLogic::kMaxPhotoWidth;
}

bool WindowPicture::Take(Core& core) {
  CaptureManager* capture = core.GetCaptureManager();
  const int width = ConfigManager::GetIntVariable("cameraHorizontalRes");
  // Each refusal comes before a card is made or a box hidden, so a false return leaves nothing to
  // undo.
  if (capture == nullptr || !IsTakenWidth(width) || capture->IsVideoUnderWay()) return false;
  const glm::ivec2 size = SizeFor(width);
  CardManager* cards = core.GetCardManager();
  if (core.GetProject() == nullptr || cards == nullptr) {
    capture->SetReciever(std::make_shared<CallbackCaptureReceiver>(size, false, [](Raster frame) {
      const std::string name =
          FreePictureFileName("", NQ::FileSystem::GenDateTimeSecStr(), NQ::Location::UserPictures);
      WritePngFile(std::move(frame), name, NQ::Location::UserPictures);
    }));
    return true;
  }
  CardRecord card = cards->CreateCard();
  SetRoiBoxesDrawn(core, false);
  // The callback keeps a reference to the Core and a plain pointer to its card store, so both must
  // outlive the pending capture.
  capture->SetReciever(std::make_shared<CallbackCaptureReceiver>(
      size, false, [&core, cards, card = std::move(card)](Raster frame) {
        cards->SaveCard(card, std::move(frame));
        SetRoiBoxesDrawn(core, true);
      }));
  return true;
}

void WindowPicture::SetRoiBoxesDrawn(Core& core, bool drawn) {
  // Either slot may be empty, and a project may have no ROI manager.
  for (BaseProject* project : {core.GetProject(), static_cast<BaseProject*>(core.GetAttachedProject())}) {
    ROIManager* rois = project != nullptr ? project->GetROIManager() : nullptr;
    if (rois != nullptr) rois->SetDrawBoundingBox(drawn);
  }
}
