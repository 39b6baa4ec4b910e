#pragma once
// RoomManager: the virtual room around the user: the room model with its
// walls, floor and TV, a conference table or a round table with office
// chairs arranged for a seating mode, a TV that shows an image, a capture
// frame or this frame's text log, a brightness that dims while a project is
// open, the walking area, highlighted chairs for teleporting, and the
// host's progress bar. The libraries report to the bar as an IProgressBar,
// the projects as an IProgressSink, which also asks whether a bar is open
// and shows timed messages on the HUD.
//
// While connected to a multiplayer room, and while a narration plays or is
// paused, visibility, seating, brightness and skybox come from the shared
// world state instead of the settings.
//
// A room model that cannot be loaded is logged and leaves the room without
// a node (nothing is drawn, the rest keeps working); missing furniture and
// missing named nodes are skipped.
//
// Core owns it and calls Init once with a GL context current. Thread:
// render thread. The host's callbacks are not owned.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "datalibraries/iprogressbar.h"
#include "foundation/voxels/raster/raster.h"
#include "projects/iprogresssink.h"
#include "scene/roombrightness.h"

class CSharpCallback;
class Core;
class ITransformation;
namespace NQ {
class FBO;
class IMaterialFactory;
class RenderQueue;
class SceneNode;
class Shader;
}  // namespace NQ

class RoomManager : public IProgressBar, public IProgressSink {
 public:
  enum TableMode : uint8_t { NoTable = 0, ConferenceTable = 1, RoundTable = 2, TwoChairs = 3 };
  enum DisplayState : int32_t { TVOff = 0, TVImage = 1 };
  static constexpr int kTVWidth = 640;
  static constexpr int kProgressMessageMs = 5000;
  static constexpr int kTVHeight = 420;

  // Where the chairs of a seating stand and face, in room coordinates.
  static std::vector<glm::mat4> ChairTransforms(uint8_t mode, int32_t count);
  // `raster` as 8-bit RGB or RGBA pixels the TV can take; an empty raster
  // when it cannot be shown (no data, half floats).
  static Raster ToDisplayable(const Raster& raster);

  RoomManager();
  ~RoomManager();
  RoomManager(const RoomManager&) = delete;
  RoomManager& operator=(const RoomManager&) = delete;

  static constexpr const char* kRoomModel = "models/room/room_0_windows.bdae";

  // Loads the models; false when the room model itself cannot be loaded.
  bool Init(Core* core, const char* roomModel = kRoomModel);
  void Update(float seconds);
  // The chairs (and the highlighted ones), through `queue`.
  void RenderNodes(NQ::RenderQueue* queue);
  // The room node to draw this frame, or null.
  NQ::SceneNode* GetNode();

  void SetRoomVisibleState(bool visible);
  bool GetRoomVisibilityState() const { return m_roomVisible; }
  // Keeps only the TV and the floor while the room is hidden.
  void KeepFloorAndTV(bool keep);
  bool GetKeepTVandFloor() const { return m_keepTVAndFloor; }
  // Shows the solid wall instead of the windowed one (no sky to look at).
  void HideWindows(bool hide);

  void SetTableSeating(uint8_t mode) { m_tableMode = mode; }
  uint8_t GetTableMode() const { return m_tableMode; }
  void SetChairCount(int32_t count) { m_chairCount = count; }
  int32_t GetChairCount() const { return m_chairCount; }
  std::vector<glm::mat4> GetChairTransforms() const { return m_chairTransforms; }
  NQ::SceneNode* GetChair() const { return m_chairNode.get(); }
  NQ::SceneNode* GetTable() const { return m_conferenceTableNode.get(); }
  NQ::SceneNode* GetRoundTable() const { return m_roundTableNode.get(); }
  // On: adds a chair to highlight; off: clears them.
  void SetHighlightedChair(bool on, const glm::mat4& transform);
  // The chairs highlighted since the last reset (the frame's end).
  size_t GetHighlightedChairCount() const { return m_highlightChairs ? m_highlightedChairs.size() : 0; }
  void SetSelectedChairTransform(const glm::mat4& transform);
  const glm::mat4& GetSelectedChairTransform() const { return m_selectedChair; }
  // Seats a project in front of the selected chair (nothing without one).
  void MoveTransformToFrontOfChair(ITransformation* transformation) const;
  glm::vec3 GetMinWalkingArea() const { return m_minWalking; }
  glm::vec3 GetMaxWalkingArea() const { return m_maxWalking; }

