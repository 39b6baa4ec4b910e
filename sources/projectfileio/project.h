#pragma once
// ProjectIO::Project: the handle on an opened project that the rest of the
// engine and the hosts use. Copies share one implementation (IProjectImpl);
// a default-constructed handle is not opened: its getters return zeros and
// empty texts, its blocks are invalid rasters.
//
// Blocks are named by (time point, node id), the breadth-first numbering of
// pyramidnumbering.h. Metadata values live in the project's metadata
// database (GetDBAccessor) under full keys ("voxelSize", "voxelUnit",
// "creationTimestamp", ...) or experiment keys ("%s::%s").
//
// Threads: any thread may call any operation. GetBlock never blocks on the
// file; GetBlockNow and GetBlockSynchronous read on the caller's thread,
// and Close waits for such reads under way (those after it are refused).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "foundation/memorymanagement/memoryreserver.h"
#include "foundation/voxels/raster/datatype.h"
#include "foundation/voxels/raster/raster.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/floatsamplemapping.h"
#include "projectfileio/samplemapping.h"

namespace ProjectIO {

class IProjectImpl;

// How a project's volume is composited when it opens: the numbers of
// IReader::OpticalModel.
enum class OpticalModel : int32_t { kDefault = 0, kAbsorption = 1, kMaximumProjection = 2 };

class Project {
 public:
  Project();
  explicit Project(std::shared_ptr<IProjectImpl> impl);
  ~Project();
  Project(const Project&) = default;
  Project& operator=(const Project&) = default;

  // Opened and readable.
  bool Valid() const;
  bool IsConverting() const;
  // Releases this handle's share after closing the implementation.
  void Close();
  std::shared_ptr<IProjectImpl> GetImpl() const { return m_impl; }

  // Geometry of the file.
  glm::ivec3 GetBlockSize() const;
  int GetTreeK() const;
  int GetPyramidHeight() const;
  int GetFrameCount() const;
  Channels GetChannelCount() const;
  DataType GetDataType() const;
  // The source image's size in voxels; (0, 0, 0) when not recorded.
  glm::ivec3 GetUnpaddedImageDimensions() const;
  // Padded volume size in voxels: block size x 2^H on every split axis.
  glm::ivec3 GetProjectDimensionsInUnitVoxels() const;
  // The same in physical units (voxel size applied).
  glm::vec3 GetProjectDimensions() const;
  // The project carries a signature.
  bool IsSigned() const;

  // Paths beside the data file.
  boost::filesystem::path GetPathToVqgFile() const;
  // stem.vqk for the experiment "default", stem_<experiment>.vqk otherwise;
  // empty without a data file.
  boost::filesystem::path GetPathToVqkFile() const;
  // The folder "<name>_meshes" beside the data file.
  boost::filesystem::path GetPathToMeshes() const;
  // The data file's stem.
  std::string GetProjectName() const;

