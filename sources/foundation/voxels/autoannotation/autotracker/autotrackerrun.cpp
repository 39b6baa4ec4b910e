// A tracking run: each box's region of the chosen channel over every time
// point goes to the external script "autoTrackerRunner/trackBoxes.py" as one
// one-channel TIFF stack in the Temp location (full resolution, the time
// points one after the other); the script writes one centre per time point
// it found the object at, "frame,x,y,z" in the region's voxels, to a CSV
// file, which becomes the box's onion series.
#include <glm/common.hpp>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "foundation/oniontracking/manager/oniontrackingmanager.h"
#include "foundation/oniontracking/onionseriesstore.h"
#include "foundation/voxels/autoannotation/autotracker/autotracker.h"
#include "foundation/voxels/autoannotation/autotracker/trackedproject.h"
#include "foundation/voxels/autoannotation/scripts/scriptconsole.h"
#include "foundation/voxels/pyramid/projectblockaccess.h"
#include "foundation/voxels/raster/datatype.h"
#include "foundation/voxels/writers/tiffstackwriter.h"
#include "interactiveobject/objectscene.h"
#include "misc/filehelpers/stringutils.h"
#include "misc/finiteposition.h"
#include "misc/memorybudget.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"

namespace {

constexpr const char* kTrackingFolder = "autoTrackerRunner";
constexpr const char* kTrackingScript = "trackBoxes.py";
const glm::ivec3 kTrackedSeriesColor(0, 0, 255);
// The bytes a "frame,x,y,z" line of the tracking result may take.
constexpr uint64_t kLongestTrackLine = 256;

// The box's region of the volume in full-resolution voxels.
struct TrackingRegion {
  glm::ivec3 offset{0};
  glm::ivec3 size{0};
};

TrackingRegion RegionOfBox(const ProjectIO::Project& source, const glm::vec3& min, const glm::vec3& max) {
  const glm::vec3 voxelSize = source.GetVoxelSize();
  const glm::vec3 centre = source.GetProjectDimensions() * 0.5f;
  const glm::vec3 voxels(source.GetProjectDimensionsInUnitVoxels());
  // Clamped before the conversion to voxel indices, which a stored box far
  // outside would overflow; a stored box may have its corners swapped.
  const glm::vec3 low = glm::clamp(glm::floor((glm::min(min, max) + centre) / voxelSize), glm::vec3(0.0f), voxels);
  const glm::vec3 high = glm::clamp(glm::ceil((glm::max(min, max) + centre) / voxelSize), glm::vec3(0.0f), voxels);
  return {glm::ivec3(low), glm::ivec3(high - low)};
}

// The run holds the region's stack whole, and the script holds it again as
// 32-bit floats: a box over much of a large series would exhaust the
// memory, so it is refused while nothing is allocated yet.
bool RegionFitsInMemory(const ProjectIO::Project& source, const TrackingRegion& region) {
  const uint64_t voxels = static_cast<uint64_t>(region.size.x) * static_cast<uint64_t>(region.size.y) *
                          static_cast<uint64_t>(region.size.z) * static_cast<uint64_t>(source.GetFrameCount());
  const Raster::DataType sample =
      ProjectIO::DataTypeAndChannelToRasterType(source.GetDataType(), ProjectIO::SingleChannel);
  const uint64_t bytes = voxels * (Raster::GetBytesPerVoxel(sample) + sizeof(float));
  if (bytes <= MemoryBudget::Bytes()) return true;
  Log(1, "The box spans %llu voxels over %d time points, more than the %llu MiB a tracking run may take: draw a "
      "smaller box", static_cast<unsigned long long>(voxels / static_cast<uint64_t>(source.GetFrameCount())),
      source.GetFrameCount(), static_cast<unsigned long long>(MemoryBudget::Bytes() >> 20));
  return false;
}

// The region of the box (world corners) in `channel`; false, logged, when
// there is no such channel, the corners are not finite, the box holds no
// voxel or its stack would not fit in memory.
bool TrackableRegion(const ProjectIO::Project& source, const glm::vec3& min, const glm::vec3& max, int channel,
                     TrackingRegion& region) {
  if (channel < 0 || channel >= static_cast<int>(source.GetChannelCount())) {
    Log(1, "The project has no channel %d to track", channel + 1);
    return false;
  }
  if (!AreCoordinatesFinite(min) || !AreCoordinatesFinite(max)) {
    Log(1, "The box's corners are not finite");
    return false;
  }
  region = RegionOfBox(source, min, max);
  if (glm::any(glm::lessThanEqual(region.size, glm::ivec3(0)))) {
    Log(1, "The box holds no voxel of the volume");
    return false;
  }
  return RegionFitsInMemory(source, region);
}

// Every time point of the region's `channel`, one after the other, as one
// one-channel stack.
bool WriteRegionStack(const ProjectIO::Project& source, const TrackingRegion& region, int channel,
                      const std::string& path) {
  std::vector<uint8_t> voxels;
  Raster::DataType type{};
  for (int frame = 0; frame < source.GetFrameCount(); ++frame) {
    const Raster block = GetCustomBlock(source, frame, source.GetPyramidHeight(), glm::vec3(region.offset),
                                        glm::vec3(region.size), true)
                             .ExtractChannel(channel);
    if (!block.Valid()) {
      Log(1, "The tracking region of time point %d could not be read", frame);
      return false;
    }
    type = block.GetDataType();
    voxels.insert(voxels.end(), block.GetData(), block.GetData() + block.GetLength());
  }
  return WriteTIFFStack(voxels.data(), region.size.x, region.size.y, region.size.z * source.GetFrameCount(),
                        static_cast<int>(Raster::GetBytesPerVoxel(type)), 1, path, TIFFSampleFormatOf(type)) == 0;
}

// One "frame,x,y,z" line: four fields, each one whole number (the frame a
// 32-bit integer), so that "1,2,3,4x" or a frame past the int range is no
// line rather than a centre at a time point it does not name.
bool ReadTrackLine(const std::string& line, int& frame, glm::vec3& centre) {
  const std::vector<std::string> fields = CsvRowFields(line);
  int64_t wide = 0;
  if (fields.size() != 4 || !CsvInteger(fields[0], wide) || wide < std::numeric_limits<int32_t>::min() ||
      wide > std::numeric_limits<int32_t>::max())
    return false;
  frame = static_cast<int>(wide);
  for (int axis = 0; axis < 3; ++axis) {
    if (!CsvFloat(fields[static_cast<size_t>(axis) + 1], centre[axis])) return false;
  }
  return true;
}

// "frame,x,y,z" lines of time points 0 to frames - 1 with finite
// coordinates; a line outside that, or one that does not read so (a header,
// a fractional frame, other separators, anything after the numbers), is
// logged and left out; blank lines are passed over. False when none reads.
bool ReadTrackCentres(const std::string& path, int frames, std::map<int32_t, glm::vec3>& centres) {
  // A result longer than a line per time point (and a header) can be is
  // not this command line's answer: a script writing without end would
  // otherwise fill the memory and the log with lines left out.
  const uint64_t bytes = NQ::Storage::Current().Stat(path).size;
  const uint64_t longest = (static_cast<uint64_t>(frames) + 1) * kLongestTrackLine;
  if (bytes > longest) {
    Log(1, "The tracking result %s is %llu bytes, more than the lines of %d time points can be", path.c_str(),
        static_cast<unsigned long long>(bytes), frames);
    return false;
  }
  std::string text;
  if (!NQ::Storage::Current().ReadWholeFile(path, text)) return false;
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    int frame = 0;
    glm::vec3 centre;
    if (!ReadTrackLine(line, frame, centre)) {
      if (line.find_first_not_of(" \t\r") != std::string::npos)
        Log(1, "Tracking result line %d left out: \"%s\" is not frame,x,y,z", number, line.c_str());
      continue;
    }
    const bool finite = std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(centre.z);
    if (frame < 0 || frame >= frames || !finite) {
      Log(1, "Tracking result line %d left out: time point %d of %d, centre %f, %f, %f", number, frame, frames,
          centre.x, centre.y, centre.z);
      continue;
    }
    centres[frame] = centre;
  }
  return !centres.empty();
}