  // Every surface of the room but the TV screens takes (b, b, b, 1).
  void SetBrightness(float brightness);
  float GetBrightness() const { return m_brightness.GetBrightness(); }
  // The room is dimming for an opened project or brightening after one.
  bool IsBrightnessFading() const { return m_brightness.IsFading(); }

  // The TV.
  void ClearFrameBuffer();
  // Shows `raster` on the TV; `keep` makes it the image slides return to.
  void DisplayRaster(const Raster& raster, bool keep);
  // The picture of what the room's users can say, for while no project is
  // open: kept as the TV image until anything else is shown or the display
  // goes off; the first Update with a project open turns it off.
  void ShowVoiceCommands(const Raster& picture);
  bool ShowsVoiceCommands() const { return m_showsVoiceCommands; }
  void DisplaySlideRaster();
  void DisplayOffscreenCapture(const Raster& raster, float progress);
  void SetDisplayState(int32_t state);
  int32_t GetDisplayState() const { return m_displayState; }
  void UpdateDisplayContent();
  // One line for this frame's text log (cut at 1023 bytes).
  void PushTextline(const char* format, ...) __attribute__((format(printf, 2, 3)));
  const std::string& GetTVText() const { return m_tvText; }
  NQ::FBO* GetTVTarget() const { return m_tvTarget.get(); }

  // The host's progress bar; each operation does nothing while its
  // callback is unset.
  void SetProgressBarCallback(CSharpCallback* callback) { m_progressCallback = callback; }
  void SetUpdateProgressBarCallback(CSharpCallback* callback) { m_updateProgressCallback = callback; }
  void SetCloseProgressBarCallback(CSharpCallback* callback) { m_closeProgressCallback = callback; }
  void SetSetOnProgressCancelCallback(CSharpCallback* callback) { m_cancelCallback = callback; }
  void OpenProgressBar(const std::string& text) override;
  // Ignores NaN, infinite and complete (>= 1) values.
  void UpdateProgressBar(float fraction) override;
  void CloseProgressBar() override;
  // On the head-up display for five seconds, as the other messages.
  void ShowProgressMessage(const std::string& text) override { ShowMessage(text, kProgressMessageMs); }
  void SetProgressBarCancelAction(int32_t action);
  bool HasProgressBar() const override { return m_hasProgressBar; }
  // On the HUD, when there is one.
  void ShowMessage(const std::string& text, int durationMs) override;

 private:
  // Whether the room follows the shared world state this frame.
  bool UsesSharedState() const;
  int32_t SkyboxId() const;
  void ArrangeSeating();
  void GiveTVScreensTextures(NQ::IMaterialFactory* materials);
  void SetTVScreensTexture();
  void SetTVScreensFullyLit(bool lit);
  void DrawFloatingTV();
  void DrawChairs(NQ::RenderQueue& queue, const std::vector<glm::mat4>& matrices, bool highlight);
  void ShowProgressOnHUD(bool show) const;

  NQ::Shader* m_highlightShader = nullptr;
  std::unique_ptr<NQ::SceneNode> m_roomNode;
  std::unique_ptr<NQ::SceneNode> m_conferenceTableNode;
  std::unique_ptr<NQ::SceneNode> m_roundTableNode;
  std::unique_ptr<NQ::SceneNode> m_chairNode;
  Core* m_core = nullptr;
  std::vector<NQ::SceneNode*> m_tvScreens;
  std::vector<glm::mat4> m_chairTransforms;
  std::vector<glm::mat4> m_highlightedChairs;
  glm::mat4 m_selectedChair{1.0f};
  glm::vec4 m_clearColour{0.0f, 0.0f, 0.0f, 1.0f};
  glm::vec3 m_minWalking{0.0f};
  glm::vec3 m_maxWalking{0.0f};
  bool m_roomVisible = true;
  bool m_keepTVAndFloor = false;
  bool m_highlightChairs = false;
  bool m_chairSelected = false;
  uint8_t m_tableMode = NoTable;
  int32_t m_chairCount = 0;
  int m_textFont = 0;
  int m_tvWidth = 0;
  int m_tvHeight = 0;
  Raster m_tvImage;
  bool m_showsVoiceCommands = false;
  RoomBrightness m_brightness;
  std::string m_tvText;
  std::unique_ptr<NQ::FBO> m_tvTarget;
  int32_t m_displayState = TVOff;
  CSharpCallback* m_progressCallback = nullptr;
  CSharpCallback* m_updateProgressCallback = nullptr;
  CSharpCallback* m_closeProgressCallback = nullptr;
  CSharpCallback* m_cancelCallback = nullptr;
  bool m_hasProgressBar = false;
};
