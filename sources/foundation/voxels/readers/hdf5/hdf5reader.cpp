/*
 * Passes requests about an Imaris file from the host to a process that holds the file, and answers
 * them there. The host methods pack an operation number and its arguments, Serve unpacks them in
 * the same order, runs them on an ImarisFile and packs the reply. The two sides share nothing but
 * these messages, so a write and its matching read must change together. OpenFile comes first: it
 * starts the process and stores the description from which the plain getters answer. The channel
 * selection lives on the host and travels with the requests that depend on it.
 */
#include "foundation/voxels/readers/hdf5/hdf5reader.h"

#include <algorithm>

#include "foundation/voxels/readers/shared/channelselection.h"
#include "foundation/voxels/readers/hdf5/imarisfile.h"
#include "foundation/voxels/readers/shared/readerprocess.h"
#include "foundation/voxels/readers/shared/signedsamples.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"

using NQSerialisation::Serialiser;

namespace {

// The requests the reader's process serves.
enum Operation : int32_t {
  // Serve reads this number before anything else, and the arguments that follow depend on it.
  kOpen = 1,
  kReadBlock = 2,
  kReadBlockOfChannel = 3,
  kChannelNames = 4,
  kCounts = 5,
  kSWCGraph = 6,
  kDataRangeUsage = 7,
};

// The order of these nine values is the message format: ReadDescription reads them back in the
// same order, and a value added on one side only would shift those after it. The channel selection
// is not sent, because the host makes its own from the channel count.
void WriteDescription(Serialiser& s, ImarisFile& file) {
  ReaderMessages::WriteIVec3(s, file.GetSize());
  NQSerialisation::WriteVec3(s, file.GetVoxelDimensions());
  NQSerialisation::WriteVec3(s, file.GetOriginShift());
  NQSerialisation::WriteInt(s, file.GetFrameCount());
  NQSerialisation::WriteInt(s, file.GetResolutionLayersCount());
  NQSerialisation::WriteInt(s, file.GetFileChannelCount());
  NQSerialisation::WriteString(s, file.GetVoxelUnit());
  NQSerialisation::WriteInt(s, file.GetDataType());
  // Sent apart from the data type, which cannot tell the two cases: int16 samples travel as UINT16
  // with this flag true.
  NQSerialisation::WriteBool(s, file.HasSignedSamples());
}

void WriteGraph(Serialiser& s, const SWCP::Graph& graph) {
  NQSerialisation::WriteList(s, graph.vertices, [](Serialiser& s, const SWCP::Vertex& v) {
    NQSerialisation::WriteInt64(s, v.id);
    NQSerialisation::WriteDouble(s, v.x);
    NQSerialisation::WriteDouble(s, v.y);
    NQSerialisation::WriteDouble(s, v.z);
    NQSerialisation::WriteFloat(s, v.radius);
    NQSerialisation::WriteInt(s, v.type);
    NQSerialisation::WriteBool(s, v.visited);
  });
  NQSerialisation::WriteList(s, graph.edges, [](Serialiser& s, const SWCP::Edge& e) {
    NQSerialisation::WriteInt64(s, e.idParent);
    NQSerialisation::WriteInt64(s, e.idChild);
  });
}

SWCP::Graph ReadGraph(Serialiser& s) {
  SWCP::Graph graph;
  // 41 is the number of bytes one vertex takes as WriteGraph packs it: 8 for the id, 24 for the
  // three doubles, 4 for the radius, 4 for the type and 1 for the flag. It has to change with the
  // fields.
  NQSerialisation::ReadList(s, graph.vertices, 41, [](Serialiser& s, SWCP::Vertex& v) {
    NQSerialisation::ReadInt64(s, v.id);
    NQSerialisation::ReadDouble(s, v.x);
    NQSerialisation::ReadDouble(s, v.y);
    NQSerialisation::ReadDouble(s, v.z);
    NQSerialisation::ReadFloat(s, v.radius);
    NQSerialisation::ReadInt(s, v.type);
    NQSerialisation::ReadBool(s, v.visited);
  });
  // Two 8-byte ids make the 16 bytes of an edge.
  NQSerialisation::ReadList(s, graph.edges, 16, [](Serialiser& s, SWCP::Edge& e) {
    NQSerialisation::ReadInt64(s, e.idParent);
    NQSerialisation::ReadInt64(s, e.idChild);
  });
  return graph;
}

// Serves one request with the file, which the first request opens.
void Serve(std::unique_ptr<ImarisFile>& file, Serialiser& in, Serialiser& out) {
  int32_t operation = 0;
  NQSerialisation::ReadInt(in, operation);
  // Handled ahead of the other requests because it is the one that creates the file they need.
  if (operation == kOpen) {
    std::string path;
    NQSerialisation::ReadString(in, path);
    file = std::make_unique<ImarisFile>();
    const bool opened = file->OpenFile(path);
    // The flag tells the host which of two replies follows: the description after true, the cause
    // as text after false.
    NQSerialisation::WriteBool(out, opened);
    if (opened)
      WriteDescription(out, *file);
    else
      NQSerialisation::WriteString(out, file->GetRefusal());
    return;
  }
  if (!file) throw std::runtime_error("a request before the file was opened");
  switch (operation) {
    case kReadBlock: {
      // The selection is set anew from each request, so this side cannot fall out of step with a
      // host whose SetIncludedChannels sends nothing by itself.
      file->SetIncludedChannels(ReaderMessages::ReadChannels(in));
      const glm::ivec3 offset = ReaderMessages::ReadIVec3(in);
      const glm::ivec3 size = ReaderMessages::ReadIVec3(in);
      int32_t frame = 0, layer = 0;
      NQSerialisation::ReadInt(in, frame);
      NQSerialisation::ReadInt(in, layer);
      ReaderMessages::WriteRaster(out, file->ReadBlock(offset, size, frame, layer));
      return;
    }
    case kReadBlockOfChannel: {
      // No selection comes with this request: the channel is a number in the file, not a position
      // in the selection.
      const glm::ivec3 offset = ReaderMessages::ReadIVec3(in);
      const glm::ivec3 size = ReaderMessages::ReadIVec3(in);
      int32_t frame = 0, channel = 0, layer = 0;
      NQSerialisation::ReadInt(in, frame);
      NQSerialisation::ReadInt(in, channel);
      NQSerialisation::ReadInt(in, layer);
      ReaderMessages::WriteRaster(out, file->ReadBlockOfChannel(offset, size, frame, channel, layer));
      return;
    }
    case kChannelNames:
      file->SetIncludedChannels(ReaderMessages::ReadChannels(in));
      NQSerialisation::WriteStringList(out, file->GetChannelNames());
      return;
    // The point sets and the graph belong to the scene as a whole, so neither request carries
    // channels.
    case kCounts:
      NQSerialisation::WriteList(out, file->GetCounts(), NQSerialisation::WriteVec3List);
      return;
    case kSWCGraph: WriteGraph(out, file->GetSWCGraph()); return;
    case kDataRangeUsage:
      file->SetIncludedChannels(ReaderMessages::ReadChannels(in));
      NQSerialisation::WriteFloat(out, file->GetDataRangeUsage());
      return;
    default: throw std::runtime_error("an unknown request " + std::to_string(operation));
  }
}

}  // namespace

