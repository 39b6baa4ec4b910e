/*
 * Answers queries about a project and carries out edits by passing them on: block, cache and
 * layout calls go to a shared implementation object, while names, units, labels and defaults go
 * through a DBAccessor to the metadata database. The implementation may be absent, before one is
 * given or after Close; getters then fall back to empty or default values. Experiment keys have
 * the form "<experiment>::<key>", built by hand here or by the accessor for the current
 * experiment, so both ways must agree. Annotation files and mask octrees are handled by helper
 * objects made for a single call.
 */
#include "projectfileio/project.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include <boost/filesystem/path.hpp>

#include "foundation/multivariatedata/dataset.h"
#include "foundation/multivariatedata/mvdloader.h"
#include "misc/finiteposition.h"
#include "misc/littleendian.h"
#include "projectfileio/annotationfiles.h"
#include "projectfileio/coordinateframe.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/iprojectimpl.h"
#include "projectfileio/maskcolormap.h"
#include "projectfileio/maskoctreereader.h"
#include "projectfileio/projectcreation.h"
#include "projectfileio/projectestimates.h"
#include "projectfileio/projectvoxelsize.h"
#include "projectfileio/pyramidnumbering.h"

namespace ProjectIO {

Project::Project() = default;
// A null `impl` is accepted and leaves the object in the same state as the default constructor.
Project::Project(std::shared_ptr<IProjectImpl> impl) : m_impl(std::move(impl)) {}
Project::~Project() = default;

bool Project::Valid() const { return m_impl && m_impl->IsValid(); }
bool Project::IsConverting() const { return m_impl && m_impl->IsConverting(); }

// Closes the implementation for everyone sharing it, then drops this object's reference. A second
// call does nothing, since the pointer is null by then.
void Project::Close() {
  if (m_impl) m_impl->Close();
  m_impl.reset();
}

namespace {
// Without an implementation the layout is a default-constructed one. The result is a copy, so a
// method that combines several fields should call this once and work on that copy, as
// GetProjectDimensionsInUnitVoxels does.
ProjectLayout LayoutOf(const std::shared_ptr<IProjectImpl>& impl) {
  return impl ? impl->GetLayout() : ProjectLayout{};
}
}  // namespace

glm::ivec3 Project::GetBlockSize() const { return LayoutOf(m_impl).blockSize; }
int Project::GetTreeK() const { return LayoutOf(m_impl).treeK; }
int Project::GetPyramidHeight() const { return LayoutOf(m_impl).pyramidHeight; }
int Project::GetFrameCount() const { return LayoutOf(m_impl).frames; }
Channels Project::GetChannelCount() const { return LayoutOf(m_impl).channels; }
DataType Project::GetDataType() const { return LayoutOf(m_impl).dataType; }
glm::ivec3 Project::GetUnpaddedImageDimensions() const { return LayoutOf(m_impl).unpaddedSize; }
bool Project::IsSigned() const { return LayoutOf(m_impl).isSigned; }

// The finest level's extent: one block at the top, doubled per pyramid level. With blocks of 64 x
// 64 x 64 and height 3 the scale is 1 << 3 = 8, giving 512 x 512 x 512 for a treeK of 8. For
// another treeK z is not subdivided, giving 512 x 512 x 64. The result includes padding up to
// whole blocks, unlike GetUnpaddedImageDimensions.
glm::ivec3 Project::GetProjectDimensionsInUnitVoxels() const {
  const ProjectLayout layout = LayoutOf(m_impl);
  const int scale = 1 << layout.pyramidHeight;
  glm::ivec3 size = layout.blockSize;
  size.x *= scale;
  size.y *= scale;
  if (layout.treeK == 8) size.z *= scale;
  return size;
}

glm::vec3 Project::GetProjectDimensions() const {
  return glm::vec3(GetProjectDimensionsInUnitVoxels()) * GetVoxelSize();
}

boost::filesystem::path Project::GetPathToVqgFile() const {
  return m_impl ? m_impl->GetPathToVqgFile() : boost::filesystem::path();
}

// The mask file of the current experiment, beside the data file. For "/d/brain.vqg" the experiment
// "default" gives "/d/brain.vqk" and "trial" gives "/d/brain_trial.vqk", so the answer changes
// when the current experiment does. The path is built without checking that the file exists.
boost::filesystem::path Project::GetPathToVqkFile() const {
  const boost::filesystem::path data = GetPathToVqgFile();
  if (data.empty()) return {};
  const std::string experiment = GetCurrentExperiment();
  const std::string stem = data.stem().string();
  const std::string name = experiment == "default" ? stem + ".vqk" : stem + "_" + experiment + ".vqk";
  return data.parent_path() / name;
}

// "/d/brain.vqg" gives "/d/brain_meshes"; the folder is not created here.
boost::filesystem::path Project::GetPathToMeshes() const {
  const boost::filesystem::path data = GetPathToVqgFile();
  if (data.empty()) return {};
  return data.parent_path() / (data.stem().string() + "_meshes");
}

// The data file's name without its last extension: "a.b.vqg" gives "a.b".
std::string Project::GetProjectName() const { return GetPathToVqgFile().stem().string(); }

DBAccessor Project::GetDBAccessor() const { return m_impl ? m_impl->GetDBAccessor() : DBAccessor(); }

void Project::UpdateMaskColorMap(const std::string& experiment, const std::vector<uint16_t>& ids,
                                 const std::vector<uint8_t>& rgba, uint8_t mapNumber) {
  DBAccessor database = GetDBAccessor();
  // The qualification is needed: inside the class the plain name finds this member, which hides
  // the free function of the same name.
  ProjectIO::UpdateMaskColorMap(database, experiment, ids, rgba, mapNumber);
}

// Gives one name per id, in the order of `ids`, duplicates included. An id without a stored name
// is named by its decimal digits, so id 7 becomes "7" and the result can be matched to `ids` by
// position.
std::vector<std::string> Project::GetMaskNamesByIDs(const std::string& experiment,
                                                    const std::vector<uint16_t>& ids) const {
  const DBAccessor database = GetDBAccessor();
  std::vector<std::string> names;
  names.reserve(ids.size());
  for (uint16_t id : ids) {
    const std::string digits = std::to_string(id);
    names.push_back(database.GetString(experiment + "::maskName::" + digits, digits));
  }
  return names;
}

void Project::RenameMask(const std::string& experiment, const std::string& name, uint16_t id) {
  DBAccessor database = GetDBAccessor();
  database.PutValue(experiment + "::maskName::" + std::to_string(id), name);
}

// Deletes the records rather than storing the digits, so that GetMaskNamesByIDs falls back to the
// number again.
void Project::ResetMaskNames(const std::string& experiment, const std::vector<uint16_t>& ids) {
  DBAccessor database = GetDBAccessor();
  for (uint16_t id : ids) database.Delete(experiment + "::maskName::" + std::to_string(id));
}

// Takes no experiment: the accessor supplies the current one's prefix, whereas RenameMask and
// ResetMaskNames build the full key from the experiment they are given.
void Project::RemoveMaskNameAndTagsByID(uint16_t id) {
  DBAccessor database = GetDBAccessor();
  database.DeleteExperimentKey("maskName::" + std::to_string(id));
  database.DeleteExperimentKey("maskTags::" + std::to_string(id));
}

glm::vec3 Project::GetVoxelSize() const {
  std::string why;
  // The text that comes back in `why` is dropped here; callers get just the size.
  return ReadProjectVoxelSize(GetDBAccessor(), why);
}

void Project::SetVoxelSize(const glm::vec3& size) {
  // Refusing here keeps the stored size as it was. A zero, negative or non-finite axis would
  // otherwise spread into GetProjectDimensions and the coordinate frame of the annotation files.
  if (!IsVoxelSize(size)) {
    LOG_ERROR("%s: the voxel size (%g, %g, %g) is refused: each axis must be finite and above 0",
              GetPathToVqgFile().string().c_str(), size.x, size.y, size.z);
    return;
  }
  GetDBAccessor().PutVec3("voxelSize", size);
}

std::string Project::GetVoxelUnit() const { return GetDBAccessor().GetString("voxelUnit"); }
std::string Project::GetProjectCreationTime() const {
  return GetDBAccessor().GetString("creationTimestamp");
}
std::string Project::GetCitation() const { return GetDBAccessor().GetString("citation"); }
std::string Project::GetWindowDefaults() const { return GetDBAccessor().GetString("defaultWindow"); }
void Project::ApplyWindowDefaults(const std::string& window) {
  GetDBAccessor().PutRecord(std::string("defaultWindow"), window);
}
std::string Project::GetContrastDefaults() const { return GetDBAccessor().GetString("defaultContrast"); }
void Project::ApplyContrastDefaults(const std::string& contrast) {
  GetDBAccessor().PutRecord(std::string("defaultContrast"), contrast);
}
// The stored number is matched against the known models instead of being cast, so an unknown
// number yields kDefault rather than an enumerator that does not exist. The Apply methods store
// the enumerators' own numbers, which makes those numbers part of the stored format: renumbering
// the enum would change what existing projects mean.
OpticalModel Project::GetOpticalModel() const {
  uint64_t stored = 0;
  if (!GetDBAccessor().GetUInt64("defaultOpticalModel", stored)) return OpticalModel::kDefault;
  switch (stored) {
    case static_cast<uint64_t>(OpticalModel::kAbsorption): return OpticalModel::kAbsorption;
    case static_cast<uint64_t>(OpticalModel::kMaximumProjection): return OpticalModel::kMaximumProjection;
    default: return OpticalModel::kDefault;
  }
}
void Project::ApplyAbsorptionModel() {
  GetDBAccessor().PutUInt64("defaultOpticalModel", static_cast<uint64_t>(OpticalModel::kAbsorption));
}
void Project::ApplyMIPModel() {
  GetDBAccessor().PutUInt64("defaultOpticalModel", static_cast<uint64_t>(OpticalModel::kMaximumProjection));
}
std::string Project::GetBlockHash() const { return GetDBAccessor().GetString("blockHash"); }
std::string Project::GetProjectHash() const { return GetDBAccessor().GetString("projectHash"); }

// Falls back to the identity, so that applying the result without a stored transform changes
// nothing.
glm::mat4 Project::GetSWCTransform() const {
  return GetDBAccessor().GetValue("swcTransform", glm::mat4(1.0f));
}

namespace {
// The value's leading `count` numbers, stored plain (little-endian, no
// count); false when the key is missing or its value shorter.
template <LittleEndian::Number T>
bool ReadPlainNumbers(const DBAccessor& db, const char* key, T* numbers, size_t count) {
  std::string bytes;
  // The size is checked before anything is loaded, so on false `numbers` is left untouched. A
  // longer value is accepted and its further bytes are ignored: asking for 4 floats needs at least
  // 16 bytes and reads the first 16.
  if (!db.Get(key, bytes) || bytes.size() < count * sizeof(T)) return false;
  for (size_t i = 0; i < count; ++i) {
    numbers[i] = LittleEndian::Load<T>(bytes.data() + i * sizeof(T));
  }
  return true;
}
}  // namespace

glm::vec4 Project::GetDCMBiasAndScale() const {
  glm::vec4 biasScale;
  // The four components lie next to each other in the vector, so they can be filled as an array.
  // They are uninitialised until then, hence the separate fallback when the read fails.
  if (!ReadPlainNumbers(GetDBAccessor(), "dcmBiasScale", &biasScale[0], 4)) {
    return glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);
  }
  return biasScale;
}

