/*
 * Turns a set of TIFF files into a project folder in three stages. Execute checks the request on
 * the caller's thread and hands a shared Work to a task; the task converts into a private staging
 * folder and moves the result to its target; a last job on the render thread refreshes the project
 * tree and finishes the command. Each stage holds the command by shared pointer, and the task
 * checks for abandonment before it replaces the target or touches the library.
 */
#include "ipc/createprojectcommand.h"

#include <algorithm>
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
#include "foundation/voxels/readers/tiff/tiffreader.h"
#include "foundation/voxels/filters/readerfilters.h"
#include "ipc/channel/remotearguments.h"
#include "ipc/remotecommandjobs.h"
#include "ipc/remotecommandtimeout.h"
#include "ipc/remotepaths.h"
#include "menustates/demomodemenustate.h"
#include "misc/finiteposition.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "projectfileio/projectcreation.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "taskmanager/taskmanager.h"

namespace {

// Positions of the tab-separated fields; kFieldCount is therefore the number a request must have.
enum Field { kSource, kFolder, kName, kEightBit, kVoxelSize, kFieldCount };

// The name becomes one path component below the target folder, so separators and the dot names are
// refused: "../scan" would leave that folder.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

// An existing target may only be an engine project of that name.
bool MayReplace(const NQ::HeldPath& folder, const std::string& name) {
  switch (folder.KindOf(name)) {
    case NQ::HeldPath::Kind::kMissing: return true;
    case NQ::HeldPath::Kind::kFolder:
      // A folder "scan" may be replaced only when it holds a file "scan.vqg"; an unrelated folder
      // of that name is left alone.
      return folder.OpenChildFolder(name).KindOf(name + ".vqg") == NQ::HeldPath::Kind::kFile;
    default: return false;
  }
}

std::vector<std::string> HeldNames(const std::vector<NQ::HeldPath>& files) {
  std::vector<std::string> names;
  for (const NQ::HeldPath& file : files) names.push_back(file.Path().string());
  return names;
}

// Whether the main or the attached project was opened from `target`.
bool HoldsProjectIn(Core& core, const boost::filesystem::path& target) {
  for (VoxelProject* project : {BaseProject::ToVoxelProject(core.GetProject()), core.GetAttachedProject()}) {
    // Null when there is no such project or it is not a voxel project.
    if (project == nullptr) continue;
    boost::system::error_code error;
    // Compares the folders on disk rather than their spelling, so a path through a symbolic link
    // still matches. With the error argument a path that cannot be examined counts as no match
    // instead of throwing.
    if (boost::filesystem::equivalent(boost::filesystem::path(project->GetPathToProjectFile()).parent_path(), target,
                                      error))
      return true;
  }
  return false;
}

}  // namespace

void CreateProjectCommand::Execute(const char* data, size_t count) {
  auto fields = RemoteArguments::SplitFields(ArgumentText(data, count), '\t');
  // Four fields are refused even when no voxel size is wanted: the request then ends in a tab,
  // which gives the empty fifth field. Fields past the fifth are ignored.
  if (fields.size() < kFieldCount) return FinishWith(GetInvalidArgumentText());
  auto work = std::make_shared<Work>();
  const std::string refusal = Prepare(fields, *work);
  if (!refusal.empty()) return FinishWith(refusal);
  PushReply("Found " + std::to_string(work->sources.size()) + " file(s) from which to create the project.");
  // Moved only after Prepare has read them; from here the task's Work owns the fields, since this
  // function returns before the conversion is done.
  work->fields = std::move(fields);
  TaskManager::GetInstance().AddTask([self = shared_from_this(), this, work] { Convert(*work); });
}