// Stores the track under `id`. The database swallows a failed write (a full
// disk, a database that is not open): only reading the series back tells
// that it is there.
bool StoreTrack(ProjectIO::DBAccessor& db, int32_t id, const StateRecords::OnionPointSeries& voxelTrack) {
  OnionSeriesStore store(db);
  store.StoreVoxelSeries(id, voxelTrack);
  return store.HasSeries(id);
}

std::string TrackingNumber(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

}  // namespace

void AutoTracker::RunTracking(int32_t channel) {
  for (const auto& [id, box] : m_boundingBoxes) m_scene->SetSceneEnabled(std::to_string(id), false);
  if (m_project != nullptr) m_project->StopPlaybackForTracking();
  OpenScriptConsole();
  PrintFuncConsole(
      "The Auto Tracker is now working to track the bounding boxes. The GUI window is hidden, but Velquor is still "
      "running!\n");
  PrintFuncConsole("When the prediction has finished, the GUI window will reopen. Please do not close this console window.\n");
  const float lambda = ConfigManager::GetFloatVariable("AutoTrackerLambdaTTA");
  const int count = static_cast<int>(m_boundingBoxes.size());
  int number = 0;
  for (const auto& [id, box] : m_boundingBoxes) {
    PrintFuncConsole("\nStarting tracking of box %d/%d", ++number, count);
    const ScriptRunner::Outcome outcome = TrackBox(id, box, lambda, channel);
    if (outcome != ScriptRunner::Outcome::kSucceeded) Log(1, "Tracking of box %d failed", id);
    OnionTrackingManager* series = m_project != nullptr ? m_project->GetTrackingSeries() : nullptr;
    if (series != nullptr) series->LoadFromDB();
    // Ctrl-C in the terminal is the only way a user can stop a script:
    // the boxes after it are not started.
    if (outcome == ScriptRunner::Outcome::kInterrupted) {
      Log(1, "The tracking run was interrupted: %d of %d boxes were not tracked", count - number, count);
      break;
    }
  }
  if (m_project != nullptr) EnableBoxScenesAt(m_project->GetTrackingFrame());
  CloseScriptConsole();
  m_finishedFlags = {true, true};
}

