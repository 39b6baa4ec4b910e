/*
 * Opens a project and writes its text account section by section into one stream. DescribeProject
 * runs the damage check and builds the mask summary once each, then passes the results to the
 * sections that need them. The Describe functions append whole lines, some of them only when there
 * is something to report, while the small helpers return pieces of text. Only a failure to open is
 * turned into the returned text; an exception from a later section reaches the caller.
 */
#include "projectfileio/projectsummary.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "foundation/voxels/readers/shared/displaywindow.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "projectfileio/dbiterator.h"
#include "projectfileio/masksummary.h"
#include "projectfileio/meshrecordstore.h"
#include "projectfileio/projectcreation.h"
#include "projectfileio/projectfileformat.h"
#include "projectfileio/projectfilereader.h"
#include "projectfileio/projectvoxelsize.h"
#include "projectfileio/pyramidnumbering.h"
#include "projectfileio/standardproject.h"

namespace ProjectIO {

namespace {

std::string Vector(const glm::ivec3& v) {
  return std::to_string(v.x) + " x " + std::to_string(v.y) + " x " + std::to_string(v.z);
}

// Stored blocks of each level over all frames; the total comes last.
std::vector<uint64_t> StoredBlocksPerLevel(Project& project) {
  const int k = project.GetTreeK();
  const int height = project.GetPyramidHeight();
  // Levels run from 0 to height inclusive and one more slot holds the total, hence height + 2.
  std::vector<uint64_t> counts(height + 2, 0);
  for (int frame = 0; frame < project.GetFrameCount(); ++frame) {
    for (int level = 0; level <= height; ++level) {
      const uint64_t first = PyramidNumbering::LevelStart(k, level);
      const uint64_t end = PyramidNumbering::LevelStart(k, level + 1);
      // The ids of a level are the half-open range between two level starts: with K = 8, level 1
      // is nodes 1 to 8. Each id is asked for in every frame, so the cost grows with the possible
      // blocks, not with the stored ones.
      for (uint64_t node = first; node < end; ++node) {
        if (project.DoesBlockExist(frame, static_cast<int64_t>(node))) ++counts[level];
      }
    }
  }
  for (int level = 0; level <= height; ++level) counts.back() += counts[level];
  return counts;
}

void DescribeBlocks(Project& project, std::ostringstream& text) {
  const std::vector<uint64_t> counts = StoredBlocksPerLevel(project);
  const int k = project.GetTreeK();
  const uint64_t frames = static_cast<uint64_t>(project.GetFrameCount());
  // The bound stops one short of the end because the last count is the total, not a level.
  for (int level = 0; level + 1 < static_cast<int>(counts.size()); ++level) {
    // Slots are the blocks the level could hold: with K = 8 and 2 frames, level 1 has 2 x (9 - 1)
    // = 16.
    const uint64_t slots = frames * (PyramidNumbering::LevelStart(k, level + 1) -
                                     PyramidNumbering::LevelStart(k, level));
    text << "  level " << level << ": " << counts[level] << " of " << slots << " blocks stored\n";
  }
  // Every block decodes to the same length, so the decoded total is a plain product of this and
  // the block count.
  const uint64_t blockBytes = Raster::GetLengthFor(
      DataTypeAndChannelToRasterType(project.GetDataType(), project.GetChannelCount()),
      project.GetBlockSize());
  const uint64_t fileSize = NQ::Storage::Current().Stat(project.GetPathToVqgFile()).size;
  // The index is sized by its capacity, a power of two, not by the blocks in use: one frame with K
  // = 8 and height 1 has 9 nodes, so 16 slots of 8 bytes, 128 bytes besides header and trailer.
  const uint64_t indexBytes = Format::kIndexHeaderSize + Format::kIndexTrailerSize +
                              8 * PyramidNumbering::IndexCapacity(k, static_cast<int>(frames),
                                                                  project.GetPyramidHeight());
  const uint64_t stored = counts.back() * blockBytes;
  // The sizes are unsigned, so a file shorter than its header and index would wrap to a huge
  // number; it counts as 0 instead, and the ratio then stays "-" rather than dividing by zero.
  const uint64_t onDisk = fileSize > Format::kHeaderSize + indexBytes
                              ? fileSize - Format::kHeaderSize - indexBytes
                              : 0;
  char ratio[32] = "-";
  if (onDisk > 0) std::snprintf(ratio, sizeof ratio, "%.2f", static_cast<double>(stored) / onDisk);
  text << "Blocks: " << counts.back() << " stored, " << stored << " bytes decoded, " << onDisk
       << " bytes in the file (compression ratio " << ratio << ")\n";
  text << "File size: " << fileSize << " bytes\n";
}

// Blocks the file no longer holds intact: lost ones (a rebuilt index found
// them missing) and stored records that fail their checks.
std::vector<ProjectFileReader::DamagedBlock> FindDamagedBlocks(Project& project) {
  // Only a StandardProject has a reader to ask. For another implementation the cast gives null and
  // the list is empty, which the later sections read as no damage.
  const auto* standard = dynamic_cast<const StandardProject*>(project.GetImpl().get());
  return standard ? standard->GetReader().FindDamagedBlocks() : std::vector<ProjectFileReader::DamagedBlock>();
}

size_t CountLost(const std::vector<ProjectFileReader::DamagedBlock>& damaged) {
  return static_cast<size_t>(
      std::count_if(damaged.begin(), damaged.end(), [](const auto& block) { return block.lost; }));
}

void DescribeDamage(Project& project, const std::vector<ProjectFileReader::DamagedBlock>& damaged,
                    std::ostringstream& text) {
  const auto* standard = dynamic_cast<const StandardProject*>(project.GetImpl().get());
  if (!standard) return;
  const ProjectFileReader& reader = standard->GetReader();
  const size_t lost = CountLost(damaged);
  // Each damaged block is either lost or failing its checks, so the second number is simply the
  // rest of the list.
  text << "Damaged blocks: " << damaged.size() << " (" << lost << " lost, " << damaged.size() - lost
       << " failing their checks)\n";
  if (reader.WasRecovered()) {
    text << "Index: rebuilt from the block records"
         << (reader.KnowsStoredBlocks() ? "" : "; the finished file's block list is lost") << "\n";
  }
}

// "frame 0 level 1 blocks 5, 6; frame 1 level 0 block 0" for the blocks
// that are lost (or that fail their checks), at most kListedBlocks named.
std::string ListBlocks(int k, const std::vector<ProjectFileReader::DamagedBlock>& damaged, bool lost) {
  // Neighbours in the list that share frame and level are gathered into one group, so a list that
  // jumps between levels repeats the "frame ... level ..." heading. Blocks past the limit are
  // counted but not named: 20 lost blocks give 16 ids and " and 4 more".
  constexpr size_t kListedBlocks = 16;
  std::string list;
  std::vector<int64_t> group;
  size_t listed = 0, left = 0;
  int groupFrame = -1, groupLevel = -1;
  // Writes the pending group and empties it. An empty group writes nothing, which lets the first
  // block trigger a call while groupFrame and groupLevel are still -1.
  const auto endGroup = [&] {
    if (group.empty()) return;
    list += (list.empty() ? "" : "; ") + std::string("frame ") + std::to_string(groupFrame) + " level " +
            std::to_string(groupLevel) + (group.size() == 1 ? " block " : " blocks ");
    for (size_t i = 0; i < group.size(); ++i) list += (i ? ", " : "") + std::to_string(group[i]);
    group.clear();
  };
  for (const ProjectFileReader::DamagedBlock& block : damaged) {
    if (block.lost != lost) continue;
    // Tested after the filter on `lost`, so blocks of the other kind neither use up the limit nor
    // count as left over.
    if (listed == kListedBlocks) {
      ++left;
      continue;
    }
    const int level = PyramidNumbering::LevelOf(k, block.node);
    // The old group must be written before the two variables change, because endGroup prints them.
    if (block.frame != groupFrame || level != groupLevel) endGroup();
    groupFrame = block.frame;
    groupLevel = level;
    group.push_back(block.node);
    ++listed;
  }
  // The last group has no following block to close it, so it is written here, ahead of the " more"
  // suffix.
  endGroup();
  if (left > 0) list += " and " + std::to_string(left) + " more";
  return list;
}

// "the geometry of mesh a.obj (not in FOLDER)" for the meshes whose file is
// gone; "" when none is. A signed project's meshes are in its archive.
std::string ListMeshesWithoutGeometry(Project& project) {
  if (project.IsSigned()) return "";
  const boost::filesystem::path folder = MeshRecordStore::FolderBeside(project.GetPathToVqgFile());
  const MeshRecordStore store(project.GetDBAccessor(), folder);
  const std::vector<std::string> names = store.FindMeshesWithoutGeometry();
  if (names.empty()) return "";
  std::string text = names.size() == 1 ? "the geometry of mesh " : "the geometry of meshes ";
  for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
  return text + " (not in " + store.GetExperimentFolder().string() + ")";
}

// The summary's last line when the project does not hold all it stored:
// "Missing: " and what, block by block; nothing for a whole project.
void DescribeMissing(Project& project, const std::vector<ProjectFileReader::DamagedBlock>& damaged,
                     const MaskSummary& mask, std::ostringstream& text) {
  std::vector<std::string> parts;
  const size_t lost = CountLost(damaged);
  // Adds one entry for a kind of damage, or none when its count is 0. The count covers the whole
  // list even where ListBlocks names only the first sixteen.
  const auto part = [&](size_t count, bool ofLost) {
    if (count == 0) return;
    parts.push_back(std::to_string(count) + (count == 1 ? " block " : " blocks ") +
                    (ofLost ? "lost" : (count == 1 ? "failing its checks" : "failing their checks")) + " (" +
                    ListBlocks(project.GetTreeK(), damaged, ofLost) + ")");
  };
  part(lost, true);
  part(damaged.size() - lost, false);
  if (project.GetDBAccessor().IsMetadataLost()) {
    parts.push_back("the metadata (neither the database nor a pack could be read)");
  }
  const std::string meshes = ListMeshesWithoutGeometry(project);
  if (!meshes.empty()) parts.push_back(meshes);
  if (!mask.Missing().empty()) parts.push_back(mask.Missing());
  // With no parts the line is left out altogether, so the word "Missing: " appears only with
  // something after it.
  if (parts.empty()) return;
  text << "Missing: ";
  for (size_t i = 0; i < parts.size(); ++i) text << (i ? "; " : "") << parts[i];
  text << "\n";
}

const char* OpticalModelName(OpticalModel model) {
  switch (model) {
    case OpticalModel::kAbsorption: return "absorption";
    case OpticalModel::kMaximumProjection: return "maximum intensity projection";
    default: return "none";
  }
}

// The window as fractions of the full range, a pair per channel or one
// for all; the stored text itself when it does not read as a window.
std::string WindowText(const std::string& stored) {
  if (stored.empty()) return "none";
  std::vector<glm::vec2> windows;
  // Text that does not parse is quoted back, so the reader can see what the project actually
  // holds.
  if (!DisplayWindow::ParseFractions(stored, windows)) return "unreadable (\"" + stored + "\")";
  std::string text;
  char pair[48];
  for (const glm::vec2& window : windows) {
    std::snprintf(pair, sizeof pair, "%.4f-%.4f", window.x, window.y);
    text += (text.empty() ? "" : ", ") + std::string(pair);
  }
  return text;
}

void DescribeDisplayDefaults(const Project& project, std::ostringstream& text) {
  const std::string contrast = project.GetContrastDefaults();
  text << "Source display: window " << WindowText(project.GetWindowDefaults()) << "; contrast "
       << (contrast.empty() ? std::string("none") : contrast) << "; optical model "
       << OpticalModelName(project.GetOpticalModel()) << "\n";
}

// Float samples stored mapped from the source's units: channel by channel,
// the source values that 0 and 1 stand for.
void DescribeFloatMapping(const Project& project, std::ostringstream& text) {
  const FloatSampleMapping mapping = project.GetFloatSampleMapping();
  // An identity mapping means the stored values are the source values, so no line is written.
  if (mapping.IsIdentity()) return;
  text << "Float samples: stored on 0 to 1, standing for source values";
  // Stops at four channels even if the project has more. Channels are numbered from 1 in the text
  // and from 0 in the code.
  for (int c = 0; c < static_cast<int>(project.GetChannelCount()) && c < 4; ++c) {
    text << (c ? "; " : " ") << "channel " << c + 1 << " " << mapping.GetLeast()[c] << " to "
         << mapping.GetGreatest()[c];
  }
  text << "\n";
}

// Integer samples stored other than the source's values (signed ones
// shifted, a CT before its rescaling): what a stored 0 and a step of 1 are.
void DescribeStoredMapping(const Project& project, std::ostringstream& text) {
  // The float mapping goes first: a project that has one is described by DescribeFloatMapping
  // alone, so at most one of the two mapping lines appears.
  if (!project.GetFloatSampleMapping().IsIdentity()) return;
  const SampleMapping mapping = project.GetSampleMapping();
  if (mapping.IsIdentity()) return;
  // Enough digits for a 32-bit offset and a DICOM slope to read back.
  const std::streamsize precision = text.precision(15);
  // For example, with offset -1024 and scale 1 a stored 1000 stands for the source value -24.
  text << "Stored samples: source value = offset + stored x scale;";
  for (int c = 0; c < static_cast<int>(project.GetChannelCount()) && c < 4; ++c) {
    text << (c ? "; " : " ") << "channel " << c + 1 << " offset " << mapping.Offset(c) << ", scale "
         << mapping.Scale(c);
  }
  text << "\n";
  // Later sections write to the same stream, so the raised precision must not outlive this line.
  text.precision(precision);
}

void DescribeMetadata(Project& project, std::ostringstream& text) {
  if (project.GetDBAccessor().IsMetadataLost()) {
    text << "Metadata: lost (neither the database nor a pack could be read)\n";
  }
  text << "Metadata keys:\n";
  for (DBIterator it(project.GetDBAccessor(), ""); it.IsValid(); it.Next()) {
    text << "  " << it.GetKey() << "\n";
  }
}

}  // namespace

std::string DescribeProject(const boost::filesystem::path& path,
                            const std::vector<std::string>& trustedKeys) {
  Project project;
  // OpenProject reports failure by throwing, and its message becomes the whole summary. The try
  // block covers nothing else, so `project` is open from here on.
  try {
    project = OpenProject(path, trustedKeys);
  } catch (const std::exception& error) {
    return std::string(error.what()) + "\n";
  }
  std::ostringstream text;
  text << "Project " << project.GetProjectName() << " (" << path.string() << ")\n";
  text << "Tree: K = " << project.GetTreeK() << ", pyramid height " << project.GetPyramidHeight()
       << ", block size " << Vector(project.GetBlockSize()) << "\n";
  text << "Volume: " << Vector(project.GetUnpaddedImageDimensions()) << " voxels (padded "
       << Vector(project.GetProjectDimensionsInUnitVoxels()) << "), " << project.GetFrameCount()
       << " frame(s), " << project.GetChannelCount() << " channel(s), "
       << GetDataTypeAsString(project.GetDataType()) << "\n";
  std::string storedSizeRefusal;
  // This overload hands the reason back instead of logging it, so the refusal can be shown in
  // brackets beside the size of 1 that replaces the stored one.
  const glm::vec3 voxel = ReadProjectVoxelSize(project.GetDBAccessor(), storedSizeRefusal);
  const std::string unit = project.GetVoxelUnit();
  text << "Voxel size: " << voxel.x << " x " << voxel.y << " x " << voxel.z << (unit.empty() ? "" : " " + unit)
       << (storedSizeRefusal.empty() ? "" : " (" + storedSizeRefusal + ": 1 is used)") << "\n";
  text << "Created: " << project.GetProjectCreationTime() << "\n";
  text << "Block hash: " << project.GetBlockHash() << "\n";
  DescribeDisplayDefaults(project, text);
  DescribeFloatMapping(project, text);
  DescribeStoredMapping(project, text);
  // The check reads every stored record, so it runs once and both damage sections share its list.
  const std::vector<ProjectFileReader::DamagedBlock> damaged = FindDamagedBlocks(project);
  DescribeBlocks(project, text);
  DescribeDamage(project, damaged, text);
  const MaskSummary mask(project);
  text << mask.Line() << "\n";
  DescribeMetadata(project, text);
  // Must stay the last section, since readers are promised the "Missing: " line at the end.
  DescribeMissing(project, damaged, mask, text);
  return text.str();
}

}  // namespace ProjectIO
