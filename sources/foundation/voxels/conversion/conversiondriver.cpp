/*
 * Converts a source volume into a project, or into a mask file when built with asMask, as a
 * pyramid of blocks. Start works on the caller's thread and StartAsynchronous on a new one; both
 * go through Run, which calls Convert and then Finish. Convert and ConvertMask check input and
 * output, open the output and give ConvertBlocks a callback that stores one block. Cancel and
 * GetPercentage reach the running builder through m_builder, under m_mutex. Input, output and
 * limits have to be set before the start, and a driver converts once.
 */
#include "foundation/voxels/conversion/conversiondriver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <new>
#include <random>
#include <string>

#include "foundation/voxels/conversion/pyramidbuilder.h"
#include "foundation/voxels/conversion/floatsamplescan.h"
#include "foundation/voxels/conversion/samplerange.h"
#include "foundation/voxels/filters/floatsamplemapper.h"
#include "foundation/voxels/filters/maskidfilter.h"
#include "foundation/voxels/readers/shared/displaywindow.h"
#include "foundation/voxels/readers/shared/voxelunit.h"
#include "misc/littleendian.h"
#include "misc/systemqueries.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/blockhash.h"
#include "projectfileio/maskconversiontarget.h"
#include "projectfileio/projectcreation.h"
#include "projectfileio/pyramidnumbering.h"
#include "projectfileio/standardproject.h"
#include "taskmanager/taskmanager.h"