ScriptRunner::Outcome AutoTracker::TrackBox(int32_t id, const BoundingBox& box, float lambda, int32_t channel) {
  using Outcome = ScriptRunner::Outcome;
  OnionTrackingManager* series = m_project != nullptr ? m_project->GetTrackingSeries() : nullptr;
  const ProjectIO::Project source = m_project != nullptr ? m_project->GetTrackingSource() : ProjectIO::Project();
  if (series == nullptr || m_db == nullptr || !source.Valid()) return Outcome::kFailed;
  TrackingRegion region;
  if (!TrackableRegion(source, box.min, box.max, channel, region)) return Outcome::kFailed;
  const boost::filesystem::path folder = NQ::FileSystem::GetAbsolutePath("autoTracking", NQ::Location::Temp);
  if (!NQ::Storage::Current().CreateFolders(folder)) return Outcome::kFailed;
  const std::string stack = (folder / ("box" + std::to_string(id) + ".tiff")).string();
  const std::string csv = (folder / ("box" + std::to_string(id) + ".csv")).string();
  NQ::Storage::Current().Remove(csv);
  std::map<int32_t, glm::vec3> centres;
  Outcome outcome = WriteRegionStack(source, region, channel, stack)
                        ? m_runner.Run(kTrackingFolder, kTrackingScript,
                                       {stack, std::to_string(box.frame), TrackingNumber(lambda), csv,
                                        std::to_string(source.GetFrameCount())})
                        : Outcome::kFailed;
  if (outcome == Outcome::kSucceeded && !ReadTrackCentres(csv, source.GetFrameCount(), centres)) {
    outcome = Outcome::kFailed;
  }
  NQ::Storage::Current().Remove(stack);
  NQ::Storage::Current().Remove(csv);
  if (outcome != Outcome::kSucceeded) return outcome;
  // Series keep voxel units about the volume centre; a centre of the
  // region's voxel grid lies half a voxel inside its voxel.
  const glm::vec3 centre = source.GetProjectDimensions() * 0.5f / source.GetVoxelSize();
  StateRecords::OnionPointSeries track;
  track.m_color = kTrackedSeriesColor;
  for (const auto& [frame, position] : centres) {
    track.framePositions[frame] = glm::vec3(region.offset) + position + 0.5f - centre;
  }
  if (StoreTrack(*m_db, series->GetNextID(), track)) return Outcome::kSucceeded;
  Log(1, "The track of box %d could not be stored in the project's database", id);
  return Outcome::kFailed;
}