FloatSampleMapping Project::GetFloatSampleMapping() const { return FloatSampleMapping::Read(GetDBAccessor()); }

SampleMapping Project::GetSampleMapping() const { return SampleMapping::Read(GetDBAccessor()); }

// Falls back to the zero matrix, not the identity as GetSWCTransform does, which lets a caller
// tell a missing affine from a stored identity.
glm::mat4 Project::GetNIfTIAffine() const {
  return GetDBAccessor().GetValue("niftiAffine", glm::mat4(0.0f));
}

// A missing value, one shorter than 2 bytes and a stored 0 all give 0.
uint16_t Project::GetMedianFilterSize() const {
  uint16_t size = 0;
  return ReadPlainNumbers(GetDBAccessor(), "medianFilterSize", &size, 1) ? size : 0;
}

float Project::GetSampleWeight() const { return GetDBAccessor().GetValue("sampleWeight", 0.0f); }
bool Project::GetUseDensityRatio() const { return GetDBAccessor().GetValue("useDensityRatio", false); }
float Project::GetGrayLevelDensityRatio() const {
  return GetDBAccessor().GetValue("grayLevelDensityRatio", 0.0f);
}
void Project::SetGrayLevelDensityRatio(float ratio) {
  GetDBAccessor().PutValue("grayLevelDensityRatio", ratio);
}