  // Metadata values.
  // "voxelSize"; (1, 1, 1) when missing, damaged or not a length on every
  // side (ReadProjectVoxelSize).
  glm::vec3 GetVoxelSize() const;
  // Refused (logged, the stored size kept) unless every axis is finite and
  // above 0 (IsVoxelSize).
  void SetVoxelSize(const glm::vec3& size);
  std::string GetVoxelUnit() const;            // "voxelUnit", may be empty
  std::string GetProjectCreationTime() const;  // "creationTimestamp", empty when missing
  std::string GetCitation() const;             // "citation"
  // The display window its source stored, a window text
  // (foundation/voxels/readers/shared/displaywindow.h) under
  // "defaultWindow"; empty when the source stored none. The project's
  // look starts from it until a look of its own is saved.
  std::string GetWindowDefaults() const;
  void ApplyWindowDefaults(const std::string& window);
  // The contrast its source stored (IReader::GetContrastString): numbers
  // separated by blanks, one per channel or one for all, each the power
  // of the render's contrast slider; under "defaultContrast", empty when
  // the source stored none. Used as the window is.
  std::string GetContrastDefaults() const;
  void ApplyContrastDefaults(const std::string& contrast);
  // The optical model its source suggests, under "defaultOpticalModel"
  // (the number of the model); kDefault when the source suggested none,
  // for projects older than the key and for a number that names no model.
  OpticalModel GetOpticalModel() const;
  void ApplyAbsorptionModel();
  void ApplyMIPModel();
  std::string GetBlockHash() const;            // "blockHash", empty: none
  std::string GetProjectHash() const;          // "projectHash"
  glm::mat4 GetSWCTransform() const;           // "swcTransform", identity when missing
  glm::vec4 GetDCMBiasAndScale() const;        // "dcmBiasScale", (0, 1, 0, 0) when missing
  glm::mat4 GetNIfTIAffine() const;            // "niftiAffine", all zero when missing
  // How its float samples stand for the source's (FloatSampleMapping); the
  // identity for other sample types and for float sources kept as they were.
  FloatSampleMapping GetFloatSampleMapping() const;
  // What every stored sample stands for in the source's units (the float
  // range or the stored integer mapping, SampleMapping); what every value a
  // project reports of its samples goes through.
  SampleMapping GetSampleMapping() const;
  uint16_t GetMedianFilterSize() const;        // "medianFilterSize", 0 when missing
  float GetSampleWeight() const;               // "sampleWeight", grams
  bool GetUseDensityRatio() const;             // "useDensityRatio"
  float GetGrayLevelDensityRatio() const;      // "grayLevelDensityRatio"
  void SetGrayLevelDensityRatio(float ratio);
  // Sum of "estimatedGrayLevelCh1" to "...Ch4", in stored samples (floats
  // truncated); the frame is not part of the stored keys.
  uint64_t GetTotalGrayLevelEstimate(int frame) const;
  // True when every stored sample is its source's own value: unsigned
  // integers without a mapping (GetSampleMapping).
  bool StoresSourceSamples() const;
  // The same estimate in the source's units, NaN samples left out: for a
  // project that StoresSourceSamples, GetTotalGrayLevelEstimate; for any
  // other the total EstimateTotalGrayLevels stored under
  // "estimatedSourceGrayLevel", NaN until it is stored.
  double GetSourceGrayLevelEstimate(int frame) const;
  std::string GetCurrentExperiment() const;
  // ROI box corners stored under the experiment keys "roiMin::%d" and
  // "roiMax::%d" (the name selects nothing more than the experiment key).
  glm::vec3 GetMinROIPoint(const std::string& name, int roi) const;
  glm::vec3 GetMaxROIPoint(const std::string& name, int roi) const;

  // Label templates of an experiment, string records under
  // "<experiment>::labels::<UTC time %Y-%m-%dT%TZ>" (followed by "#0001",
  // "#0002" and so on when other labels took that second). CreateLabel first removes an
  // equal text (as DeleteLabel does); true when stored.
  // DeleteLabel removes "<experiment>::labels:: <text>" when that key exists,
  // otherwise the first label whose text is equal; true when a key went.
  // Only the current experiment's labels can change (another gives false,
  // logged).
  bool CreateLabel(const std::string& experiment, const std::string& text);
  bool DeleteLabel(const std::string& experiment, const std::string& text);

  // Annotation exchange files of the current experiment (annotationfiles.h
  // says what each kind is written as and read from). Positions are in the
  // frame of `origin` (CoordinateFrame::Center or BottomLeft) and `units`
  // (Voxels or PhysicalUnits) of the source image; another number for
  // either is refused. An import converts the
  // whole file first and changes nothing when the file does not open, does
  // not convert or holds none of the kind; it replaces the stored
  // annotations of the kind (label texts are added). Failures are logged,
  // naming the file and the cause.
  // Distance measurements (CSV), with angles (JSON); false when refused.
  bool ExportMeasurementCSV(const std::string& path, int origin, int units) const;
  bool ExportMeasurementJSON(const std::string& path, int origin, int units) const;
  bool ImportMeasurementCSV(const std::string& path, int origin, int units);
  bool ImportMeasurementJSON(const std::string& path, int origin, int units);
  // Any kind by name ("counting", "measurement", "trace", "onion", "label"),
  // the format by the path's extension (".csv", ".json", ".marker"): the
  // number of annotations written or read, -1 when refused.
  int ExportAnnotations(const std::string& kind, const std::string& path, int origin, int units) const;
  int ImportAnnotations(const std::string& kind, const std::string& path, int origin, int units);

