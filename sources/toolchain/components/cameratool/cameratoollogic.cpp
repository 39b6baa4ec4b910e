/*
 * Runs the camera as a small state machine held in a few flags: button events set them, and Update
 * takes one step per call, from aiming through installing the receiver and fetching the raster to
 * confirming. Save and Cancel end the confirmation, whether the prompt's callbacks or this code
 * call them. The wait for an answer is a flag shared by both hands, while the rest of the state
 * belongs to one tool. Bounding boxes are hidden from the release of the shutter until the photo
 * is fetched or its width refused.
 */
#include "toolchain/components/cameratool/cameratoollogic.h"

#include <epoxy/gl.h>

#include "capture/callbackcapturereceiver.h"
#include "capture/capturemanager.h"
#include "capture/picturefilename.h"
#include "capture/saveimage.h"
#include "cards/cardmanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "scene/roommanager.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/cameratool/cameraphotoupload.h"
#include "toolchain/components/cameratool/cameraviewfinder.h"
#include "toolchain/tool.h"
#include "virtualdisplay/confirmationprompt.h"
#include "vrselector/vrselector.h"

namespace {

using Button = NQ::VR::IController::Button;

// Shared by the tools of both hands: one photo waits for an answer at a
// time.
bool g_photoAwaitingConfirmation = false;

}  // namespace

int CameraToolLogic::TypeId() { return ComponentTypeIdOf<CameraToolLogic>(); }

bool CameraToolLogic::IsPhotoAwaitingConfirmation() { return g_photoAwaitingConfirmation; }

// Integer division rounds the height down: 1920 gives 1080, and 1366 gives 12294 / 16 = 768. The
// multiplication has to come first, since 9 / 16 alone would be 0.
glm::ivec2 CameraToolLogic::PhotoSize(int width) { return {width, width * 9 / 16}; }

ConfirmationPrompt* CameraToolLogic::Prompt() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetConfirmationPrompt() : nullptr;
}

// m_confirmationDone starts as true, meaning that no question is open; ReleaseShutter is what
// opens one. Without a current GL context the texture load is skipped and the flags are still
// reset.
void CameraToolLogic::Init(const pugi::xml_node&) {
  m_shutterReleased = m_aiming = m_capturePending = m_photoTaken = false;
  m_confirmationDone = true;
  m_flashTime = 0.0f;
  if (HasCurrentGLContext()) m_flashTexture = NQ::TextureManager::GetInstance().GetTexture("cameraFlash.pvr", true);
}

bool CameraToolLogic::OnButtonPress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr, Button button) {
  ConfirmationPrompt* const prompt = Prompt();
  if (prompt != nullptr) prompt->Reset();
  // Runs for every button, before the trigger test, so pressing any other button also gives up a
  // photo that is waiting.
  Cancel();
  if (button != Button::Trigger) return false;
  // After the reset and Cancel above neither test can hold; they stay so
  // that a later change of the order keeps a pending photo of the other
  // hand from being overwritten.
  if (prompt != nullptr && prompt->IsShowing()) return false;
  if (g_photoAwaitingConfirmation) {
    if (HUD* const hud = GetTool()->GetCore() != nullptr ? GetTool()->GetCore()->GetHUD() : nullptr)
      hud->ShowText("Picture already taken with other camera hand", kOtherHandHintMs, false);
    return true;
  }
  // Clearing this keeps Update out of the fetch and confirm steps of the previous photo once
  // aiming ends, until the shutter is released again.
  m_shutterReleased = false;
  m_aiming = true;
  m_photoTaken = false;
  if (ConfigManager::GetBoolVariable("highResCameraCapture")) {
    if (HUD* const hud = GetTool()->GetCore() != nullptr ? GetTool()->GetCore()->GetHUD() : nullptr)
      hud->ShowText("<b>High-Res Capture:</b>\nThis may take a while!", kHighResHintMs, false);
  }
  return true;
}