namespace {

std::array<uint8_t, ProjectIO::Format::kUuidSize> RandomUuid() {
  std::random_device device;
  std::array<uint8_t, ProjectIO::Format::kUuidSize> uuid{};
  for (uint8_t& byte : uuid) byte = static_cast<uint8_t>(device());
  // Only the upper four bits are replaced, the rest stay random: 0xAB becomes 0x4B. The next line
  // fixes the top two bits of byte 8, so 0xFF becomes 0xBF there.
  uuid[6] = static_cast<uint8_t>((uuid[6] & 0x0F) | 0x40);  // version 4
  uuid[8] = static_cast<uint8_t>((uuid[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return uuid;
}

// Describes the project by the input and its geometry. The uuid is drawn anew on each call, so two
// conversions of one source get different headers apart from chance.
ProjectIO::Format::FileHeader HeaderFor(const DataProvider& input,
                                        const PyramidGeometry& geometry) {
  ProjectIO::Format::FileHeader header;
  header.version = ProjectIO::Format::kVersion |
                   (geometry.GetK() == 4 ? ProjectIO::Format::kFlagQuadtree : 0);
  header.blockSize = geometry.GetBlockSize();
  header.frames = input.GetFrameCount();
  header.pyramidHeight = geometry.GetHeight();
  header.channels = input.GetChannelsCount();
  header.dataType = input.GetDataType();
  header.uuid = RandomUuid();
  header.unpaddedSize = geometry.GetVolumeSize();
  return header;
}

bool IsFloat(ProjectIO::DataType type) { return type == ProjectIO::FLOAT || type == ProjectIO::HALF_FLOAT; }

// Why the input cannot be converted; "" when it can.
std::string ProblemWithInput(DataProvider& input) {
  // This test comes first because the questions after it need a reader to answer them.
  if (!input.Valid()) return "The conversion has no input";
  const glm::ivec3 size = input.GetSize();
  if (size.x <= 0 || size.y <= 0 || size.z <= 0) return "The source volume is empty";
  if (input.GetFrameCount() <= 0) return "The source has no frames";
  const int channels = static_cast<int>(input.GetChannelsCount());
  if (channels < 1 || channels > 4) {
    return "The source has " + std::to_string(channels) + " channels; a project stores 1 to 4";
  }
  // A negative raster type means that this pair of sample type and channel count has no raster
  // form, so no block of it could be built.
  if (static_cast<int>(ProjectIO::DataTypeAndChannelToRasterType(
          input.GetDataType(), input.GetChannelsCount())) < 0) {
    return "The source's voxel type cannot be stored";
  }
  return "";
}

// Room for the packed metadata and its backup beside the data file.
constexpr uint64_t kMetadataAllowance = 1ULL << 20;

// The most a project of this input can take: every block of every level in
// its own record with the payload stored raw (a block that does not
// compress is kept raw, behind its stored-size field), the header, the
// index and the metadata allowance. All-zero blocks, left out, and
// compression only make it smaller.
uint64_t LargestProjectBytes(const DataProvider& input, const PyramidGeometry& geometry) {
  namespace Format = ProjectIO::Format;
  const uint64_t blockBytes = Raster::GetLengthFor(
      ProjectIO::DataTypeAndChannelToRasterType(input.GetDataType(), input.GetChannelsCount()),
      geometry.GetBlockSize());
  uint64_t blocks = 0;
  for (int level = 0; level <= geometry.GetHeight(); ++level) {
    const glm::ivec3 count = geometry.GetBlocksAtLevel(level);
    // Each factor is widened before the product, which could overflow an int for a large volume.
    // Levels of 4 x 4 x 4, 2 x 2 x 2 and 1 x 1 x 1 blocks add up to 64 + 8 + 1 = 73 blocks a
    // frame.
    blocks += uint64_t(count.x) * uint64_t(count.y) * uint64_t(count.z);
  }
  blocks *= static_cast<uint64_t>(input.GetFrameCount());
  const uint64_t record =
      Format::AlignRecord(Format::RecordOverhead(Format::kVersion) + 4 + blockBytes);
  const uint64_t indexEntries = ProjectIO::PyramidNumbering::IndexCapacity(
      geometry.GetK(), input.GetFrameCount(), geometry.GetHeight());
  return Format::kHeaderSize + blocks * record +
         Format::IndexRecordSize(Format::kVersion, indexEntries) + kMetadataAllowance;
}

// A used-up disk quota (EDQUOT) stops a write just as a full disk does, so both lead to the same
// explanation.
bool IsNoSpace(int errorNumber) { return errorNumber == ENOSPC || errorNumber == EDQUOT; }

// What a full disk is explained with, taken before the first block.
struct SpaceAccount {
  std::string dataFile;
  uint64_t largest = 0;  // bytes the project can take at most
  uint64_t free = 0;     // bytes free at the start, when freeKnown
  bool freeKnown = false;
};

// The free bytes are asked of the folder that holds the data file. When the answer fails,
// freeKnown stays false and NoSpaceError leaves the number out instead of reporting 0 bytes.
SpaceAccount AccountSpace(const DataProvider& input, const PyramidGeometry& geometry,
                          const boost::filesystem::path& dataFile) {
  SpaceAccount space;
  space.dataFile = dataFile.string();
  space.largest = LargestProjectBytes(input, geometry);
  space.freeKnown =
      NQ::Storage::Current().GetFreeBytes(NQ::Storage::FolderOf(dataFile), space.free);
  return space;
}

std::string NoSpaceError(const SpaceAccount& space) {
  std::string text = "No space left for " + space.dataFile + ": the project needs up to " +
                     std::to_string(space.largest) + " bytes";
  if (space.freeKnown) text += ", " + std::to_string(space.free) + " bytes were free at the start";
  return text;
}

// True when every side of `voxel` is a length: positive and finite.
bool IsVoxelLength(const glm::vec3& voxel) {
  for (int axis = 0; axis < 3; ++axis) {
    // NaN and infinity fail isfinite, zero and negative sides fail the comparison; one such side
    // is enough to reject all three.
    if (!(std::isfinite(voxel[axis]) && voxel[axis] > 0.0f)) return false;
  }
  return true;
}

}  // namespace

ConversionDriver::ConversionDriver(bool asMask) : m_asMask(asMask) {}

// The thread works on this object's members, so it has to end before they are destroyed.
// Cancelling first keeps the join from waiting for the whole conversion.
ConversionDriver::~ConversionDriver() {
  Cancel();
  if (m_thread.joinable()) m_thread.join();
}

void ConversionDriver::SetInput(DataProvider input) { m_input = std::move(input); }

void ConversionDriver::SetOutput(ProjectIO::Project output) { m_output = std::move(output); }

void ConversionDriver::SetRAMLimit(uint64_t bytes) { m_ramLimit = bytes; }

void ConversionDriver::SetCompressionLevel(int level) { m_compressionLevel = level; }

bool ConversionDriver::Start() {
  // Test and set are one atomic step, so of two threads that start the same driver only one gets
  // through. The flag is not reset, not even after a failure.
  if (m_started.exchange(true)) {
    LOG_ERROR("A conversion driver converts only once");
    return false;
  }
  return Run();
}

// Turns standard exceptions into an error text, because one that left the function of m_thread
// would end the process. Finish follows after success, failure and such an exception alike, so the
// outcome is recorded and a partial output cleared in one place.
bool ConversionDriver::Run() {
  std::string error;
  bool succeeded = false;
  try {
    // The bad_alloc handler has to stand before the general one, which would catch it as well and
    // lose the out-of-memory text.
    succeeded = Convert(error);
  } catch (const std::bad_alloc&) {
    error = PyramidBuilder::kOutOfMemory;
  } catch (const std::exception& e) {
    error = std::string("The conversion stopped: ") + e.what();
  }
  Finish(succeeded, error);
  return succeeded;
}

void ConversionDriver::StartAsynchronous() {
  if (m_started.exchange(true)) {
    LOG_ERROR("A conversion driver converts only once");
    return;
  }
  try {
    m_thread = std::thread([this] { Run(); });
  } catch (const std::exception& e) {
    // Without a thread Run is not called, so the failure is finished here; otherwise a caller that
    // waits for the end of the conversion would wait forever.
    Finish(false, std::string("The conversion's thread could not be started: ") + e.what());
  }
}

void ConversionDriver::Cancel() {
  // The flag is set before the lock is taken, and ConvertBlocks publishes its builder under the
  // same lock before it reads the flag. So either this call finds the builder or ConvertBlocks
  // finds the flag, and a cancel that arrives between the two steps is not lost.
  m_cancelled = true;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_builder != nullptr) m_builder->Cancel("The conversion was cancelled");
}

float ConversionDriver::GetPercentage() const {
  // A failed or cancelled conversion answers 100 too once it has finished; the percentage tells
  // that the work is over, not that it succeeded.
  if (m_finished.load()) return 100.0f;
  std::lock_guard<std::mutex> lock(m_mutex);
  // No total is known until ConvertBlocks has made its builder, so the checks and the scan of
  // float samples before it show as 0. The test also prevents a division by zero.
  if (m_unitsTotal == 0) return 0.0f;
  // The last percent is the index and the metadata.
  const uint64_t units = m_builder != nullptr ? m_builder->GetUnitsDone() : m_unitsBuilt;
  const double done = static_cast<double>(units) / m_unitsTotal;
  // Finished units fill 0 to 99: 50 of 200 units give 0.25 * 99 = 24.75. The clamp holds the value
  // at 99 until m_finished is set.
  return static_cast<float>(std::min(done, 1.0) * 99.0);
}

std::string ConversionDriver::GetLastError() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_error;
}

// Refuses unsuitable input and output before BeginConversion, then stores the blocks, the index
// and the metadata in that order. The metadata comes last because the block hash and the sample
// window are complete only when the last block has passed through the callback. A false return
// leaves the reason in `error`; clearing away the partial output is left to Finish.
bool ConversionDriver::Convert(std::string& error) {
  if (m_asMask) return ConvertMask(error);
  error = ProblemWithInput(m_input);
  // The cast gives null for an output of another kind, which the next test turns into an error
  // together with a project that is not being converted.
  auto project = std::dynamic_pointer_cast<ProjectIO::StandardProject>(m_output.GetImpl());
  if (error.empty() && (!project || !project->IsConverting())) {
    error = "The conversion's output is not a new project";
  }
  // The geometry asks the input for its size, which a missing input cannot
  // answer.
  if (!error.empty()) return false;
  const PyramidGeometry geometry = PyramidGeometry::ForVolume(m_input.GetSize());
  if (!geometry.Valid()) {
    error = "The source volume is too large for a project";
  } else if (ProjectIO::PyramidNumbering::IndexCapacity(geometry.GetK(), m_input.GetFrameCount(),
                                                        geometry.GetHeight()) >= ProjectIO::Format::kMaxIndexEntries) {
    error = "The source has too many blocks for a project index";
  }
  if (!error.empty()) return false;
  // The blocks are read from `source`, which may map the samples, while the header and the
  // metadata keep asking m_input, the unmapped reader.
  DataProvider source = m_input;
  if (IsFloat(m_input.GetDataType())) {
    // No builder exists yet that Cancel could reach, so the scan is given the m_cancelled flag
    // itself.
    if (!FloatSampleScan::Run(m_input, m_cancelled, m_floatMapping, error)) return false;
    if (!m_floatMapping.IsIdentity())
      source = DataProvider(std::make_shared<FloatSampleMapper>(m_input.GetReader(), m_floatMapping));
  }
  // Taken before BeginConversion, so that the free bytes in an error message are those from before
  // the project grew.
  const SpaceAccount space = AccountSpace(m_input, geometry, project->GetPathToVqgFile());
  if (!project->BeginConversion(project->GetPathToVqgFile(), HeaderFor(m_input, geometry),
                                project->GetDBAccessor())) {
    error = IsNoSpace(NQ::Storage::LastErrorNumber())
                ? NoSpaceError(space)
                : "The project file could not be written: " + project->GetError();
    return false;
  }
  ProjectIO::BlockWriter& writer = project->GetWriter();
  writer.SetCompressionLevel(m_compressionLevel);
  ProjectIO::BlockHash hash;
  SampleRange range(geometry, m_input.GetFrameCount(), m_input.GetDataType(),
                    static_cast<int>(m_input.GetChannelsCount()));
  // Called for each block the builder hands over. Hash and sample range see the block before it is
  // written; if the write fails they are discarded with the conversion. Answering false tells the
  // builder that the block was not stored.
  const PyramidBuilder::BlockWriter write = [this, &writer, &hash, &range](int frame, uint64_t node,
                                                                           const Raster& block) {
    hash.Add(frame, static_cast<int64_t>(node), block);
    range.Add(node, block);
    // The builder hands over only what is to be stored, all-zero parents
    // above data among it.
    if (writer.AppendBlock(frame, static_cast<int64_t>(node), block, ProjectIO::BlockWriter::ZeroBlock::kStored)) {
      return true;
    }
    KeepStorageError();
    return false;
  };
  if (!ConvertBlocks(source, geometry, BlockDownsampler::Mode::Mean,
                     PyramidBuilder::ZeroBlocks::kAboveData, write,
                     project->GetReserver(), error)) {
    // ConvertBlocks has released m_mutex by now, so it can be locked again here. A stored write
    // error explains the builder's failure: lack of space replaces its text, another reason is
    // appended, and without one, as when the RAM limit is too small, the text stays as it is.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (IsNoSpace(m_storageErrorNumber)) error = NoSpaceError(space);
    else if (!m_storageError.empty()) error += ": " + m_storageError;
    return false;
  }
  if (!project->FinishConversion()) {
    error = IsNoSpace(NQ::Storage::LastErrorNumber())
                ? NoSpaceError(space)
                : "The project's index could not be written: " + project->GetError() + ": " +
                      NQ::Storage::LastError();
    return false;
  }
  if (!WriteMetadata(hash.GetHash(), range.WindowText())) {
    error = IsNoSpace(NQ::Storage::LastErrorNumber())
                ? NoSpaceError(space)
                : "The project's metadata could not be written: " + NQ::Storage::LastError();
    return false;
  }
  return true;
}

// The counterpart of Convert for mask files. It takes one channel only, stores 16-bit ids, and
// adds neither a block hash nor display metadata: the conversion is complete once the target has
// finished its index.
bool ConversionDriver::ConvertMask(std::string& error) {
  error = ProblemWithInput(m_input);
  auto target = std::dynamic_pointer_cast<ProjectIO::MaskConversionTarget>(m_output.GetImpl());
  if (error.empty() && (!target || !target->IsConverting())) {
    error = "The mask conversion's output is not a new mask file";
  }
  if (error.empty() && m_input.GetChannelsCount() != ProjectIO::SingleChannel) {
    error = "A mask source must have one channel";
  }
  if (!error.empty()) return false;
  // Mask ids are 16-bit; labels of every other type, and signed ones
  // stored shifted, keep their values, and one that is no id fails the
  // conversion, naming it.
  const bool ids = m_input.GetDataType() == ProjectIO::UINT16 && m_input.GetStoredSampleMapping().IsIdentity();
  const DataProvider source = ids ? m_input : DataProvider(std::make_shared<MaskIdFilter>(m_input.GetReader()));
  const PyramidGeometry geometry = PyramidGeometry::ForVolume(source.GetSize());
  ProjectIO::ProjectLayout layout;
  layout.blockSize = geometry.GetBlockSize();
  layout.treeK = geometry.GetK();
  layout.pyramidHeight = geometry.GetHeight();
  layout.frames = source.GetFrameCount();
  layout.dataType = ProjectIO::UINT16;
  layout.unpaddedSize = geometry.GetVolumeSize();
  // The geometry is tested first, so BeginConversion does not see a layout made from an invalid
  // one. In that case the target may have no error of its own, hence the general text.
  if (!geometry.Valid() || !target->BeginConversion(layout)) {
    error = target->GetError().empty() ? "The mask file could not be written" : target->GetError();
    return false;
  }
  ProjectIO::MaskFileWriter& writer = target->GetWriter();
  const PyramidBuilder::BlockWriter write = [&writer](int frame, uint64_t node,
                                                      const Raster& block) {
    return writer.AppendBlock(frame, static_cast<int64_t>(node), block);
  };
  // Pick copies one child voxel. A mean of the ids 2 and 6 would give 4, which is another label or
  // none at all.
  if (!ConvertBlocks(source, geometry, BlockDownsampler::Mode::Pick, PyramidBuilder::ZeroBlocks::kNone, write,
                     target->GetReserver(), error)) {
    return false;
  }
  if (!target->FinishConversion()) {
    error = "The mask file's index could not be written";
    return false;
  }
  return true;
}

// Settles the number of workers from the RAM limit, then builds the frames one after another on a
// pool of this driver's own. Convert and ConvertMask share it and differ in the mode, the
// treatment of zero blocks and the callback.
bool ConversionDriver::ConvertBlocks(const DataProvider& source, const PyramidGeometry& geometry,
                                     BlockDownsampler::Mode mode,
                                     PyramidBuilder::ZeroBlocks zeroBlocks,
                                     const PyramidBuilder::BlockWriter& write,
                                     MemoryReserver reserver, std::string& error) {
  // A limit of 0 means that none was set on the driver, and the reserver keeps the one it came
  // with.
  if (m_ramLimit != 0) reserver.SetLimit(m_ramLimit);
  m_pool = std::make_unique<TaskManager>();
  // As many workers as the process has processors and the limit has room for.
  const PyramidBuilder probe(source, geometry, mode, zeroBlocks, write, *m_pool, 1, reserver);
  const uint64_t limit = reserver.GetLimit();
  const uint64_t slabs = probe.GetMemoryForSlabs();
  const uint64_t perWorker = probe.GetMemoryPerWorker();
  // The limit has to exceed the need of the slabs and one worker; with the two equal the
  // conversion is refused. Past this test the division below gives at least 1.
  if (limit <= slabs + perWorker) {
    error = "The RAM limit of " + std::to_string(limit) +
            " bytes is too small for this conversion, which needs more than " +
            std::to_string(slabs + perWorker);
    return false;
  }
  // Subtracting 1 keeps the total strictly below the limit. With a limit of 1000, slabs of 400 and
  // 200 per worker, 599 / 200 gives 2 workers and 800 bytes; without it 3 workers would take
  // exactly 1000.
  const int workers = static_cast<int>(std::min<uint64_t>(
      GetUsableProcessorCount(), (limit - slabs - 1) / perWorker));
  const int started = m_pool->Start(workers);
  if (started == 0) {
    error = "No worker thread could be started for the conversion";
    return false;
  }
  // Built for the number of workers that did start, which is the count Start returned and not
  // necessarily the one asked for.
  PyramidBuilder builder(source, geometry, mode, zeroBlocks, write, *m_pool, started, reserver);
  const int frames = source.GetFrameCount();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_builder = &builder;
    m_unitsTotal = builder.GetUnitsPerFrame() * static_cast<uint64_t>(frames);
    // Catches a cancel that came before m_builder was set and therefore found no builder to stop.
    if (m_cancelled.load()) builder.Cancel("The conversion was cancelled");
  }
  bool built = true;
  // The first frame that fails ends the loop, and the builder's error then says why.
  for (int frame = 0; frame < frames && built; ++frame) built = builder.BuildFrame(frame);
  std::lock_guard<std::mutex> lock(m_mutex);
  // The builder is a local object, so the pointer is cleared under the lock before it goes out of
  // scope; Cancel and GetPercentage could otherwise call a destroyed builder. The units done are
  // kept in m_unitsBuilt, so that the percentage does not fall back while index and metadata are
  // written.
  m_builder = nullptr;
  m_unitsBuilt = builder.GetUnitsDone();
  if (!built) error = builder.GetError();
  return built;
}

