#include "ipc/createprojectcommand.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <boost/filesystem/operations.hpp>

#include "cards/cardmanager.h"
#include "core.h"
#include "datalibraries/volumelibrary.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/raster/datatype.h"
#include "foundation/voxels/readers/directorydescription.h"
#include "foundation/voxels/readers/openers.h"
#include "foundation/voxels/filters/readerfilters.h"
#include "ipc/channel/remotearguments.h"
#include "ipc/remotecommandjobs.h"
#include "ipc/remotecommandtimeout.h"
#include "ipc/remotepaths.h"
#include "menustates/demomodemenustate.h"
#include "projectfileio/projectcreation.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "taskmanager/taskmanager.h"

namespace {

enum Field { kSource, kFolder, kName, kEightBit, kVoxelSize, kFieldCount };

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

// An existing target may only be an engine project of that name.
bool MayReplace(const boost::filesystem::path& target, const std::string& name) {
  boost::system::error_code error;
  if (!boost::filesystem::exists(boost::filesystem::symlink_status(target, error))) return true;
  return boost::filesystem::is_directory(boost::filesystem::symlink_status(target, error)) &&
         boost::filesystem::is_regular_file(target / (name + ".vqg"), error);
}

// Whether the main or the attached project was opened from `target`.
bool HoldsProjectIn(Core& core, const boost::filesystem::path& target) {
  for (VoxelProject* project : {BaseProject::ToVoxelProject(core.GetProject()), core.GetAttachedProject()}) {
    if (project == nullptr) continue;
    boost::system::error_code error;
    if (boost::filesystem::equivalent(boost::filesystem::path(project->GetPathToProjectFile()).parent_path(), target,
                                      error))
      return true;
  }
  return false;
}

}  // namespace

void CreateProjectCommand::Execute(const char* data, size_t count) {
  auto fields = RemoteArguments::SplitFields(ArgumentText(data, count), '\t');
  if (fields.size() < kFieldCount) return FinishWith(GetInvalidArgumentText());
  const std::string& name = fields[kName];
  const auto source = RemotePaths::Confine(fields[kSource]);
  if (!source || !boost::filesystem::is_regular_file(*source))
    return FinishWith("The file at \"" + fields[kSource] + "\" could not be found.");
  const auto folder = RemotePaths::Confine(fields[kFolder]);
  if (!folder || !IsPlainName(name))
    return FinishWith("The project cannot be created at \"" + fields[kFolder] + "\" with the name \"" + name + "\".");
  if (!MayReplace(*folder / name, name))
    return FinishWith("\"" + (*folder / name).string() + "\" exists and is not a project; nothing was created.");

  DirectoryDescription description;
  description.InspectByReferenceFile(source->string(), false);
  if (description.GetFileType() != DirectoryDescription::TIFF)
    return FinishWith("The format of the specified files is not yet supported for project creation.");
  PushReply("Found " + std::to_string(description.GetFileList().size()) + " file(s) from which to create the project.");
  TaskManager::GetInstance().AddTask(
      [self = shared_from_this(), this, fields = std::move(fields), folder = folder->string(),
       files = description.GetFileList()] { Convert(fields, folder, files); });
}

void CreateProjectCommand::Convert(const std::vector<std::string>& fields, const std::string& folder,
                                   const std::vector<std::string>& files) {
  const std::string& name = fields[kName];
  if (!CloseProjectsIn(boost::filesystem::path(folder) / name))
    return FinishWith("The open projects did not close in time; nothing was created.");
  DataProvider provider = OpenTIFFs(files, false);
  if (!provider.Valid()) return FinishWith("Could not read the source files.");
  const std::string dataType = GetDataTypeAsString(provider.GetDataType());
  if (fields[kEightBit] == "8") {
    provider = ConvertTo8Bit(provider);
    PushReply("Marked for downsampling to 8-bit.");
  }
  ProjectIO::Project project = ProjectIO::CreateProject(folder, name, false);
  ConversionDriver driver(false);
  driver.SetInput(provider);
  driver.SetOutput(project);
  driver.StartAsynchronous();
  const auto deadline = std::chrono::steady_clock::now() + RemoteCommandTimeout();
  float reported = 0.0f;
  while (driver.GetPercentage() < 100.0f) {
    if (std::chrono::steady_clock::now() >= deadline) driver.Cancel();
    const float percentage = driver.GetPercentage();
    if (percentage != reported && percentage < 100.0f) {
      reported = percentage;
      PushReply("Creating project: " + std::to_string(static_cast<int>(percentage)) + "% complete...");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!driver.Succeeded()) return FinishWith("Failed to create project: " + driver.GetLastError());
  PushReply("Finished creating project.");
  if (IsAbandoned()) return Finish();

  VolumeLibrary::LibraryEntry entry;
  entry.type = VolumeLibrary::LibraryEntry::DENSE;
  entry.path = (boost::filesystem::path(folder) / name / (name + ".vqg")).string();
  entry.name = name;
  entry.dataType = dataType;
  entry.isSigned = 2;
  entry.local = true;
  GetCore()->GetVolumeLibrary()->PutEntry(entry, "", true);
  PushReply("Added project \"" + name + "\" to library.");

  if (!fields[kVoxelSize].empty()) ApplyVoxelSize(project, fields[kVoxelSize]);
  project.Close();
  RemoteCommandJobs::PostCompletion([self = shared_from_this(), this] {
    if (CardManager* cards = GetCore()->GetCardManager()) cards->RefreshProjectTreeView();
    Finish();
  });
}

// An open project of the target holds its files: it is closed (with the
// attached one, and the menus back to the idle state) on the render thread
// before its files are replaced.
bool CreateProjectCommand::CloseProjectsIn(const boost::filesystem::path& target) {
  boost::system::error_code error;
  if (!boost::filesystem::exists(target, error)) return true;
  auto closed = std::make_shared<std::atomic<bool>>(false);
  RemoteCommandJobs::PostMainThreadJob([self = shared_from_this(), this, target, closed] {
    if (HoldsProjectIn(*GetCore(), target)) {
      GetCore()->CloseProjects();
      DemoModeMenuState::ResetStack(GetCore()->GetMenuStateMachine());
    }
    closed->store(true);
  });
  const auto deadline = std::chrono::steady_clock::now() + RemoteCommandTimeout();
  while (!closed->load()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return true;
}

void CreateProjectCommand::ApplyVoxelSize(ProjectIO::Project& project, const std::string& field) {
  const auto parts = RemoteArguments::SplitFields(field, ',');
  if (parts.size() < 3)
    return PushReply("Voxel size was not applied; not enough comma-separated dimensions were found.");
  glm::vec3 size;
  try {
    size = glm::vec3(std::stof(parts[0]), std::stof(parts[1]), std::stof(parts[2]));
  } catch (const std::exception&) {
    return PushReply("Voxel size was not applied; the dimensions must be numbers.");
  }
  project.SetVoxelSize(size);
  PushReply("Voxel size set to (" + parts[0] + ", " + parts[1] + ", " + parts[2] + ").");
}