  // Multivariate data (foundation/multivariatedata). The import makes
  // `experiment` current, imports the table with a header row and, once it
  // is stored, names it under "mvdName" (the CSV's stem); false (logged)
  // when the experiment does not exist or the import failed, which leaves
  // the stored tables, "mvdName" and "mvdCount" as they were.
  bool ImportMultivariateDataCSV(const std::string& experiment, const std::string& csvPath);
  // The rows of the last import into `experiment` ("mvdCount"); 0 when
  // missing or without such an experiment.
  int32_t GetNumberOfMVDPoints(const std::string& experiment) const;
  // Deletes the current experiment's data sets, "mvdName" and "mvdCount".
  void RemoveMultivariateData();

  // Blocks.
  // The cached block at once; otherwise an invalid raster and, when `queue`
  // is set and no read is pending, one read queued on the project's loader
  // pool. The loader calls stillWanted (on its thread) just before reading
  // and drops the request on false. A project neither valid nor converting
  // logs "Project is not in correct state for getting block".
  Raster GetBlock(int frame, int64_t node, bool queue, std::function<bool()> stillWanted);
  // The cached block, else one read on the caller's thread into the cache,
  // as the loader reads it (a damaged record is then known as such); an
  // invalid raster when it is damaged, the cache has no room for it now
  // (it never waits for room), or the project serves blocks only through
  // its loader. For a worker that needs the block now and would otherwise
  // wait idle for the loader.
  Raster GetBlockNow(int frame, int64_t node);
  // Reads on the caller's thread into memory counted by `reservation`
  // (which must hold at least the block's bytes); `keepInCache` also puts
  // the block in the cache. A block the file does not hold is a zero raster.
  Raster GetBlockSynchronous(int frame, int64_t node, MemoryReservation reservation,
                             bool keepInCache);
  bool DoesBlockExist(int frame, int64_t node) const;
  // No block for (frame, node), but a stored one below it (IProjectImpl).
  bool IsEmptyAncestor(int frame, int64_t node) const;
  // True once a queued read found the block unreadable (a damaged record,
  // or a block outside the project): pollers stop waiting for it.
  bool IsBlockDamaged(int frame, int64_t node) const;
  // The node's mask block from the current experiment's mask file as stored
  // (16-bit, one channel, the padded block size in MaskFile's layout);
  // invalid when the mask file holds none.
  Raster GetMaskBlockRaster(int frame, int64_t node) const;

  // Every mask id (not 0) painted in the mask file "<stem><suffix>.vqk"
  // (suffix: empty for the experiment "default", else "_" and its name),
  // ascending, read from all its stored blocks; empty without a readable
  // mask file.
  void GetAllMaskIDs(std::vector<uint16_t>& ids, const std::string& suffix) const;
  // Recolours `ids` in mask colour map `mapNumber` of `experiment` (four
  // bytes of `rgba` per id), storing the default map first when there is
  // none (maskcolormap.h). Nothing when the experiment does not exist.
  void UpdateMaskColorMap(const std::string& experiment, const std::vector<uint16_t>& ids,
                          const std::vector<uint8_t>& rgba, uint8_t mapNumber);
  // Mask names, kept as string records "maskName::<id>" (their tags as
  // "maskTags::<id>") under an experiment. One name per id, in order: an id
  // without a stored name gets its decimal digits.
  std::vector<std::string> GetMaskNamesByIDs(const std::string& experiment, const std::vector<uint16_t>& ids) const;
  // Removes the name and tags of `id` from the current experiment; missing
  // records are no error.
  void RemoveMaskNameAndTagsByID(uint16_t id);
  // Stores `name` as the name of mask `id` under `experiment`, replacing
  // the one it had.
  void RenameMask(const std::string& experiment, const std::string& name, uint16_t id);
  // Removes the stored names of `ids` under `experiment`, so each reads as
  // its decimal digits again; missing records are no error.
  void ResetMaskNames(const std::string& experiment, const std::vector<uint16_t>& ids);

  // Cache: bytes in use and the limit (the reserver's).
  uint64_t GetCacheSize() const;
  uint64_t GetMaxCacheSize() const;
  // A limit of 0 is refused (logged): the cache never has no room.
  void SetCacheSize(uint64_t bytes);
  MemoryReserver GetReserver() const;
  DBAccessor GetDBAccessor() const;

 private:
  // Valid or converting; logs "Project is not in correct state for getting
  // block" otherwise.
  bool ServesBlocks() const;

  std::shared_ptr<IProjectImpl> m_impl;
};

}  // namespace ProjectIO
