#pragma once
// CameraToolLogic: photos taken in VR. Holding the trigger aims (the
// viewfinder follows the gaze); releasing it takes a 16:9 photo
// ("cameraHorizontalRes" wide) through the capture manager. The update
// after the release installs the capture receiver, the next fetches the
// photo; then a flash is drawn for four frames and the user is asked "Save
// the photo?" (Show on TV / Save / Cancel), unless
// "cameraToolSkipConfirmation" saves it on the fifth update of that phase.
//
// Save: a card of the current project with the photo as its picture, or a
// date-named PNG in Pictures (written on a worker); a "Saved to" prompt and
// the cloud uploads of CameraPhotoUpload, or for a PNG the disk could not
// take "The photo could not be saved: " with the file and the cause. A
// width outside kMinPhotoWidth to kMaxPhotoWidth takes no photo and says
// so on the HUD. Show on TV: the photo on the room's TV and, as
// "TVImage.png", on the other users' TVs; the question stays open. Cancel,
// or any button press, drops the photo.
//
// One photo waits for an answer at a time across both hands (class-wide
// flag): a release while one waits, or while the prompt shows, is ignored.
// A release of the trigger that the event system missed is seen by the
// update (the trigger state) and behaves as a release.
//
// Thread: render thread only.
#include <memory>
#include <string>

#include <glm/vec2.hpp>

#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqrecords/cardrecord.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "toolchain/toolcomponent.h"

class ConfirmationPrompt;

class CameraToolLogic : public ToolComponent {
 public:
  static constexpr float kShutterPulse = 2.0f;
  // The flash lasts while its summed time stays below this many frame
  // times.
  static constexpr float kFlashFrames = 5.0f;
  static constexpr int kHighResHintMs = 1500;
  static constexpr int kOtherHandHintMs = 2000;
  static constexpr float kSavedPromptSeconds = 1.5f;
  // "cameraHorizontalRes" outside these takes no photo: narrower has no
  // 16:9 row, wider than GL 4 is sure to render would come back black.
  static constexpr int kMinPhotoWidth = 16;
  static constexpr int kMaxPhotoWidth = 16384;
  static constexpr int kRefusedWidthHintMs = 3000;

  static int TypeId();

  explicit CameraToolLogic(Tool* tool) : ToolComponent(tool) {}

  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  // Loads the flash texture (with a GL context) and resets the flags.
  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;
  bool IsHidden() const override { return false; }

  // The prompt's three answers.
  void Save();
  void Cancel();
  void ShowOnTV();

  // Whether a photo of either hand waits for the user's answer.
  static bool IsPhotoAwaitingConfirmation();
  bool IsAiming() const { return m_aiming; }
  bool IsShutterReleased() const { return m_shutterReleased; }
  bool IsCapturePending() const { return m_capturePending; }
  bool IsPhotoTaken() const { return m_photoTaken; }
  bool IsConfirmationDone() const { return m_confirmationDone; }
  const Raster& GetPhoto() const { return m_photo; }
  // The photo's size for a width: (width, width * 9 / 16).
  static glm::ivec2 PhotoSize(int width);

 private:
  ConfirmationPrompt* Prompt() const;
  bool FallbackRelease();
  void ReleaseShutter(const NQ::VR::IControllerPtr& controller);
  void SetBoundingBoxesDrawn(bool drawn) const;
  void InstallReceiver();
  // No photo for that width: the HUD and the log say why, and the tool is
  // ready for the next one.
  void RefusePhotoWidth(int width);
  void FetchPhoto();
  void FillPhotoTexture();
  void Confirm(float seconds);
  void PreparePrompt();
  // The prompt after a save: "Saved to" and the uploads, or why not.
  void OnPhotoSaved(const std::string& path, const std::string& failure);
  void DrawViewfinder() const;
  void DrawFlash() const;

  bool m_shutterReleased = false;
  bool m_aiming = false;
  bool m_capturePending = false;
  bool m_photoTaken = false;
  bool m_confirmationDone = true;
  float m_flashTime = 0.0f;
  Raster m_photo;
  CardRecord m_card;
  // A photo's write that ends after the tool is gone reports to no one.
  std::shared_ptr<CameraToolLogic*> m_alive = std::make_shared<CameraToolLogic*>(this);
  NQ::TexturePtr m_photoTexture;
  NQ::TexturePtr m_flashTexture;
};