// Fills `work` and returns an empty text, or returns the refusal to send. The format is checked
// before the target folder is opened, so an unsupported source is refused without reaching the
// target.
std::string CreateProjectCommand::Prepare(const std::vector<std::string>& fields, Work& work) {
  const std::string& name = fields[kName];
  const auto source = RemotePaths::Confine(fields[kSource]);
  const NQ::HeldPath sourceFolder =
      source ? RemotePaths::OpenConfinedFolder(source->parent_path().string(), false) : NQ::HeldPath();
  const std::string sourceName = source ? source->filename().string() : std::string();
  if (sourceFolder.KindOf(sourceName) != NQ::HeldPath::Kind::kFile)
    return "The file at \"" + fields[kSource] + "\" could not be found.";
  const std::string misplaced =
      "The project cannot be created at \"" + fields[kFolder] + "\" with the name \"" + name + "\".";
  const auto folder = RemotePaths::Confine(fields[kFolder]);
  if (!folder || !IsPlainName(name)) return misplaced;

  DirectoryDescription description;
  description.InspectByReferenceFile((sourceFolder.Path() / sourceName).string(), false);
  if (description.GetFileType() != DirectoryDescription::TIFF)
    return "The format of the specified files is not yet supported for project creation.";
  work.target = *folder / name;
  work.folder = RemotePaths::OpenConfinedFolder(fields[kFolder], true);
  if (!work.folder.Valid()) return misplaced;
  if (!MayReplace(work.folder, name))
    return "\"" + work.target.string() + "\" exists and is not a project; nothing was created.";
  for (const std::string& file : description.GetFileList()) {
    const std::string fileName = boost::filesystem::path(file).filename().string();
    work.sources.push_back(sourceFolder.OpenFile(fileName));
    // The two lists grow together, since NamedAsGiven pairs them by index. The name is added
    // before the validity test because the refusal quotes it.
    work.sourceNames.push_back((source->parent_path() / fileName).string());
    if (!work.sources.back().Valid()) return "The source file \"" + work.sourceNames.back() + "\" could not be read.";
  }
  return {};
}

void CreateProjectCommand::Convert(Work& work) {
  const std::string& name = work.fields[kName];
  // Waits for a job on the render thread, so Convert must not run on that thread itself.
  if (!CloseProjectsIn(work.target)) return FinishWith("The open projects did not close in time; nothing was created.");
  auto reader = std::make_shared<TIFFReader>();
  // The reader gets the held paths, not the ones the peer sent, so its error text has to go
  // through NamedAsGiven before it is sent.
  reader->OpenFiles(HeldNames(work.sources), false);
  if (!reader->GetError().empty())
    return FinishWith("Could not read the source files: " + NamedAsGiven(reader->GetError(), work));
  DataProvider provider(reader);
  if (!provider.Valid()) return FinishWith("Could not read the source files.");
  const std::string dataType = GetDataTypeAsString(provider.GetDataType());
  if (work.fields[kEightBit] == "8") {
    provider = ConvertTo8Bit(provider);
    PushReply("Marked for downsampling to 8-bit.");
  }
  std::string stagingName;
  // For "scan" the staging name is built from ".scan.creating" and returned in `stagingName`. The
  // staging folder lies beside the target, which keeps its old content until the conversion has
  // succeeded.
  const NQ::HeldPath staging = work.folder.CreatePrivateFolder("." + name + ".creating", stagingName);
  if (!staging.Valid()) return FinishWith("Failed to create project: " + NQ::Storage::LastError());
  std::string voxelReply;
  std::string failure = ConvertInto(staging, provider, work.fields, voxelReply);
  // The order matters: a failed conversion or an abandoned command never reaches the move, so the
  // existing project stays as it was.
  if (failure.empty() && !IsAbandoned() && !staging.Move(name, work.folder, name))
    failure = "Failed to create project: " + NQ::Storage::LastError();
  // With the older project in it when the new one took its place.
  work.folder.RemoveAll(stagingName);
  if (!failure.empty()) return FinishWith(NamedAsGiven(failure, work));
  // Core may be going once no caller holds the command, so the library and the card manager below
  // must not be touched.
  if (IsAbandoned()) return Finish();

  VolumeLibrary::LibraryEntry entry;
  entry.type = VolumeLibrary::LibraryEntry::DENSE;
  entry.path = (work.target / (name + ".vqg")).string();
  entry.name = name;
  entry.dataType = dataType;
  entry.isSigned = 2;
  entry.local = true;
  GetCore()->GetVolumeLibrary()->PutEntry(entry, "", true);
  PushReply("Added project \"" + name + "\" to library.");
  if (!voxelReply.empty()) PushReply(voxelReply);
  // Finish is left to this job, so the command does not count as finished before the tree has been
  // refreshed.
  RemoteCommandJobs::PostCompletion([self = shared_from_this(), this] {
    if (CardManager* cards = GetCore()->GetCardManager()) cards->RefreshProjectTreeView();
    Finish();
  });
}