// The prompt's state is read once, ahead of both tests, so a single release either takes a photo
// or hides the prompt, never both. A trigger release while the prompt shows or a photo waits
// changes nothing and returns false.
bool CameraToolLogic::OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr, Button button) {
  ConfirmationPrompt* const prompt = Prompt();
  const bool promptShowing = prompt != nullptr && prompt->IsShowing();
  if (button == Button::Trigger && !promptShowing && !g_photoAwaitingConfirmation) {
    ReleaseShutter(controller);
    return true;
  }
  if (button == Button::Grip && promptShowing) {
    prompt->SetIsShowing(false);
    return true;
  }
  return false;
}

// Shared by the button event and FallbackRelease, so both leave the same flags. m_capturePending
// asks Update to install the receiver, and m_confirmationDone = false is what later lets Confirm
// run. The boxes are hidden here, before the frame is captured, to keep them out of the photo.
void CameraToolLogic::ReleaseShutter(const NQ::VR::IControllerPtr& controller) {
  if (controller) controller->SetHapticPulse(kShutterPulse, 0);
  m_shutterReleased = true;
  m_aiming = false;
  m_capturePending = true;
  m_confirmationDone = false;
  SetBoundingBoxesDrawn(false);
}

// Covers the open project and the attached one, since either may have regions in view. A project
// that is missing, or has no ROI manager, is skipped.
void CameraToolLogic::SetBoundingBoxesDrawn(bool drawn) const {
  const Core* const core = GetTool()->GetCore();
  if (core == nullptr) return;
  for (VoxelProject* const project : {BaseProject::ToVoxelProject(core->GetProject()), core->GetAttachedProject()}) {
    ROIManager* const roi = project != nullptr ? project->GetROIManager() : nullptr;
    if (roi != nullptr) roi->SetDrawBoundingBox(drawn);
  }
}

// A trigger release the event system missed: the trigger is up while the
// tool still aims. It releases the shutter as the event would, so the
// photo it takes is offered for saving like any other.
bool CameraToolLogic::FallbackRelease() {
  const Core* const core = GetTool()->GetCore();
  const VRSelector* const selector = core != nullptr ? core->GetVRSelector() : nullptr;
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  // m_aiming limits this to one release per press, because ReleaseShutter clears it. The check
  // applies only while the virtual display is in use and a controller is present.
  if (selector == nullptr || !selector->ShouldUseVirtualDisplay() || !controller || !m_aiming) return false;
  if (IsButtonPressed(controller, Button::Trigger)) return false;
  ReleaseShutter(controller);
  return true;
}

// The order of the branches matters. Aiming comes first, so a new press takes precedence over
// steps left from an earlier photo. Installing and fetching fall in different updates, which
// leaves room for a frame to be drawn into the receiver between them. The null check on the Core
// here also covers the helpers below that use the Core without testing it.
void CameraToolLogic::Update(float seconds) {
  if (GetTool()->GetCore() == nullptr) return;
  // Runs ahead of the branches, so a missed release goes on to install the receiver in this same
  // update.
  FallbackRelease();
  if (m_aiming) {
    // Reset while aiming, so that the flash of the coming photo is timed from zero.
    m_flashTime = 0.0f;
    DrawViewfinder();
  } else if (m_capturePending && !m_photoTaken) {
    InstallReceiver();
  } else if (m_shutterReleased && !m_capturePending && !m_photoTaken) {
    FetchPhoto();
  } else if (m_shutterReleased && !m_confirmationDone) {
    Confirm(seconds);
  }
}

// The width is checked first, so a refused one creates no card and sets no receiver. The card is
// made now and kept in m_card until Save fills it with the raster.
void CameraToolLogic::InstallReceiver() {
  Core* const core = GetTool()->GetCore();
  const int width = ConfigManager::GetIntVariable("cameraHorizontalRes");
  if (width < kMinPhotoWidth || width > kMaxPhotoWidth) {
    RefusePhotoWidth(width);
    return;
  }
  if (core->GetProject() != nullptr && core->GetCardManager() != nullptr) m_card = core->GetCardManager()->CreateCard();
  const glm::ivec2 size = PhotoSize(width);
  if (CaptureManager* const capture = core->GetCaptureManager())
    capture->SetReciever(std::make_shared<CallbackCaptureReceiver>(size, false, [](Raster) {}));
  // Moves Update on to FetchPhoto at its next call; left set, it would install a receiver and
  // create a card on every update.
  m_capturePending = false;
}

