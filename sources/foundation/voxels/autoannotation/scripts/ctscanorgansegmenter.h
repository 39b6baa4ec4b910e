#pragma once
// CTScanOrganSegmenter: segments the organs of a CT volume with the
// external script "totalSegmentatorRunner/generateTotalSegmentatorMask.py"
// (ScriptRunner) and makes the labels it writes the project's mask.
//
// The script gets the volume's transform and intensity parameters as text
// and leaves one label image, "totalSegmentatorResults/projectMask.tiff" in
// the ProgramData location. Its size must be the project's and its voxels
// unsigned integers of at most 16 bits (the mask ids); anything else is
// refused before a mask is built. The labels become the mask "<stem>.vqk"
// beside the project file, built first under a name of its own, read back
// with the project's layout, and moved over the old mask only then, so a
// failed or unfitting run never touches the painted mask. When the project
// is open in this engine its octree driver saves its pending blocks and
// lets go of the mask file for the move, then opens the new one: the new
// ids show at once.
//
// The host creates and deletes it (C# and Python) and calls
// CreateTotalSegmentatorMask, which blocks the main thread for the whole
// run. The VR block selection tool keeps its frames going: it opens the
// console on the main thread, builds the mask on a worker (BuildMask, which
// touches no window and no Core) and installs it and closes the console in
// the main-thread completion (InstallMask).
#include <boost/filesystem/path.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <string>
#include <vector>

#include "foundation/voxels/autoannotation/scripts/scriptrunner.h"

class Core;
namespace ProjectIO {
class Project;
}

class CTScanOrganSegmenter {
 public:
  // Without a Core no open project is told of the new mask.
  explicit CTScanOrganSegmenter(Core* core = nullptr);
  CTScanOrganSegmenter(Core* core, ScriptRunner runner);

  // `parameters`: bias, scale, bits per pixel, the engine's own bias. True
  // when the project's mask was replaced by the script's labels. A failed
  // script, a missing, unfitting or unconvertible result: "Inference
  // failed", false, the old mask as it was. Main thread: it opens and
  // closes the script console around BuildMask and InstallMask.
  bool CreateTotalSegmentatorMask(const boost::filesystem::path& projectFile, const glm::mat4& transform,
                                  const glm::vec4& parameters);

  // Runs the script and builds its labels, checked against the project,
  // into a mask beside the project file that reads back with the project's
  // layout. False (logged, nothing beside the project) otherwise. Any
  // thread; no window, no Core, the project's own mask untouched.
  bool BuildMask(const boost::filesystem::path& projectFile, const glm::mat4& transform, const glm::vec4& parameters);
  // Moves the mask BuildMask built over the project's "<stem>.vqk"; the
  // projects of the Core opened from the file let go of their mask file for
  // the move and open the new one. False, the old mask kept, when there is
  // no built mask or the move fails. Main thread.
  bool InstallMask(const boost::filesystem::path& projectFile);
  // Removes a built mask that will not be installed. Any thread.
  static void DiscardMask(const boost::filesystem::path& projectFile);

  // The script's command line after the interpreter and script path: 43
  // entries with the script path that RunScript puts first.
  std::vector<std::string> ScriptArguments(const glm::mat4& transform, const glm::vec4& parameters) const;
  // Where the script leaves its labels.
  static boost::filesystem::path ResultFile();

 private:
  bool RunSegmentationScript(const glm::mat4& transform, const glm::vec4& parameters);
  // Converts the script's labels, when they fit `project`, into the mask
  // `name` in `folder`.
  bool ConvertResult(const ProjectIO::Project& project, const boost::filesystem::path& folder,
                     const std::string& name);
  bool Fail();

  Core* m_core;
  ScriptRunner m_runner;
};
