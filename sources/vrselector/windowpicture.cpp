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

glm::ivec2 WindowPicture::SizeFor(int width) { return {width, width * 9 / 16}; }

bool WindowPicture::Take(Core& core) {
  CaptureManager* capture = core.GetCaptureManager();
  const glm::ivec2 size = SizeFor(ConfigManager::GetIntVariable("cameraHorizontalRes"));
  if (capture == nullptr || size.x < 1 || size.y < 1 || capture->IsVideoUnderWay()) return false;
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
  capture->SetReciever(std::make_shared<CallbackCaptureReceiver>(
      size, false, [&core, cards, card = std::move(card)](Raster frame) {
        cards->SaveCard(card, std::move(frame));
        SetRoiBoxesDrawn(core, true);
      }));
  return true;
}

void WindowPicture::SetRoiBoxesDrawn(Core& core, bool drawn) {
  for (BaseProject* project : {core.GetProject(), static_cast<BaseProject*>(core.GetAttachedProject())}) {
    ROIManager* rois = project != nullptr ? project->GetROIManager() : nullptr;
    if (rois != nullptr) rois->SetDrawBoundingBox(drawn);
  }
}
