/*
 * Serves the C exports by reaching through the library driver to its application, Core and main
 * project on each call, with no project pointer kept between calls. Crosshair and ROI values pass
 * through a pair of conversions between voxel indices and the project's centred frame, built to
 * undo each other. Creating a project is one blocking sequence: check the arguments, open the
 * source, create the project, convert, close, then list it in the library. The one state held here
 * is the flag that LabViewFacade_Init raises and LabViewFacade_Terminate lowers; it also decides
 * whether a running conversion may pump engine frames.
 */
#include "labviewfacade.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <boost/filesystem/operations.hpp>

#include "cards/cardmanager.h"
#include "core.h"
#include "datalibraries/volumelibrary.h"
#include "executiondriver.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/raster/datatype.h"
#include "foundation/voxels/readers/directorydescription.h"
#include "foundation/voxels/readers/openers.h"
#include "foundation/voxels/readers/imagesequence/pngreader.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/projectcreation.h"
#include "projectfileio/wholevoxels.h"
#include "projects/crosshair.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "projectsettings.h"

namespace {

// Whether LabViewFacade_Init has run since the last LabViewFacade_Terminate.
// Host thread only.
bool g_initialised = false;

ExecutionDriver& Driver() { return ExecutionDriver::GetLibraryDriver(); }

Core* GetCore() { return Driver().GetApp()->GetCore(); }

// Looked up anew for each call because the main project can change from frame to frame. Don't hold
// the pointer across a driver update. Null covers a missing Core as well as a main project that is
// not a volume project, so callers need just one test.
VoxelProject* MainVoxelProject() {
  Core* core = GetCore();
  return core != nullptr ? BaseProject::ToVoxelProject(core->GetProject()) : nullptr;
}

// The volume's size in voxels: the stack size is in units of the voxel size.
glm::vec3 Dimensions(const VoxelProject& project) {
  // A stack 50 units wide with voxels of 0.5 gives 100 voxels. The quotient is a float and may
  // miss the whole number slightly.
  return project.GetStackSize() / project.GetProjectFile().GetVoxelSize();
}

glm::vec3 ToProject(const VoxelProject& project, int x, int y, int z) {
  return LabViewFacade::VoxelToProject(glm::vec3(x, y, z), project.GetProjectFile().GetVoxelSize(),
                                       Dimensions(project));
}

// Casting a float outside the int range, or NaN, is undefined in C++, so those cases are answered
// before the cast. NaN comes first because it compares false with both limits and would fall
// through. INT_MAX becomes 2147483648 as a float, one too many for an int, hence the >= test.
// Example: -2.7 gives -2.
int TruncatedToInt(float value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<float>(INT_MIN)) return INT_MIN;
  if (value >= static_cast<float>(INT_MAX)) return INT_MAX;
  return static_cast<int>(value);
}

glm::ivec3 ToVoxel(const VoxelProject& project, const glm::vec3& point) {
  return LabViewFacade::ProjectToVoxel(point, project.GetProjectFile().GetVoxelSize(), Dimensions(project));
}

// One component of the crosshair in voxels; 0 without a volume project.
int CrosshairComponent(int axis) {
  // The whole position is converted and one axis taken, so the three getters are separate
  // readings. They describe one point as long as the crosshair does not move between them.
  const VoxelProject* project = MainVoxelProject();
  if (project == nullptr) return 0;
  return ToVoxel(*project, project->GetCrosshair()->GetPosition())[axis];
}

// The name becomes both a folder and a file name, so it must be a single path component. Both
// kinds of slash are refused on every platform: "scan/a" fails, "scan.a" passes.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

// The source the reference file's series is read by; an empty provider
// for a format not read here.
DataProvider OpenSource(const DirectoryDescription& description, const std::string& referenceFile,
                        bool eachFileAFrame) {
  // Image series take the file list that the inspection collected, the other formats the reference
  // file alone. The frame flag reaches TIFF only.
  switch (description.GetFileType()) {
    case DirectoryDescription::Imaris: return OpenHDF5(referenceFile);
    case DirectoryDescription::DICOM: return OpenDICOMs(description.GetFileList());
    case DirectoryDescription::TIFF: return OpenTIFFs(description.GetFileList(), eachFileAFrame);
    case DirectoryDescription::PNG: return OpenPNGs(description.GetFileList());
    case DirectoryDescription::JPEG: return OpenJPEGs(description.GetFileList());
    case DirectoryDescription::VSI:
    case DirectoryDescription::OIR: return OpenOlympus(referenceFile);
    case DirectoryDescription::ND2: return OpenNd2(referenceFile);
    case DirectoryDescription::CZI: return OpenCZI(referenceFile);
    default: return DataProvider();
  }
}