// Adds up the estimates stored under "estimatedGrayLevelCh1" to "estimatedGrayLevelCh4". A channel
// without a record adds nothing, so 0 may also mean that no estimate was stored. The frame is
// ignored: every frame gets the same total.
uint64_t Project::GetTotalGrayLevelEstimate(int /*frame*/) const {
  const DBAccessor db = GetDBAccessor();
  uint64_t total = 0;
  for (int channel = 1; channel <= 4; ++channel) {
    uint64_t value = 0;
    if (db.GetUInt64("estimatedGrayLevelCh" + std::to_string(channel), value)) total += value;
  }
  return total;
}

// True when the stored numbers are the source's own: an unsigned integer type whose mapping back
// to the source is the identity. The type is tested first, so the mapping is not read from the
// database for other types.
bool Project::StoresSourceSamples() const {
  const DataType type = GetDataType();
  return (type == UINT8 || type == UINT16 || type == UINT32) && GetSampleMapping().IsIdentity();
}

double Project::GetSourceGrayLevelEstimate(int frame) const {
  // When samples were stored unchanged, the estimate over stored samples is also the one over
  // source samples. Otherwise the total kept for the source is read. The conversion to double is
  // exact up to 2^53.
  if (StoresSourceSamples()) return static_cast<double>(GetTotalGrayLevelEstimate(frame));
  return StoredSourceGreyTotal(GetDBAccessor());
}

