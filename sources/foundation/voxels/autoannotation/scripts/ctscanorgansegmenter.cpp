/*
 * Turns the label image of an external segmentation script into a project's mask file in two
 * stages. The build stage runs the script, checks the labels against the project's layout,
 * converts them into an incoming mask beside the project and opens that once as a test. The
 * install stage makes open projects let go of their mask file, moves the incoming one over it and
 * lets them open it again. The stages share no member state: both derive the incoming name from
 * the project path, so they must be given the same path, build first.
 */
#include "foundation/voxels/autoannotation/scripts/ctscanorgansegmenter.h"

#include <cstdio>
#include <exception>
#include <utility>

#include <boost/filesystem/operations.hpp>

#include "core.h"
#include "foundation/voxels/autoannotation/scripts/scriptconsole.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/readers/openers.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "projectfileio/maskfile.h"
#include "projectfileio/projectcreation.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

constexpr const char* kSegmentationFolder = "totalSegmentatorRunner";
constexpr const char* kSegmentationScript = "generateTotalSegmentatorMask.py";
constexpr const char* kSegmentationResult = "totalSegmentatorResults/projectMask.tiff";
// The mask under construction: never a name an experiment's mask takes.
constexpr const char* kIncomingMaskSuffix = ".segmentation.vqk";

// The longest finite float prints as a sign, 39 digits, a point and six decimals, 47 characters,
// so the buffer holds it with its terminator. A value of 0.5 becomes "0.500000".
std::string SegmentationNumber(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

// The path is taken by value, so the caller's own path keeps its extension:
// "scan.segmentation.vqk" gives "scan.segmentation.mib".
boost::filesystem::path IndexBackupOf(boost::filesystem::path mask) { return mask.replace_extension(".mib"); }

// For a project file with the stem "scan" this is "scan.segmentation.vqk" in the same folder.
// BuildMask, InstallMask and DiscardMask all find the file through this function, so a change of
// the name belongs here only.
boost::filesystem::path IncomingMaskOf(const boost::filesystem::path& projectFile) {
  return projectFile.parent_path() / (projectFile.stem().string() + kIncomingMaskSuffix);
}

// The project's layout as its mask file must match it; false (logged) when
// the project file does not open.
bool ReadProjectLayout(const boost::filesystem::path& projectFile, ProjectIO::Project& project) {
  // Opening reports failure by exception; it ends here, so BuildMask has a plain false to pass on.
  try {
    project = ProjectIO::OpenProject(projectFile);
  } catch (const std::exception& error) {
    Log(1, "The segmentation's project %s does not open: %s", projectFile.string().c_str(), error.what());
    return false;
  }
  return project.Valid();
}

// Mask ids are unsigned 16-bit: labels of another kind, or a volume of
// another size, would make a mask the project refuses.
bool LabelsFitProject(const IReader& labels, const ProjectIO::Project& project) {
  const ProjectIO::DataType type = labels.GetDataType();
  if (type != ProjectIO::UINT8 && type != ProjectIO::UINT16) {
    Log(1, "The segmentation's labels are not 8- or 16-bit ids (data type %d): the mask is left as it was",
        static_cast<int>(type));
    return false;
  }
  const glm::ivec3 recorded = project.GetUnpaddedImageDimensions();
  // Only an all-zero recorded size falls back to the size in unit voxels; a record with a single
  // non-zero component is still the one compared.
  const glm::ivec3 expected = recorded != glm::ivec3(0) ? recorded : project.GetProjectDimensionsInUnitVoxels();
  const glm::ivec3 size = labels.GetSize();
  if (size != expected || labels.GetFrameCount() != project.GetFrameCount()) {
    Log(1,
        "The segmentation's labels (%d x %d x %d, %d time points) do not fit the project (%d x %d x %d, %d time "
        "points): the mask is left as it was",
        size.x, size.y, size.z, labels.GetFrameCount(), expected.x, expected.y, expected.z, project.GetFrameCount());
    return false;
  }
  return true;
}

// The built mask opens as the project will open it.
bool MaskReadsBack(const boost::filesystem::path& mask, const ProjectIO::Project& project) {
  // The test file object is local, so it is gone before InstallMask moves the file it opened.
  ProjectIO::MaskFile file;
  const bool sound = file.Init(mask, project.GetTreeK(), project.GetBlockSize(), project.GetFrameCount(),
                               project.GetPyramidHeight()) &&
                     file.Open(false) == ProjectIO::MaskFile::OpenResult::kOpened;
  if (!sound) Log(1, "The mask built from the segmentation does not read back: the mask is left as it was");
  return sound;
}

// The opened projects whose file is `projectFile`.
std::vector<VoxelProject*> ProjectsOpenedFrom(Core* core, const boost::filesystem::path& projectFile) {
  // Without a Core the list stays empty, and InstallMask then only moves the file.
  std::vector<VoxelProject*> projects;
  if (core == nullptr) return projects;
  boost::system::error_code ignored;
  // Both paths are made canonical, so a link or a ".." in one of them does not hide a match. The
  // error-code overload keeps a file system error from throwing.
  const boost::filesystem::path wanted = boost::filesystem::weakly_canonical(projectFile, ignored);
  for (BaseProject* project : {static_cast<BaseProject*>(core->GetProject()),
                               static_cast<BaseProject*>(core->GetAttachedProject())}) {
    auto* voxels = dynamic_cast<VoxelProject*>(project);
    // The cast also gives null for a null project, so an absent main or attached project is
    // skipped here too.
    if (voxels == nullptr || !voxels->GetProjectFile().Valid()) continue;
    if (boost::filesystem::weakly_canonical(voxels->GetPathToProjectFile(), ignored) == wanted) {
      projects.push_back(voxels);
    }
  }
  return projects;
}

// Moves the finished mask (and its index backup, when it has one) over the
// project's; an old backup would describe the old file, so it goes.
bool MoveMaskOver(const boost::filesystem::path& incoming, const boost::filesystem::path& target) {
  NQ::Storage& storage = NQ::Storage::Current();
  // The mask goes first: when it cannot be replaced, the index backup has not been touched and
  // still belongs to the old mask.
  if (!storage.ReplaceFile(incoming, target)) {
    Log(1, "The new mask could not replace %s: %s", target.string().c_str(), NQ::Storage::LastError().c_str());
    return false;
  }
  if (storage.IsFile(IndexBackupOf(incoming))) {
    storage.ReplaceFile(IndexBackupOf(incoming), IndexBackupOf(target));
  } else if (storage.IsFile(IndexBackupOf(target))) {
    storage.Remove(IndexBackupOf(target));
  }
  return true;
}

}  // namespace