// Constructor and destructor are defined here because the header only declares ReaderProcess, and
// destroying the unique_ptr to it needs the complete type.
HDF5Reader::HDF5Reader() = default;

HDF5Reader::~HDF5Reader() = default;

// Leaves the reader without a file: with no process and no selected channel, ReadBlock returns an
// empty Raster and GetChannelsCount gives 0.
void HDF5Reader::Forget() {
  m_process.reset();
  m_includedChannels.clear();
  m_size = glm::ivec3(0);
  m_frameCount = 0;
  m_layerCount = 0;
  m_fileChannels = 0;
}

bool HDF5Reader::OpenFile(std::string path) {
  Forget();
  const std::string native = NQ::FileSystem::GetNativePathString(path);
  m_process = std::make_unique<ReaderProcess>("HDF5 reader for " + native);
  // The file has to outlive a single request, so the handler owns it. The inner unique_ptr is what
  // Serve fills on kOpen; the shared_ptr around it keeps the lambda copyable, which a captured
  // unique_ptr would not.
  const bool started = m_process->Start(
      [file = std::shared_ptr<std::unique_ptr<ImarisFile>>(new std::unique_ptr<ImarisFile>())](
          Serialiser& in, Serialiser& out) { Serve(*file, in, out); });
  Serialiser request;
  NQ::FileHandle message = ReaderMessages::Request(kOpen, request);
  NQSerialisation::WriteString(request, native);
  bool opened = false;
  std::string refusal;
  // When the process did not start, the call is skipped and counts as unanswered.
  const bool answered = started && m_process->Call(message, 0, [&](Serialiser& reply) {
    NQSerialisation::ReadBool(reply, opened);
    if (opened)
      ReadDescription(reply);
    else
      NQSerialisation::ReadString(reply, refusal);
  });
  // The text is empty when the process did not start or gave no answer, so only a cause found in
  // the file itself is recorded here.
  if (!refusal.empty()) Refuse(refusal);
  // ReadDescription fills the members while it reads, so a reply that fails halfway may have set
  // the size or the counts already; Forget takes them back.
  if (!answered || !opened) {
    Forget();
    return false;
  }
  if (m_fileChannels > kMostChannelsRead) Warn(LeftOutChannelsWarning(native, m_fileChannels));
  return true;
}

