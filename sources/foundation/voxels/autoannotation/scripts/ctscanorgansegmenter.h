#pragma once
// CTScanOrganSegmenter: segments the organs of a CT volume with the
// external script "totalSegmentatorRunner/generateTotalSegmentatorMask.py"
// (ScriptRunner) and makes the labels it writes the project's mask.
//
// The script gets the volume's transform and intensity parameters as text
// and leaves one 16-bit label image, "totalSegmentatorResults/
// projectMask.tiff" in the ProgramData location. The labels become the mask
// "<stem>.vqk" beside the project file, built first under a name of its own
// and moved over the old mask only once the conversion has finished, so a
// failed run never touches the painted mask. When the project is open in
// this engine its octree driver saves its pending blocks and lets go of the
// mask file for the move, then opens the new one: the new ids show at once.
//
// The host creates and deletes it (C# and Python); the VR block selection
// tool calls it too. Thread: the main thread (the script console hides
// and shows the engine's windows); the call blocks for the script and the
// conversion.
#include <boost/filesystem/path.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <string>
#include <vector>

#include "foundation/voxels/autoannotation/scripts/scriptrunner.h"

class Core;

class CTScanOrganSegmenter {
 public:
  // Without a Core no open project is told of the new mask.
  explicit CTScanOrganSegmenter(Core* core = nullptr);
  CTScanOrganSegmenter(Core* core, ScriptRunner runner);

  // `parameters`: bias, scale, bits per pixel, the engine's own bias. True
  // when the project's mask was replaced by the script's labels. A failed
  // script, a missing or unconvertible result: "Inference failed", false,
  // the old mask as it was.
  bool CreateTotalSegmentatorMask(const boost::filesystem::path& projectFile, const glm::mat4& transform,
                                  const glm::vec4& parameters);

  // The script's command line after the interpreter and script path: 43
  // entries with the script path that RunScript puts first.
  std::vector<std::string> ScriptArguments(const glm::mat4& transform, const glm::vec4& parameters) const;
  // Where the script leaves its labels.
  static boost::filesystem::path ResultFile();

 private:
  bool RunSegmentationScript(const glm::mat4& transform, const glm::vec4& parameters);
  // Builds the mask beside the project and moves it over "<stem>.vqk".
  bool ReplaceMask(const boost::filesystem::path& projectFile);
  bool ConvertResult(const boost::filesystem::path& folder, const std::string& name);
  bool Fail();

  Core* m_core;
  ScriptRunner m_runner;
};