CTScanOrganSegmenter::CTScanOrganSegmenter(Core* core) : m_core(core) {}

CTScanOrganSegmenter::CTScanOrganSegmenter(Core* core, ScriptRunner runner) : m_core(core), m_runner(std::move(runner)) {}

boost::filesystem::path CTScanOrganSegmenter::ResultFile() {
  return NQ::FileSystem::GetAbsolutePath(kSegmentationResult, NQ::Location::ProgramData);
}

std::vector<std::string> CTScanOrganSegmenter::ScriptArguments(const glm::mat4& transform,
                                                                const glm::vec4& parameters) const {
  std::vector<std::string> arguments;
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      arguments.push_back("--a" + std::to_string(column) + std::to_string(row));
      // glm indexes the column first, so the digits of a name are column, then row: "--a30"
      // carries transform[3][0]. The script depends on this order.
      arguments.push_back(SegmentationNumber(transform[column][row]));
    }
  }
  const std::pair<const char*, float> named[] = {
      {"--bias", parameters.x}, {"--scale", parameters.y}, {"--bitsPerPixel", parameters.z}, {"--vqrBias", parameters.w}};
  for (const auto& [name, value] : named) {
    arguments.push_back(name);
    arguments.push_back(SegmentationNumber(value));
  }
  // The matrix gives 16 names and 16 values, the parameters 4 and 4, and this pair 2 more: 42
  // entries, to which RunScript adds the script path.
  arguments.push_back("--pyLocation");
  arguments.push_back(m_runner.GetHome());
  return arguments;
}

bool CTScanOrganSegmenter::CreateTotalSegmentatorMask(const boost::filesystem::path& projectFile,
                                                      const glm::mat4& transform, const glm::vec4& parameters) {
  OpenScriptConsole();
  // InstallMask runs only after a successful build. Fail closes the console itself, so the hidden
  // windows come back on this path as well as on the successful one.
  if (!BuildMask(projectFile, transform, parameters) || !InstallMask(projectFile)) return Fail();
  CloseScriptConsole();
  return true;
}

bool CTScanOrganSegmenter::BuildMask(const boost::filesystem::path& projectFile, const glm::mat4& transform,
                                     const glm::vec4& parameters) {
  ProjectIO::Project project;
  // The project is opened after the script has ended, so the labels are checked against the layout
  // the file has then, not the one it had before a long run.
  if (!RunSegmentationScript(transform, parameters) || !ReadProjectLayout(projectFile, project)) return false;
  const boost::filesystem::path incoming = IncomingMaskOf(projectFile);
  // The read-back is tried only on a finished conversion. A failure of either one falls through to
  // DiscardMask, so no half-built file stays behind for InstallMask to find.
  if (ConvertResult(project, projectFile.parent_path(), incoming.filename().string()) &&
      MaskReadsBack(incoming, project))
    return true;
  DiscardMask(projectFile);
  return false;
}