// Returns the failure text, empty on success. A voxel size that cannot be applied is no failure:
// its message travels in `voxelReply`, which Convert sends after the library reply.
std::string CreateProjectCommand::ConvertInto(const NQ::HeldPath& staging, const DataProvider& provider,
                                              const std::vector<std::string>& fields, std::string& voxelReply) {
  ProjectIO::Project project = ProjectIO::CreateProject(staging.Path(), fields[kName], false);
  ConversionDriver driver(false);
  driver.SetInput(provider);
  driver.SetOutput(project);
  driver.StartAsynchronous();
  const auto deadline = std::chrono::steady_clock::now() + RemoteCommandTimeout();
  float reported = 0.0f;
  while (driver.GetPercentage() < 100.0f) {
    // Passing the deadline only asks the driver to cancel. The loop still runs until the driver
    // reports 100%, so the project is not closed, nor the staging folder removed, before that;
    // Succeeded then tells the outcomes apart.
    if (std::chrono::steady_clock::now() >= deadline) driver.Cancel();
    const float percentage = driver.GetPercentage();
    // Replies only when the figure has changed, so a pass every 10 ms does not flood the queue.
    // 100% is left out because the result is not known yet.
    if (percentage != reported && percentage < 100.0f) {
      reported = percentage;
      PushReply("Creating project: " + std::to_string(static_cast<int>(percentage)) + "% complete...");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!driver.Succeeded()) return "Failed to create project: " + driver.GetLastError();
  PushReply("Finished creating project.");
  if (!fields[kVoxelSize].empty()) voxelReply = ApplyVoxelSize(project, fields[kVoxelSize]);
  project.Close();
  return {};
}

// An open project of the target holds its files: it is closed (with the
// attached one, and the menus back to the idle state) on the render thread
// before its files are replaced.
bool CreateProjectCommand::CloseProjectsIn(const boost::filesystem::path& target) {
  boost::system::error_code error;
  if (!boost::filesystem::exists(target, error)) return true;
  // Shared with the job, which may still run after the wait below has given up and this function
  // has returned.
  auto closed = std::make_shared<std::atomic<bool>>(false);
  RemoteCommandJobs::PostMainThreadJob([self = shared_from_this(), this, target, closed] {
    if (HoldsProjectIn(*GetCore(), target)) {
      GetCore()->CloseProjects();
      DemoModeMenuState::ResetStack(GetCore()->GetMenuStateMachine());
    }
    // Set even when no project had to be closed, since the wait is for the check itself.
    closed->store(true);
  });
  // The render thread runs the job at its next frame: a short poll keeps
  // the command from waiting far past it.
  const auto deadline = std::chrono::steady_clock::now() + RemoteCommandTimeout();
  while (!closed->load()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string CreateProjectCommand::NamedAsGiven(std::string text, const Work& work) {
  // Pairs of held path and the name the peer knows, so that replies do not show paths that mean
  // nothing outside this process.
  std::vector<std::pair<std::string, std::string>> names;
  for (size_t i = 0; i < work.sources.size(); ++i)
    names.emplace_back(work.sources[i].Path().string(), work.sourceNames[i]);
  // Longest first: ".../fd/2" must not match inside ".../fd/24".
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  for (const auto& [held, given] : names) {
    // The search resumes behind the inserted name, so a given name that contains the held path is
    // not replaced again without end.
    for (size_t at = text.find(held); at != std::string::npos; at = text.find(held, at + given.size()))
      text.replace(at, held.size(), given);
  }
  return text;
}

std::string CreateProjectCommand::ApplyVoxelSize(ProjectIO::Project& project, const std::string& field) {
  const auto parts = RemoteArguments::SplitFields(field, ',');
  // Only the first three parts are used: "1,1,2,5" gives (1, 1, 2).
  if (parts.size() < 3) return "Voxel size was not applied; not enough comma-separated dimensions were found.";
  glm::vec3 size;
  try {
    // stof throws for text such as "abc" or an empty part, and for a number too large for a float.
    size = glm::vec3(std::stof(parts[0]), std::stof(parts[1]), std::stof(parts[2]));
  } catch (const std::exception&) {
    return "Voxel size was not applied; the dimensions must be numbers.";
  }
  // Needed after the parse because stof accepts "nan", "inf", zero and negative numbers without
  // throwing.
  if (!IsVoxelSize(size)) return "Voxel size was not applied; each dimension must be a finite number above 0.";
  project.SetVoxelSize(size);
  return "Voxel size set to (" + parts[0] + ", " + parts[1] + ", " + parts[2] + ").";
}