void CameraToolLogic::RefusePhotoWidth(int width) {
  const std::string why = "cameraHorizontalRes " + std::to_string(width) + " takes no photo: it must be " +
                          std::to_string(kMinPhotoWidth) + " to " + std::to_string(kMaxPhotoWidth) + " pixels";
  LOG_WARNING("%s", why.c_str());
  if (HUD* const hud = GetTool()->GetCore()->GetHUD()) hud->ShowText(why, kRefusedWidthHintMs, false);
  // Undoes what ReleaseShutter set. If m_capturePending stayed true, the next update would refuse
  // the same width again and repeat the hint; if m_shutterReleased stayed true, it would go on to
  // fetch a photo that was never requested.
  m_shutterReleased = false;
  m_capturePending = false;
  Cancel();
  // FetchPhoto, which normally turns the boxes back on, isn't reached on this path.
  SetBoundingBoxesDrawn(true);
}

// m_photoTaken is set even if no raster arrived, so the fetch isn't repeated on each update; Save
// and ShowOnTV test the raster's validity themselves.
void CameraToolLogic::FetchPhoto() {
  m_photoTaken = true;
  if (const CaptureManager* const capture = GetTool()->GetCore()->GetCaptureManager())
    m_photo = capture->GetLastRaster();
  FillPhotoTexture();
  SetBoundingBoxesDrawn(true);
}

void CameraToolLogic::FillPhotoTexture() {
  if (!HasCurrentGLContext() || !m_photo.Valid()) return;
  m_photoTexture = NQ::Texture::Create();
  m_photoTexture->Bind(0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8, m_photo.GetSize().x, m_photo.GetSize().y, 0, GL_RGB, GL_UNSIGNED_BYTE,
               m_photo.GetData());
  // Only level 0 is uploaded. GL's default minifying filter expects mipmaps, and without this
  // setting the texture would be incomplete and not sample the photo.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  for (const GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
    glTexParameteri(GL_TEXTURE_2D, wrap, GL_CLAMP_TO_EDGE);
  m_photoTexture->Unbind();
}

// Runs on each update until Save or Cancel sets m_confirmationDone, so the flag is raised and the
// prompt prepared and shown again each time.
void CameraToolLogic::Confirm(float seconds) {
  g_photoAwaitingConfirmation = true;
  const bool skip = ConfigManager::GetBoolVariable("cameraToolSkipConfirmation");
  if (!skip) {
    PreparePrompt();
    if (ConfirmationPrompt* const prompt = Prompt()) prompt->Show();
  }
  m_flashTime += seconds;
  // The limit is measured in the current frame's length. With equal frames of 0.015625 s it is
  // 0.078125 s: the sums 0.015625 to 0.0625 draw the flash, and the fifth sum equals the limit and
  // ends it. When confirmation is skipped, that fifth update saves.
  if (m_flashTime < kFlashFrames * seconds) {
    DrawFlash();
  } else if (skip) {
    Save();
    if (ConfirmationPrompt* const prompt = Prompt()) prompt->SetIsShowing(false);
  }
}

// Accept, the prompt's main answer, is wired to the TV and the alternative one to saving, so each
// text below has to stay paired with its callback.
void CameraToolLogic::PreparePrompt() {
  ConfirmationPrompt* const prompt = Prompt();
  if (prompt == nullptr) return;
  prompt->SetAcceptCallback([this] { ShowOnTV(); });
  prompt->SetDeclineCallback([this] { Cancel(); });
  prompt->SetAlternativeCallback([this] { Save(); });
  prompt->SetTitleAndMessage("Save the photo?", "");
  prompt->SetAcceptText("Show on TV");
  prompt->SetAlternativeText("Save");
  prompt->SetDeclineText("Cancel");
  prompt->SetPayload(m_photoTexture);
}