void CTScanOrganSegmenter::DiscardMask(const boost::filesystem::path& projectFile) {
  const boost::filesystem::path incoming = IncomingMaskOf(projectFile);
  // The index backup is removed along with the mask, since a later mask built under the same name
  // would otherwise find a backup that describes this one.
  NQ::Storage::Current().Remove(incoming);
  NQ::Storage::Current().Remove(IndexBackupOf(incoming));
}

bool CTScanOrganSegmenter::RunSegmentationScript(const glm::mat4& transform, const glm::vec4& parameters) {
  // A result left by an earlier run must not pass for this run's.
  const boost::filesystem::path result = ResultFile();
  NQ::Storage::Current().Remove(result);
  Log(4, "Velquor is now working to segment this image volume. The GUI window is hidden, but Velquor is still running! ");
  PrintFuncConsole("\n");
  Log(4, "When the prediction has finished, the GUI window will reopen. Please do not close this console window.");
  PrintFuncConsole("\n");
  Log(4, "%s", "");
  PrintFuncConsole("\n");
  if (!m_runner.RunScript(kSegmentationFolder, kSegmentationScript, ScriptArguments(transform, parameters))) return false;
  // An exit status of 0 is not enough by itself, as the conversion needs the file.
  if (!NQ::Storage::Current().IsFile(result)) {
    Log(1, "The segmentation script reported success but left no %s", result.string().c_str());
    return false;
  }
  return true;
}

bool CTScanOrganSegmenter::InstallMask(const boost::filesystem::path& projectFile) {
  const boost::filesystem::path incoming = IncomingMaskOf(projectFile);
  // Checked before any project is touched, so a call without a built mask leaves the open
  // projects' mask files open.
  if (!NQ::Storage::Current().IsFile(incoming)) {
    Log(1, "No segmentation mask was built for %s", projectFile.string().c_str());
    return false;
  }
  const std::vector<VoxelProject*> open = ProjectsOpenedFrom(m_core, projectFile);
  for (VoxelProject* project : open) {
    // Painted blocks still pending are saved while the mask file is open. If the move then fails,
    // the old mask that is opened again holds them.
    if (ROIManager* roi = project->GetROIManager()) roi->SavePendingMaskBlocks();
    // Each project closes the file before the move, as an open one would go on using the old file
    // after the replacement.
    project->GetOctree()->CloseMaskFile();
  }
  const bool moved = MoveMaskOver(incoming, projectFile.parent_path() / (projectFile.stem().string() + ".vqk"));
  // Runs whether or not the move succeeded: the projects open the new mask, or the old one again,
  // and are not left without a mask file.
  for (VoxelProject* project : open) project->GetOctree()->ReopenMaskFile();
  // After a failed move the incoming mask is still beside the project; it is removed so that a
  // later InstallMask cannot pick it up.
  if (!moved) DiscardMask(projectFile);
  return moved;
}

bool CTScanOrganSegmenter::ConvertResult(const ProjectIO::Project& project, const boost::filesystem::path& folder,
                                         const std::string& name) {
  DataProvider labels = OpenTIFF(ResultFile().string());
  const IReaderPtr reader = labels.GetReader();
  if (reader == nullptr) {
    Log(1, "The segmentation's labels %s could not be read", ResultFile().string().c_str());
    return false;
  }
  // The check comes before CreateProject, so labels that do not fit never start a mask file.
  if (!LabelsFitProject(*reader, project)) return false;
  reader->SetIncludedChannels(std::vector<int>(static_cast<size_t>(reader->GetChannelsCount()), 0));
  // A refused name or file fails the conversion, which says why.
  ProjectIO::Project mask = ProjectIO::CreateProject(folder, name, true);
  ConversionDriver driver(true);
  driver.SetInput(labels);
  driver.SetOutput(mask);
  Log(4, "Starting to merge the mask in");
  PrintFuncConsole("\n");
  // A conversion that fails midway may leave a partial file; BuildMask discards it when this
  // returns false.
  if (!driver.Start()) {
    Log(1, "The segmentation's labels could not become a mask: %s", driver.GetLastError().c_str());
    return false;
  }
  return true;
}

bool CTScanOrganSegmenter::Fail() {
  // The windows are shown again before the message, so the user has a window to see it in.
  CloseScriptConsole();
  NotificationMessage("Inference failed");
  return false;
}