// The fallback must stay "default", the name GetPathToVqkFile compares against to leave out the
// experiment suffix.
std::string Project::GetCurrentExperiment() const {
  return m_impl ? GetDBAccessor().GetCurrentExperiment() : std::string("default");
}

namespace {
// `format` must hold exactly one %d, which takes the region's number: "roiMin::%d" with 3 looks up
// "roiMin::3". A region without a stored corner gives the origin, the same as one stored at (0, 0,
// 0).
glm::vec3 RoiCorner(const DBAccessor& db, const char* format, int roi) {
  char name[64];
  std::snprintf(name, sizeof name, format, roi);
  return db.GetExperimentVec3OrDefault(name, glm::vec3(0.0f));
}
}  // namespace

// The name is ignored; the number alone picks the region, among the keys of the experiment.
glm::vec3 Project::GetMinROIPoint(const std::string& /*name*/, int roi) const {
  return RoiCorner(GetDBAccessor(), "roiMin::%d", roi);
}

glm::vec3 Project::GetMaxROIPoint(const std::string& /*name*/, int roi) const {
  return RoiCorner(GetDBAccessor(), "roiMax::%d", roi);
}

namespace {
// The label keys are experiment keys: changeable only in the current one.
bool IsCurrentExperiment(const DBAccessor& db, const std::string& experiment) {
  // A database that is not open is refused too, with the same message.
  if (db.IsOpen() && db.GetCurrentExperiment() == experiment) return true;
  Log(1, "Labels of experiment \"%s\" can be changed only while it is the current one.",
      experiment.c_str());
  return false;
}

}  // namespace