void HDF5Reader::ReadDescription(Serialiser& reply) {
  m_size = ReaderMessages::ReadIVec3(reply);
  NQSerialisation::ReadVec3(reply, m_voxelDimensions);
  NQSerialisation::ReadVec3(reply, m_originShift);
  NQSerialisation::ReadInt(reply, m_frameCount);
  NQSerialisation::ReadInt(reply, m_layerCount);
  NQSerialisation::ReadInt(reply, m_fileChannels);
  NQSerialisation::ReadString(reply, m_voxelUnit);
  // The type arrives as a plain integer and is checked below as one, since the cast accepts a
  // number that names no type.
  int32_t type = 0;
  NQSerialisation::ReadInt(reply, type);
  m_dataType = static_cast<ProjectIO::DataType>(type);
  NQSerialisation::ReadBool(reply, m_signed);
  // One axis below 1 is enough to reject the reply, such as (512, 0, 10). The type test relies on
  // UINT8 being the lowest and FLOAT the highest of the enumerators allowed.
  if (glm::any(glm::lessThan(m_size, glm::ivec3(1))) || m_frameCount < 1 || m_layerCount < 1 ||
      m_fileChannels < 1 || type < ProjectIO::UINT8 || type > ProjectIO::FLOAT)
    throw std::runtime_error("a description no file can have");
  // The empty list asks for the default selection. This needs m_fileChannels, so it comes after
  // the fields are read and checked.
  SelectChannels({}, m_fileChannels, m_includedChannels);
}

ProjectIO::SampleMapping HDF5Reader::GetStoredSampleMapping() const {
  return SignedSampleMapping(m_dataType, m_signed);
}

// Counts the channels selected, not those in the file: a file with six gives 4 until another
// selection is made.
ProjectIO::Channels HDF5Reader::GetChannelsCount() const {
  return static_cast<ProjectIO::Channels>(m_includedChannels.size());
}

// Changes the host's list only; the next request that depends on channels carries it to the
// process.
void HDF5Reader::SetIncludedChannels(const std::vector<int>& channels) {
  SelectChannels(channels, m_fileChannels, m_includedChannels);
}

std::vector<std::string> HDF5Reader::GetChannelNames() {
  const std::vector<int>& channels = m_includedChannels;
  std::vector<std::string> names;
  Serialiser request;
  NQ::FileHandle message = ReaderMessages::Request(kChannelNames, request);
  ReaderMessages::WriteChannels(request, channels);
  const bool answered = m_process && m_process->Call(message, 0, [&](Serialiser& reply) {
    NQSerialisation::ReadStringList(reply, names);
  });
  // A reply with another number of names than channels selected is not used, so the caller can
  // pair names and channels by index.
  if (answered && names.size() == channels.size()) return names;
  // Without the process the names are not known; the channels still are.
  names.clear();
  // The number is the position in the selection, counted from 1, in the same form ImarisFile gives
  // a channel without a name.
  for (size_t k = 0; k < channels.size(); ++k)
    names.push_back("Channel " + std::to_string(k + 1) + ": ");
  return names;
}