void CameraToolLogic::Save() {
  // The flags are settled before any early return, so a missing Core or an empty photo can't leave
  // the question open.
  m_photoTaken = false;
  g_photoAwaitingConfirmation = false;
  m_confirmationDone = true;
  Core* const core = GetTool()->GetCore();
  if (core == nullptr) return;
  // No frame reached the capture (the view was not drawn): nothing to keep.
  if (!m_photo.Valid()) {
    LOG_WARNING("No photo was captured; nothing is saved");
    return;
  }
  if (core->GetCurrentProject() != nullptr && core->GetCardManager() != nullptr) {
    // The card holds the photo itself; its copy in Pictures is logged when
    // it cannot be written.
    OnPhotoSaved(core->GetCardManager()->SaveCard(m_card, m_photo), "");
    return;
  }
  // The PNG is all there is of the photo: "Saved" only once it is whole.
  const std::string path = FreePictureFileName("", NQ::FileSystem::GenDateTimeSecStr(), NQ::Location::UserPictures);
  WritePngFile(m_photo, path, NQ::Location::UserPictures,
               [alive = std::weak_ptr<CameraToolLogic*>(m_alive), path](const std::string& failure) {
                 const std::shared_ptr<CameraToolLogic*> logic = alive.lock();
                 if (logic != nullptr) (*logic)->OnPhotoSaved(path, failure);
               });
}

// An empty failure text means success. A failure returns before the upload is queued, so no worker
// waits for a file that wasn't written. The menu is optional: without it no prompt appears, but
// the upload still goes ahead.
void CameraToolLogic::OnPhotoSaved(const std::string& path, const std::string& failure) {
  Core* const core = GetTool()->GetCore();
  if (core == nullptr) return;
  MenuStateMachine* const machine = core->GetMenuStateMachine();
  if (!failure.empty()) {
    if (machine != nullptr) machine->ShowPrompt("The photo could not be saved: " + failure, kSavedPromptSeconds);
    return;
  }
  if (machine != nullptr) {
    machine->ShowPrompt("Saved to " + NQ::FileSystem::GetAbsolutePath(path, NQ::Location::UserPictures).string(),
                        kSavedPromptSeconds);
  }
  CameraPhotoUpload::Queue(*core, path);
}

void CameraToolLogic::Cancel() {
  g_photoAwaitingConfirmation = false;
  m_confirmationDone = true;
  m_photoTaken = false;
}

// Leaves the confirmation flags alone, so Confirm keeps asking and the same photo can still be
// saved afterwards. The room gets the raster itself, while the multiplayer client gets it encoded
// as PNG in a memory file.
void CameraToolLogic::ShowOnTV() {
  Core* const core = GetTool()->GetCore();
  if (core == nullptr || !m_photo.Valid()) return;
  if (RoomManager* const room = core->GetRoom()) room->DisplayRaster(m_photo, false);
  const std::vector<uint8_t> png = Raster2PNG(m_photo);
  NQ::FileHandle image(new NQ::MemoryFileAppenable());
  image.Write(reinterpret_cast<const char*>(png.data()), png.size());
  // Writing leaves the position at the end; rewinding lets a reader start at the first byte.
  image.Seek(0);
  if (MultiplayerClient* const client = core->GetMultiplayerClient()) client->UpdateSupplementalImage("TVImage.png", image);
}

void CameraToolLogic::DrawViewfinder() const {
  const Core* const core = GetTool()->GetCore();
  GeometryRenderer* const renderer = core->GetGeometryRenderer();
  const NQ::VRWorldTransform* const world = core->GetVRWorldTransform();
  if (renderer == nullptr || world == nullptr) return;
  // Scales the colour from 0..1 to 0..255; the conversion to integers drops the fraction, so 0.5
  // becomes 127.
  const glm::ivec4 color(GUILoader::GetInstance().GetColorVariable("AccentSolid") * 255.0f);
  CameraViewfinder::DrawFrame(
      *renderer, CameraViewfinder::WorldCorners(world->GetWorldHeadPosition(), world->GetRotatedHeadPose()), color);
}

// Uses the same head position and pose as the viewfinder, so the flash follows the gaze too.
// Without a renderer or world transform it draws nothing, and Confirm's timing runs on regardless.
void CameraToolLogic::DrawFlash() const {
  const Core* const core = GetTool()->GetCore();
  GeometryRenderer* const renderer = core->GetGeometryRenderer();
  const NQ::VRWorldTransform* const world = core->GetVRWorldTransform();
  if (renderer == nullptr || world == nullptr) return;
  CameraViewfinder::DrawFlash(*renderer, world->GetWorldHeadPosition(), world->GetRotatedHeadPose(), m_flashTexture);
}