// Finds a label in either of two forms: with the text in the key, "<experiment>::labels:: <text>"
// (note the space), or with the text as the value under a key made from a time, as CreateLabel
// writes it. The first form is tried first because it needs a single lookup. One call removes one
// record, and false is returned when none matches.
bool Project::DeleteLabel(const std::string& experiment, const std::string& text) {
  DBAccessor db = GetDBAccessor();
  if (!IsCurrentExperiment(db, experiment)) return false;
  const std::string prefix = experiment + "::labels::";
  std::string ignored;
  if (db.Get(prefix + " " + text, ignored)) return db.DeleteExperimentKey("labels:: " + text);
  std::vector<std::pair<std::string, std::string>> labels;
  db.GetRecordsWithPrefix(prefix, labels);
  for (const auto& [key, value] : labels) {
    // DeleteExperimentKey adds the experiment prefix itself, so it is cut off here: for "default"
    // that is 7 + 2 = 9 characters, turning "default::labels::x" into "labels::x".
    if (value == text) return db.DeleteExperimentKey(key.substr(experiment.size() + 2));
  }
  return false;
}

bool Project::CreateLabel(const std::string& experiment, const std::string& text) {
  DBAccessor db = GetDBAccessor();
  if (!IsCurrentExperiment(db, experiment)) return false;
  // The result is ignored because having no earlier label of this text is the normal case. When
  // there is one, creating it again moves the label to the current time.
  DeleteLabel(experiment, text);
  // A second label within the same second must not replace the first: it
  // takes the next free "#nnnn" after the time, which sorts after it.
  const std::string base = experiment + "::labels::" + CurrentTimestamp();
  std::string key = base;
  std::string taken;
  // Tries the plain time first, then "#0001", "#0002" and so on until a key is free. The zero
  // padding keeps the text order equal to the numeric order up to 9999, and 16 bytes hold any int
  // printed this way.
  for (int next = 1; db.Get(key, taken); ++next) {
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), "#%04d", next);
    key = base + suffix;
  }
  db.PutRecord(key, text);
  std::string stored;
  // Success is judged by reading the key back, not by the write itself.
  return db.Get(key, stored);
}

namespace {

// The user's frame about the source image; a project that does not record
// the image's size is taken whole. None (logged) for an origin or units that
// is no choice of CoordinateFrame's.
std::optional<AnnotationFiles> AnnotationFilesOf(const Project& project, int origin, int units) {
  glm::ivec3 dimensions = project.GetUnpaddedImageDimensions();
  if (dimensions == glm::ivec3(0)) dimensions = project.GetProjectDimensionsInUnitVoxels();
  CoordinateFrame frame(project.GetVoxelSize(), glm::vec3(dimensions));
  const bool origined = frame.SetOrigin(origin);
  // SetUnits is called whether or not the origin was accepted, so both choices are checked in one
  // go. Testing `origined` first would skip the units.
  if (!frame.SetUnits(units) || !origined) return std::nullopt;
  return AnnotationFiles(project.GetDBAccessor(), frame);
}

}  // namespace

bool Project::ExportMeasurementCSV(const std::string& path, int origin, int units) const {
  std::optional<AnnotationFiles> files = AnnotationFilesOf(*this, origin, units);
  // A result of 0 counts as success; a negative one is a failure, as is a refused origin or units.
  return files && files->Export(AnnotationFiles::Kind::Measurement, AnnotationFiles::Format::Csv, path) >= 0;
}

bool Project::ExportMeasurementJSON(const std::string& path, int origin, int units) const {
  std::optional<AnnotationFiles> files = AnnotationFilesOf(*this, origin, units);
  return files && files->Export(AnnotationFiles::Kind::Measurement, AnnotationFiles::Format::Json, path) >= 0;
}

bool Project::ImportMeasurementCSV(const std::string& path, int origin, int units) {
  std::optional<AnnotationFiles> files = AnnotationFilesOf(*this, origin, units);
  return files && files->Import(AnnotationFiles::Kind::Measurement, AnnotationFiles::Format::Csv, path) >= 0;
}

