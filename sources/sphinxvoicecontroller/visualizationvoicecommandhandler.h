#pragma once
// The voice commands that change how the current project is rendered:
// thresholds and windows, brightness, contrast, quality and opacity, render
// modes, channels and masks. Every command works on the project that Core
// calls current at that moment and on its current render; the handler
// keeps nothing between commands. After any delivered command, its own or
// another handler's, an open dense-voxel action menu rebuilds its
// controls.
//
// The routines live in three files: this header's .cpp (routing, the
// thresholds and windows), ...display.cpp (brightness, contrast, quality,
// opacity) and ...modes.cpp (render modes, channels, masks).
//
// Thread: render thread only.
#include <string>
#include <vector>

#include "foundation/voxels/renderschemes/renderschemes.h"
#include "sphinxvoicecontroller/voicecommandhandler.h"

class DenseVoxelRenderer;
class VoxelProject;

namespace VoiceCmd {

struct AdjustStep;
struct SliderKind;

class VisualizationVoiceCommandHandler : public VoiceCommandHandler {
 public:
  // Registers the handler's commands and starts listening.
  explicit VisualizationVoiceCommandHandler(Core* core);

  void OnEvent(const VoiceCommandEvent& event) override;

  // Shows "Open a project to change a visualization setting" and returns
  // true when Core has no current project.
  bool ReportMissingProject() const;

  // A spoken render mode: the shader option that stands for it ("SURFACE"
  // and "AVERAGE" name renders rather than options) and its name in
  // replies.
  struct RenderMode {
    const char* option;
    const char* name;
  };

 private:
  using Render = RenderSchemes::Render;

  void SwitchChannel(const VoiceCommandEvent& event);
  void SetThresholdWindow(const VoiceCommandEvent& event);
  void SetDisplayProperty(const VoiceCommandEvent& event);
  void SwitchMaskDisplay(const VoiceCommandEvent& event);
  void SwitchMaskData(const VoiceCommandEvent& event);
  void SwitchRenderMode(const VoiceCommandEvent& event);
  void HandleAutoWindowThreshold(const VoiceCommandEvent& event);
  void AdjustThresholdWindow(const VoiceCommandEvent& event);
  void AdjustDisplayProperty(const VoiceCommandEvent& event);

  VoxelProject* Project() const;
  // The current project's current render; null without one.
  Render* CurrentRender() const;
  void RequestActionMenuRefresh() const;
  // "<slider> is inactive": the reply when the render lacks the slider.
  void ShowInactive(const std::string& slider) const;

  // The current render when the kind names a slider and there is a render
  // (`kind` filled); null, with the logged error or the inactive reply,
  // otherwise.
  Render* RenderWithKind(const std::string& spokenKind, bool upper, SliderKind& kind) const;
  // The channel's "RGBA <kind> Low" and "High" sliders; false, with the
  // inactive reply, when the render lacks one.
  bool FindChannelBounds(Render& render, const SliderKind& kind, Vec4Slider*& low, Vec4Slider*& high) const;
  // Thresholds and windows of the whole volume ("Threshold", "Window") or
  // of one channel (the "RGBA ... Low" and "High" sliders).
  void AdjustVolumeBound(Render& render, const SliderKind& kind, bool upper, bool increase,
                         const AdjustStep& step) const;
  void AdjustChannelBound(Render& render, const SliderKind& kind, int channel, bool upper, bool increase,
                          const AdjustStep& step) const;
  void SetVolumeBound(Render& render, const SliderKind& kind, bool upper, float value,
                      const std::string& spoken) const;
  void SetChannelBound(Render& render, const SliderKind& kind, int channel, bool upper, float value,
                       const std::string& spoken) const;
  // The spoken threshold or window in the sliders' unit range: 8- and
  // 16-bit data are spoken in voxel intensities.
  float ToUnitRange(float spoken) const;

  // Brightness, contrast, quality and opacity. A null render or slider
  // changes nothing and is reported inactive.
  // `opposite`: the slider runs against the spoken word (quality).
  void AdjustOneValue(Render* render, const std::string& slider, const std::string& label, bool increase,
                      const AdjustStep& step, bool opposite = false) const;
  template <typename Slider>
  void AdjustComponent(Slider* slider, const std::string& name, int channel, const std::string& label,
                       bool increase, const AdjustStep& step) const;
  void SetOneValue(Render* render, const std::string& slider, float value, const std::string& accepted,
                   const std::string& refused) const;
  template <typename Slider>
  void SetComponent(Slider* slider, const std::string& name, int channel, float value, const std::string& accepted,
                    const std::string& refused) const;
  void AdjustBrightness(Render* render, int channel, bool increase, const AdjustStep& step) const;
  void AdjustContrast(Render* render, int channel, bool increase, const AdjustStep& step) const;
  void SetBrightness(Render* render, int channel, float value, const std::string& spoken) const;
  void SetContrast(Render* render, int channel, float value, const std::string& spoken) const;
  void SetQuality(Render* render, float value, const std::string& spoken) const;

  // Render modes and masks.
  // Whether the mode is what the project draws now: the surface render,
  // the volume render without emission or maximum projection (average),
  // or the mode's option on the current render.
  static bool IsModeOn(RenderSchemes& schemes, const RenderMode& mode);
  // The refusals and the already-so cases of a render-mode switch, each
  // with its reply. True when the switch may go ahead.
  bool MaySwitchRenderMode(RenderSchemes& schemes, const RenderMode& mode, bool on) const;
  static void ApplyRenderMode(RenderSchemes& schemes, const RenderMode& mode, bool on);
  void ShareRenderMode(VoxelProject& project) const;
  bool IsNarrationPlaying() const;
  // Masks are not drawn for time series: true, with the reply, for one.
  bool ReportTimeSeriesMasks() const;
  void ShareMaskDisplay(const DenseVoxelRenderer& renderer) const;

  static const std::vector<Route<VisualizationVoiceCommandHandler>>& Routes();
};

}  // namespace VoiceCmd