void ConversionDriver::KeepStorageError() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The first failure is the one reported; a later one does not replace it. The callback calls
  // this right after the failed append, while the storage still reports that error as its last.
  if (!m_storageError.empty()) return;
  m_storageError = NQ::Storage::LastError();
  m_storageErrorNumber = NQ::Storage::LastErrorNumber();
}

bool ConversionDriver::WriteMetadata(const std::string& blockHash, const std::string& samplesWindow) {
  ProjectIO::DBAccessor db = m_output.GetDBAccessor();
  const glm::vec3 voxel = m_input.GetVoxelDimensions();
  // Size and unit stand or fall together: a voxel of 0.5 x 0.5 x 0 is stored as 1 x 1 x 1 with no
  // unit, because a unit would give the substituted ones a false length.
  const bool length = IsVoxelLength(voxel);
  if (!length) {
    LOG_WARNING("The source's voxel size %g x %g x %g is not a length on every side; the project's is 1 x 1 x 1 "
                "without a unit", voxel.x, voxel.y, voxel.z);
  }
  db.PutVec3("voxelSize", length ? voxel : glm::vec3(1.0f));
  // Readers write micrometres with the code page 1252 micro sign; projects
  // keep units in UTF-8.
  db.PutRecord(std::string("voxelUnit"), length ? VoxelUnit::AsUtf8(m_input.GetVoxelUnit()) : std::string());
  db.PutRecord(std::string("creationTimestamp"), ProjectIO::CurrentTimestamp());
  WriteDisplayDefaults(samplesWindow);
  // A project records one sample mapping at most: the one found by the scan when it changed the
  // float samples, or the reader's own for integer samples. Float samples stored unchanged get
  // none.
  if (!m_floatMapping.IsIdentity()) {
    m_floatMapping.Write(db);
  } else if (!IsFloat(m_input.GetDataType())) {
    m_input.GetStoredSampleMapping().Write(db, static_cast<int>(m_input.GetChannelsCount()));
  }
  const glm::mat4 affine = m_input.GetNIfTIAffine();
  // An all-zero matrix is taken as "the source has no affine", so no record is made; the bias and
  // scale below follow the same rule.
  if (affine != glm::mat4(0.0f)) db.PutValue(std::string("niftiAffine"), affine);
  const glm::vec4 biasScale = m_input.GetDCMBiasAndScale();
  if (biasScale != glm::vec4(0.0f)) {  // four plain floats, as the project reads them
    std::string bytes(sizeof biasScale, '\0');
    // Written one by one in little-endian order, the floats land at bytes 0, 4, 8 and 12 whatever
    // the byte order of the machine.
    for (int i = 0; i < 4; ++i) LittleEndian::Store(bytes.data() + i * sizeof(float), biasScale[i]);
    db.Put("dcmBiasScale", bytes);
  }
  db.PutRecord(std::string("blockHash"), blockHash);
  db.PutRecord(std::string("projectHash"), blockHash);
  db.Put(ProjectIO::kConversionInProgressKey, "");
  // Packing comes after the last record, and its answer decides whether Convert reports success.
  return db.Pack();
}