bool Project::ImportMeasurementJSON(const std::string& path, int origin, int units) {
  std::optional<AnnotationFiles> files = AnnotationFilesOf(*this, origin, units);
  return files && files->Import(AnnotationFiles::Kind::Measurement, AnnotationFiles::Format::Json, path) >= 0;
}

// Passes the result of the export on unchanged, and gives -1 when the origin or units were
// refused, before any file is touched.
int Project::ExportAnnotations(const std::string& kind, const std::string& path, int origin, int units) const {
  std::optional<AnnotationFiles> files = AnnotationFilesOf(*this, origin, units);
  return files ? files->Export(kind, path) : -1;
}

int Project::ImportAnnotations(const std::string& kind, const std::string& path, int origin, int units) {
  std::optional<AnnotationFiles> files = AnnotationFilesOf(*this, origin, units);
  return files ? files->Import(kind, path) : -1;
}

bool Project::ImportMultivariateDataCSV(const std::string& experiment, const std::string& csvPath) {
  DBAccessor db = GetDBAccessor();
  if (!db.DoesDirectoryExist(experiment)) {
    LOG_ERROR("Specified dbAccessor directory does not exist");
    return false;
  }
  // The switch must come before the import's name is written, because PutExperimentValue takes no
  // experiment and writes to the current one.
  if (!db.SetCurrentExperiment(experiment)) return false;
  // The name follows the set only once it is stored: a refused table leaves
  // the project opening with the table it showed before.
  if (!MVD::Loader::IngestFromCSV(db, csvPath, true)) return false;
  // The data set is named after the file without folder and extension: "/tmp/cells.csv" gives
  // "cells".
  db.PutExperimentValue(MVD::kDataSetNameKey, boost::filesystem::path(csvPath).stem().string());
  return true;
}

// Works for any experiment, not just the current one, since the full key is built here. An unknown
// experiment, a missing count or a value shorter than 4 bytes gives 0.
int32_t Project::GetNumberOfMVDPoints(const std::string& experiment) const {
  const DBAccessor db = GetDBAccessor();
  std::string bytes;
  if (!db.DoesDirectoryExist(experiment) ||
      !db.Get(experiment + "::" + MVD::kRowCountKey, bytes) || bytes.size() < sizeof(int32_t))
    return 0;
  int32_t count = 0;
  std::memcpy(&count, bytes.data(), sizeof(count));  // little-endian, as stored
  return count;
}

// Clears the current experiment's table. The row count goes as well, so that GetNumberOfMVDPoints
// reports 0 for it afterwards.
void Project::RemoveMultivariateData() {
  DBAccessor db = GetDBAccessor();
  db.DeleteExperimentKeysWithPrefix(MVD::kDataSetKeyPrefix);
  db.DeleteExperimentKey(MVD::kDataSetNameKey);
  db.DeleteExperimentKey(MVD::kRowCountKey);
}

// Blocks are served during a conversion too, before the project is valid. True also guarantees
// that m_impl is not null, which the three block getters rely on when they use it without a check
// of their own.
bool Project::ServesBlocks() const {
  if (m_impl && (m_impl->IsValid() || m_impl->IsConverting())) return true;
  Log(1, "Project is not in correct state for getting block");
  return false;
}

Raster Project::GetBlock(int frame, int64_t node, bool queue, std::function<bool()> stillWanted) {
  if (!ServesBlocks()) return Raster();
  return m_impl->GetBlock(frame, node, queue, std::move(stillWanted));
}

Raster Project::GetBlockNow(int frame, int64_t node) {
  if (!ServesBlocks()) return Raster();
  return m_impl->GetBlockNow(frame, node);
}

// The reservation is moved on to the implementation, so the caller's copy is spent once the call
// is forwarded. When blocks are not served it is released with the parameter.
Raster Project::GetBlockSynchronous(int frame, int64_t node, MemoryReservation reservation,
                                    bool keepInCache) {
  if (!ServesBlocks()) return Raster();
  return m_impl->GetBlockSynchronous(frame, node, std::move(reservation), keepInCache);
}

