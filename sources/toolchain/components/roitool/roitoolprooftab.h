#pragma once
// RoiToolProofTab: the Proof tab of the ROI tool's menu panel. It starts,
// pauses, resumes and ends a mask proofreading session in the log of the
// project's renderer (MaskProofLogger), with the project's mask count at
// the start and the end, shows the session time and the merge and
// deletion counts every frame and the total of added masks when the
// session ends, and divides the stack into a grid of proofreading ROIs
// (1 to 8 per axis, chosen in "ProofreadingDivisionPrompt.xml").
//
// The buttons follow the state each action leads to, also when the log
// refused it (the log says why); only the HUD's notices depend on its
// answer. The mask count is the number of mask ids in use when the
// project's mask file ("<stem of the project file>.vqk" in the folder of
// the data file) exists, else 0.
//
// The division counts are one process-wide triple shared by both hands,
// reset to (1, 1, 1) each time the prompt opens.
//
// Thread: render thread only; prompt answers run later as main-thread
// jobs.
#include <string>

#include <boost/filesystem/path.hpp>
#include <glm/vec3.hpp>

#include "toolchain/components/roitool/roitoolmenutab.h"

class MaskProofLogger;
class RoiToolMenuHandler;
class VoxelProject;

class RoiToolProofTab : public RoiToolMenuTab {
 public:
  static constexpr int kNoticeMs = 2000;
  static constexpr int kMinDivisions = 1;
  static constexpr int kMaxDivisions = 8;

  explicit RoiToolProofTab(RoiToolMenuHandler& panel) : m_panel(panel) {}

  bool OnAction(const NQ::BasicEvents::GUIAction& action) override;
  void Refresh(const RoiMenuState& state) override;
  void Update(bool rebuilt) override;
  void OnShown() override;

  // "42s", "1:0", "1:2:5": seconds rounded to whole ones, no padding.
  static std::string SessionTimeText(double seconds);
  static std::string SessionName(const std::string& project, const std::string& dateTime);
  // The mask file of a project whose data file and project file are these.
  static boost::filesystem::path MaskFilePath(const boost::filesystem::path& dataFile,
                                              const boost::filesystem::path& projectFile);
  // The mask ids in use, 0 without a mask file.
  static int MaskCount(VoxelProject& project);

  static glm::ivec3 GetDivisions() { return s_divisions; }
  // A "prompt_setter" argument of the division prompt: 0 and 1 lower and
  // raise x, 2 and 3 y, 4 and 5 z, within 1 to 8; others change nothing.
  // The axis changed (0 to 2), else -1.
  static int StepDivision(const std::string& argument);
  // What the second option of the division prompt does.
  void CreateProofreadingRois() const;

 private:
  void StartLogging(VoxelProject& project, MaskProofLogger& log);
  void StopLogging(VoxelProject& project, MaskProofLogger& log);
  void PauseLogging(MaskProofLogger& log);
  void PromptDivisions();
  void ShowNotice(const char* text) const;
  // The log's state while the project's renderer exists, else no session.
  int LogState() const;

  static glm::ivec3 s_divisions;
  RoiToolMenuHandler& m_panel;
};