Raster HDF5Reader::ReadBlockOfChannel(glm::ivec3 offset, glm::ivec3 size, int frame, int channel,
                                      int layer) {
  Serialiser request;
  NQ::FileHandle message = ReaderMessages::Request(kReadBlockOfChannel, request);
  ReaderMessages::WriteIVec3(request, offset);
  ReaderMessages::WriteIVec3(request, size);
  NQSerialisation::WriteInt(request, frame);
  NQSerialisation::WriteInt(request, channel);
  NQSerialisation::WriteInt(request, layer);
  // The expected type comes from the description taken at opening, not from the reply.
  const Raster::DataType type =
      ProjectIO::DataTypeAndChannelToRasterType(m_dataType, ProjectIO::SingleChannel);
  // CallForBlock dereferences m_process, so its callers test the pointer first.
  return m_process ? CallForBlock(message, type, size) : Raster();
}

Raster HDF5Reader::CallForBlock(const NQ::FileHandle& message, Raster::DataType type,
                                glm::ivec3 size) {
  Raster block = ReaderMessages::CallForRaster(*m_process, message, type, size);
  // The library's fault on a damaged file is the cause a failed conversion names.
  if (!block.Valid() && !m_process->GetFailure().empty()) Refuse(m_process->GetFailure());
  return block;
}

Raster HDF5Reader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  return ReadBlock(offset, size, frame, 0);
}

Raster HDF5Reader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame, int layer) {
  const std::vector<int>& channels = m_includedChannels;
  if (channels.empty() || !m_process) return Raster();
  Serialiser request;
  NQ::FileHandle message = ReaderMessages::Request(kReadBlock, request);
  ReaderMessages::WriteChannels(request, channels);
  ReaderMessages::WriteIVec3(request, offset);
  ReaderMessages::WriteIVec3(request, size);
  NQSerialisation::WriteInt(request, frame);
  NQSerialisation::WriteInt(request, layer);
  // Two to four selected channels share one raster, so the type depends on how many there are.
  const Raster::DataType type = ProjectIO::DataTypeAndChannelToRasterType(
      m_dataType, static_cast<ProjectIO::Channels>(channels.size()));
  return CallForBlock(message, type, size);
}

std::vector<std::vector<glm::vec3>> HDF5Reader::GetCounts() {
  std::vector<std::vector<glm::vec3>> lists;
  Serialiser request;
  NQ::FileHandle message = ReaderMessages::Request(kCounts, request);
  if (m_process)
    m_process->Call(message, 0, [&](Serialiser& reply) {
      NQSerialisation::ReadList(reply, lists, 4, NQSerialisation::ReadVec3List);
    });
  return lists;
}

SWCP::Graph HDF5Reader::GetSWCGraph() {
  SWCP::Graph graph;
  Serialiser request;
  NQ::FileHandle message = ReaderMessages::Request(kSWCGraph, request);
  // The graph is assigned only after ReadGraph has returned, so a reply that breaks off midway
  // leaves it empty rather than partly filled.
  if (m_process) m_process->Call(message, 0, [&](Serialiser& reply) { graph = ReadGraph(reply); });
  return graph;
}

// The result is 0 without a process as well as for histograms that hold no count; the two cannot
// be told apart from it. The method can be const because the call changes the process, not a
// member of the reader.
float HDF5Reader::GetDataRangeUsage() const {
  float usage = 0.0f;
  Serialiser request;
  NQ::FileHandle message = ReaderMessages::Request(kDataRangeUsage, request);
  ReaderMessages::WriteChannels(request, m_includedChannels);
  if (m_process)
    m_process->Call(message, 0, [&](Serialiser& reply) { NQSerialisation::ReadFloat(reply, usage); });
  return usage;
}