// Unlike the block getters this logs nothing: without an implementation the answer is simply
// false, as it is for the two queries below.
bool Project::DoesBlockExist(int frame, int64_t node) const {
  return m_impl && m_impl->DoesBlockExist(frame, node);
}

bool Project::IsEmptyAncestor(int frame, int64_t node) const {
  return m_impl && m_impl->IsEmptyAncestor(frame, node);
}

bool Project::IsBlockDamaged(int frame, int64_t node) const {
  return m_impl && m_impl->IsBlockDamaged(frame, node);
}

// Sets up a reader for this one call and drops it afterwards, so nothing is cached between calls.
// Code that needs many mask blocks should keep one reader, as GetAllMaskIDs does. A reader that
// cannot be set up gives an empty raster.
Raster Project::GetMaskBlockRaster(int frame, int64_t node) const {
  MaskOctreeReader reader;
  if (!reader.Init(*this, GetDataType(), GetChannelCount(), GetBlockSize(), GetFrameCount(),
                   GetPyramidHeight())) {
    return Raster();
  }
  return reader.ReadBlock(frame, node);
}

// Collects the distinct mask ids found in the file, in ascending order and without 0. The file is
// chosen by `suffix`, not by the current experiment, and the suffix must bring its own underscore:
// "_trial" selects "brain_trial.vqk". `ids` is emptied first, so it stays empty when the file
// cannot be read. Visits every existing block of every frame, which can take long on a large
// project.
void Project::GetAllMaskIDs(std::vector<uint16_t>& ids, const std::string& suffix) const {
  ids.clear();
  const boost::filesystem::path data = GetPathToVqgFile();
  if (data.empty()) return;
  MaskOctreeReader reader;
  const boost::filesystem::path mask = data.parent_path() / (data.stem().string() + suffix + ".vqk");
  if (!reader.InitFromPath(mask, GetTreeK(), GetBlockSize(), GetFrameCount(), GetPyramidHeight())) {
    return;
  }
  // One flag per possible 16-bit value, so any voxel can index it without a range check.
  std::vector<bool> seen(65536, false);
  const uint64_t nodes = PyramidNumbering::NodesPerFrame(GetTreeK(), GetPyramidHeight());
  for (int frame = 0; frame < GetFrameCount(); ++frame) {
    for (uint64_t node = 0; node < nodes; ++node) {
      if (!reader.DoesBlockExist(frame, static_cast<int64_t>(node))) continue;
      const Raster block = reader.ReadBlock(frame, static_cast<int64_t>(node));
      const auto* voxels = reinterpret_cast<const uint16_t*>(block.GetData());
      // The length is in bytes and a voxel takes 2, hence the halving; a block of length 0 adds
      // nothing.
      for (uint64_t i = 0; i < block.GetLength() / 2; ++i) seen[voxels[i]] = true;
    }
  }
  // The counter is wider than an id on purpose: a uint16_t would wrap from 65535 to 0 and never
  // reach 65536, so the loop would not end.
  for (uint32_t id = 1; id < seen.size(); ++id) {
    if (seen[id]) ids.push_back(static_cast<uint16_t>(id));
  }
}

uint64_t Project::GetCacheSize() const { return m_impl ? m_impl->GetCacheSize() : 0; }
uint64_t Project::GetMaxCacheSize() const { return m_impl ? m_impl->GetMaxCacheSize() : 0; }

void Project::SetCacheSize(uint64_t bytes) {
  // Zero is refused before the implementation is looked at, so it is logged even without one. Any
  // other size is dropped silently when there is no implementation.
  if (bytes == 0) {
    Log(1, "A block cache of 0 bytes is refused; the cache keeps %llu bytes.",
        static_cast<unsigned long long>(GetMaxCacheSize()));
    return;
  }
  if (m_impl) m_impl->SetCacheSize(bytes);
}

// Without an implementation the caller gets a default-constructed reserver, not one tied to a
// cache.
MemoryReserver Project::GetReserver() const {
  return m_impl ? m_impl->GetReserver() : MemoryReserver();
}

}  // namespace ProjectIO