// Why the arguments cannot make a project; empty when they can.
std::string RefusedArguments(const char* name, const char* folder, const char* referenceFile) {
  // Must stay first: the checks below build strings and paths from these pointers.
  if (name == nullptr || folder == nullptr || referenceFile == nullptr) return "a name, folder or file is missing";
  if (!IsPlainName(name)) return std::string("\"") + name + "\" is not a project name";
  // With an error code passed in, the file system queries report failure as false instead of
  // throwing, so no exception leaves through the C export.
  boost::system::error_code error;
  if (!boost::filesystem::is_directory(folder, error)) return std::string("no folder \"") + folder + "\"";
  if (!boost::filesystem::is_regular_file(referenceFile, error)) return std::string("no file \"") + referenceFile + "\"";
  return "";
}

// Waits for the conversion, running the engine's frames meanwhile so that
// its window stays responsive.
void WaitForConversion(const ConversionDriver& conversion) {
  // The loop watches progress alone; whether the conversion worked is asked afterwards through
  // Succeeded.
  while (conversion.GetPercentage() < 100.0f) {
    std::printf("Creating project...\n");
    // Frames are pumped only when this thread drives the engine and there is a window to keep
    // alive. Otherwise the short sleep keeps the loop from spinning.
    if (g_initialised && Driver().GetMode() == ExecutionDriver::Manual && Driver().HasWindow()) {
      Driver().Update();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

// The new project's entry in the volume library: the Core's when the
// engine runs, else the library file read anew.
void AddToLibrary(const std::string& name, const std::string& folder, const std::string& dataType) {
  VolumeLibrary::LibraryEntry entry;
  entry.name = name;
  // Name "scan" in folder "/data" gives "/data/scan/scan.vqg".
  entry.path = (boost::filesystem::path(folder) / name / (name + ".vqg")).string();
  entry.type = VolumeLibrary::LibraryEntry::DENSE;
  entry.dataType = dataType;
  entry.local = true;
  entry.mandatory = false;
  entry.isSigned = 2;
  Core* core = GetCore();
  if (core != nullptr && core->GetVolumeLibrary() != nullptr) {
    core->GetVolumeLibrary()->PutEntry(entry, "", true);
    return;
  }
  VolumeLibrary library;
  // Loaded before the entry is put, so that the entry joins those already listed.
  library.ReloadLibrary();
  library.PutEntry(entry, "", true);
}

}  // namespace

namespace LabViewFacade {

// The setters describe the frame the input is in; the arguments of FromCustomFrame name the one
// wanted. With 100 voxels of size 0.5 along an axis, index 60 is 10 voxels from the middle and so
// lies 5 units from the centre.
glm::vec3 VoxelToProject(const glm::vec3& voxel, const glm::vec3& voxelSize, const glm::vec3& dimensions) {
  ProjectIO::CoordinateFrame frame(voxelSize, dimensions);
  frame.SetOrigin(ProjectIO::CoordinateFrame::BottomLeft);
  frame.SetUnits(ProjectIO::CoordinateFrame::Voxels);
  return frame.FromCustomFrame(voxel, ProjectIO::CoordinateFrame::Center, ProjectIO::CoordinateFrame::PhysicalUnits);
}

glm::ivec3 ProjectToVoxel(const glm::vec3& point, const glm::vec3& voxelSize, const glm::vec3& dimensions) {
  ProjectIO::CoordinateFrame frame(voxelSize, dimensions);
  frame.SetOrigin(ProjectIO::CoordinateFrame::Center);
  frame.SetUnits(ProjectIO::CoordinateFrame::PhysicalUnits);
  const glm::vec3 voxel =
      frame.FromCustomFrame(point, ProjectIO::CoordinateFrame::BottomLeft, ProjectIO::CoordinateFrame::Voxels);
  // Must come before the truncation: index 7 may return from the float arithmetic as 6.9999995,
  // which would be cut to 6.
  const glm::vec3 snapped = ProjectIO::SnappedToWholeVoxels(voxel, dimensions / 2.0f);
  return glm::ivec3(TruncatedToInt(snapped.x), TruncatedToInt(snapped.y), TruncatedToInt(snapped.z));
}

}  // namespace LabViewFacade

bool LabViewFacade_Init() {
  if (!g_initialised) {
    // Records the attempt, not its success. After a false answer, further calls start nothing
    // until LabViewFacade_Terminate has lowered the flag.
    g_initialised = true;
    Driver().SetDecorated();
    Driver().Initialize(true, false);
  }
  return Driver().GetApp()->IsInitialised();
}

void LabViewFacade_Update() { Driver().Update(); }

void LabViewFacade_Terminate() {
  // Nothing runs to stop: the driver would report the wrong mode.
  if (!g_initialised) return;
  Driver().Terminate();
  g_initialised = false;
}

bool LabViewFacade_IsGoingToClose() { return Driver().IsGoingToExit(); }

void LabViewFacade_ToForeground() { Driver().BringForeground(); }

void LabViewFacade_ToBackground() { Driver().BringBackground(); }

// True means the request was accepted. Until a later frame has opened the project, the crosshair
// and ROI functions still see the previous main project, or none.
bool LabViewFacade_OpenProject(const char* path) {
  if (path == nullptr) {
    LOG_ERROR("LabVIEW: no project path given");
    return false;
  }
  Core* core = GetCore();
  if (core != nullptr && core->GetCardManager() != nullptr) core->GetCardManager()->SetIsRestoringSharedCard(true);
  if (!Driver().GetApp()->OpenProjectByPath(path, "", false)) {
    LOG_ERROR("LabVIEW: the project %s could not be opened", path);
    return false;
  }
  return true;
}

bool LabViewFacade_CreateProject(const char* name, const char* folder, const char* referenceFile,
                                 bool eachFileAFrame) {
  const std::string refused = RefusedArguments(name, folder, referenceFile);
  if (!refused.empty()) {
    LOG_ERROR("LabVIEW: no project created: %s", refused.c_str());
    return false;
  }
  DirectoryDescription description;
  description.InspectByReferenceFile(referenceFile, false);
  const DataProvider source = OpenSource(description, referenceFile, eachFileAFrame);
  // An invalid provider means the format has no reader here; an empty size, tested next, means a
  // reader was found but delivered no volume. Both are settled before CreateProject, so neither
  // leaves a project behind.
  if (!source.Valid()) {
    std::printf("Unsupported file type.\n");
    LOG_ERROR("LabVIEW: no project created: %s is of a format not read here", referenceFile);
    return false;
  }
  if (source.GetSize().x <= 0) {
    LOG_ERROR("LabVIEW: no project created: %s could not be read", referenceFile);
    return false;
  }
  ProjectIO::Project project = ProjectIO::CreateProject(folder, name, false);
  if (project.GetImpl() == nullptr) {
    LOG_ERROR("LabVIEW: the project %s could not be created in %s", name, folder);
    return false;
  }
  // Declared after the source and the project, so on every return the driver is destroyed before
  // the two it works on.
  const std::unique_ptr<ConversionDriver> conversion(ProjectSettings::NewConversionDriver(false));
  conversion->SetInput(source);
  conversion->SetOutput(project);
  conversion->StartAsynchronous();
  WaitForConversion(*conversion);
  // Reaching 100 percent only ends the wait, so the outcome needs its own test.
  if (!conversion->Succeeded()) {
    LOG_ERROR("LabVIEW: creating the project %s failed: %s", name, conversion->GetLastError().c_str());
    return false;
  }
  std::printf("Finished creating project!\n");
  // Closed before it is listed, so that the library never offers a project still held open here.
  project.Close();
  AddToLibrary(name, folder, ProjectIO::GetDataTypeAsString(source.GetDataType()));
  return true;
}

void LabViewFacade_SetCrosshair(int x, int y, int z, bool visible) {
  VoxelProject* project = MainVoxelProject();
  if (project == nullptr) return;
  // The indices are not range-checked here; a negative one is converted like any other.
  project->GetCrosshair()->SetPosition(ToProject(*project, x, y, z));
  project->GetCrosshair()->SetVisible(visible);
}

int LabViewFacade_GetCrosshairPositionX() { return CrosshairComponent(0); }
int LabViewFacade_GetCrosshairPositionY() { return CrosshairComponent(1); }
int LabViewFacade_GetCrosshairPositionZ() { return CrosshairComponent(2); }

void LabViewFacade_SetROI(int x0, int y0, int z0, int x1, int y1, int z1) {
  VoxelProject* project = MainVoxelProject();
  if (project == nullptr || project->GetROIManager() == nullptr) return;
  // The corners go on as given; ordering and clamping them is left to the ROI manager.
  project->GetROIManager()->SetRoiBB(ToProject(*project, x0, y0, z0), ToProject(*project, x1, y1, z1), true);
}

bool LabViewFacade_GetROI(int* x0, int* y0, int* z0, int* x1, int* y1, int* z1) {
  const VoxelProject* project = MainVoxelProject();
  if (project == nullptr || project->GetROIManager() == nullptr) return false;
  // All six pointers are tested before the first write, so the caller gets a complete box or
  // untouched variables.
  if (x0 == nullptr || y0 == nullptr || z0 == nullptr || x1 == nullptr || y1 == nullptr || z1 == nullptr) {
    return false;
  }
  // Uses the same snapping as the crosshair, so a corner set inside the volume reads back as the
  // same index.
  const glm::ivec3 minimum = ToVoxel(*project, project->GetROIManager()->GetMin());
  const glm::ivec3 maximum = ToVoxel(*project, project->GetROIManager()->GetMax());
  *x0 = minimum.x;
  *y0 = minimum.y;
  *z0 = minimum.z;
  *x1 = maximum.x;
  *y1 = maximum.y;
  *z1 = maximum.z;
  return true;
}