void ConversionDriver::WriteDisplayDefaults(const std::string& samplesWindow) {
  // A reader gives a float window as fractions of 0 to 1, which the samples
  // of a mapped source no longer are: its bounds in the source's values are
  // mapped as the samples are.
  const std::string window =
      m_floatMapping.IsIdentity()
          ? m_input.GetWindowString()
          : DisplayWindow::MappedFloatRangesText(m_input.GetFloatDisplayRanges(), m_floatMapping,
                                                 static_cast<int>(m_input.GetChannelsCount()));
  // A window stated by the source goes before the one derived from the samples, and with neither
  // nothing is applied.
  if (!window.empty() || !samplesWindow.empty()) m_output.ApplyWindowDefaults(window.empty() ? samplesWindow : window);
  if (const std::string contrast = m_input.GetContrastString(); !contrast.empty())
    m_output.ApplyContrastDefaults(contrast);
  switch (m_input.GetDefaultOpticalModel()) {
    case IReader::ABSORPTION: m_output.ApplyAbsorptionModel(); break;
    case IReader::MIP: m_output.ApplyMIPModel(); break;
    // For any other model none is applied here.
    default: break;
  }
}

// Ends a conversion on each path: clears a failed output, then records the error and the outcome.
void ConversionDriver::Finish(bool succeeded, const std::string& error) {
  if (!succeeded) {
    LOG_ERROR("The conversion failed: %s", error.c_str());
    // Nothing partial stays behind; an output that is a finished file was
    // never written to and stays. A mask conversion writes beside the mask
    // file, which its closing removes: the mask there before is kept.
    const std::shared_ptr<ProjectIO::IProjectImpl> output = m_output.GetImpl();
    // The two kinds of output are undone differently, and an output that is missing altogether is
    // skipped.
    if (const auto project = std::dynamic_pointer_cast<ProjectIO::StandardProject>(output)) {
      project->AbandonConversion();
    } else if (output && !output->IsValid()) {
      output->Close();
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_error = succeeded ? "" : error;
  }
  m_succeeded = succeeded;
  // Set last, so that a thread which sees the conversion finished finds the cleanup done and the
  // error text in place.
  m_finished = true;
}
