/*
 * Runs TCF reading as a conversation with a separate process. OpenFile starts that process with a
 * handler, Serve, that keeps one TCFFile between requests; OpenInProcess sends the open request
 * and copies the answer into this reader's members, from which the getters answer without a
 * further call. ReadBlock then sends one request per box and carries the channel selection in it.
 * The two sides share nothing but these messages, so each value must be read in the order in which
 * it was written.
 */
#include "foundation/voxels/readers/hdf5/tcfreader.h"

#include "foundation/voxels/readers/shared/channelselection.h"
#include "foundation/voxels/readers/shared/readerprocess.h"
#include "foundation/voxels/readers/hdf5/tcffile.h"
#include "foundation/voxels/readers/shared/voxelunit.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"

using NQSerialisation::Serialiser;

namespace {

// The requests the reader's process serves.
enum TcfOperation : int32_t { kTcfOpen = 1, kTcfReadBlock = 2 };

// What an open answers: whether it opened, whether the file holds both
// images (and none was chosen), the notice for the user, the cause of a
// refusal, then the description of what was opened.
void WriteOpened(Serialiser& s, TCFFile& file, bool opened) {
  // The first four values are sent for failed opens too, and the rest only after a success.
  // OpenInProcess and ReadDescription read them back in this order, so a change here needs the
  // same change there.
  NQSerialisation::WriteBool(s, opened);
  NQSerialisation::WriteBool(s, file.HoldsBothImages());
  NQSerialisation::WriteString(s, file.GetNotice());
  NQSerialisation::WriteString(s, file.GetRefusal());
  if (!opened) return;
  NQSerialisation::WriteBool(s, file.ReadsRefractiveIndex());
  NQSerialisation::WriteInt(s, file.GetFileChannelCount());
  NQSerialisation::WriteInt(s, file.GetFrameCount());
  ReaderMessages::WriteIVec3(s, file.GetSize());
  NQSerialisation::WriteVec3(s, file.GetVoxelDimensions());
  NQSerialisation::WriteInt(s, file.GetDataType());
}

// Serves one request with the file, which the first request opens.
void Serve(std::unique_ptr<TCFFile>& file, Serialiser& in, Serialiser& out) {
  int32_t operation = 0;
  NQSerialisation::ReadInt(in, operation);
  if (operation == kTcfOpen) {
    std::string path;
    int32_t image = 0;
    NQSerialisation::ReadString(in, path);
    NQSerialisation::ReadInt(in, image);
    // A second open, sent once the user has picked an image, starts from a new TCFFile and keeps
    // nothing of the first attempt.
    file = std::make_unique<TCFFile>();
    const bool opened = file->OpenFile(path, static_cast<TCFFile::Image>(image));
    WriteOpened(out, *file, opened);
    return;
  }
  // A read that comes before any open is turned away here as well, which keeps the calls below off
  // a null file.
  if (!file || operation != kTcfReadBlock)
    throw std::runtime_error("an unknown request " + std::to_string(operation));
  // The selection comes with each read and is applied before it, so the file needs no request of
  // its own for a changed selection.
  file->SetIncludedChannels(ReaderMessages::ReadChannels(in));
  const glm::ivec3 offset = ReaderMessages::ReadIVec3(in);
  const glm::ivec3 size = ReaderMessages::ReadIVec3(in);
  int32_t frame = 0;
  NQSerialisation::ReadInt(in, frame);
  ReaderMessages::WriteRaster(out, file->ReadBlock(offset, size, frame));
}

}  // namespace

// Constructor and destructor are defined here because the header only declares ReaderProcess, and
// unique_ptr needs the complete type to delete it.
TCFReader::TCFReader() = default;

TCFReader::~TCFReader() = default;

// With a frame count of 0 no frame number is in range, so ReadBlock refuses every read until an
// open succeeds.
void TCFReader::Forget() {
  m_process.reset();
  m_fileChannels = 0;
  m_frameCount = 0;
  m_size = glm::ivec3(0);
  m_voxelDimensions = glm::vec3(1.0f);
  m_dataType = ProjectIO::FLOAT;
  m_includedChannels.clear();
}

bool TCFReader::OpenFile(std::string path, Image image) {
  Forget();
  const std::string native = NQ::FileSystem::GetNativePathString(path);
  m_process = std::make_unique<ReaderProcess>("TCF reader for " + native);
  // The shared_ptr keeps the closure copyable, which a captured unique_ptr would not. The inner
  // pointer is the slot that Serve fills on the first open and finds again on later requests.
  const bool started = m_process->Start(
      [file = std::shared_ptr<std::unique_ptr<TCFFile>>(new std::unique_ptr<TCFFile>())](
          Serialiser& in, Serialiser& out) { Serve(*file, in, out); });
  bool bothImages = false;
  bool opened = started && OpenInProcess(native, image, bothImages);
  if (!opened && bothImages) {
    const int answer = Ask({"Cancel", "RI", "FL"},
                           "Which image type would you like to create a Velquor project from?");
    // The answer is the index of the button: 0 leaves the open failed, 1 reads RI and any other
    // value FL. The same process serves the second attempt.
    if (answer != 0)
      opened = OpenInProcess(native, answer == 1 ? Image::RI : Image::FL, bothImages);
  }
  // ReadDescription writes straight into the members, so a failed open has to clear whatever it
  // left there.
  if (!opened) {
    Forget();
    return false;
  }
  if (m_fileChannels > kMostChannelsRead) Warn(LeftOutChannelsWarning(native, m_fileChannels));
  return true;
}

bool TCFReader::OpenInProcess(const std::string& path, Image image, bool& bothImages) {
  Serialiser request;
  NQ::FileHandle message = ReaderMessages::Request(kTcfOpen, request);
  NQSerialisation::WriteString(request, path);
  // Ask is the file's Either: the question is asked here.
  NQSerialisation::WriteInt(request, static_cast<int32_t>(image));
  bool opened = false;
  std::string notice, refusal;
  const bool answered = m_process->Call(message, 0, [&](Serialiser& reply) {
    NQSerialisation::ReadBool(reply, opened);
    NQSerialisation::ReadBool(reply, bothImages);
    NQSerialisation::ReadString(reply, notice);
    NQSerialisation::ReadString(reply, refusal);
    if (opened) ReadDescription(reply);
  });
  // The cause is kept before the result is looked at, so every failing path below has it. A file
  // holding both images sends neither cause nor notice, and the user sees only the question.
  if (!refusal.empty()) Refuse(refusal);
  if (!answered) {
    NotificationMessage("Failed to open TCF file");
    return false;
  }
  // The notice goes through "%s" so that a percent sign in it is not taken for a format.
  if (!notice.empty()) NotificationMessage("%s", notice.c_str());
  return opened;
}

void TCFReader::ReadDescription(Serialiser& reply) {
  NQSerialisation::ReadBool(reply, m_refractiveIndex);
  NQSerialisation::ReadInt(reply, m_fileChannels);
  NQSerialisation::ReadInt(reply, m_frameCount);
  m_size = ReaderMessages::ReadIVec3(reply);
  NQSerialisation::ReadVec3(reply, m_voxelDimensions);
  int32_t type = 0;
  NQSerialisation::ReadInt(reply, type);
  m_dataType = static_cast<ProjectIO::DataType>(type);
  // The values come from another process that parsed a possibly damaged file, so they are checked
  // before use. A size of (512, 512, 0), for example, fails on its z axis and throws.
  if (glm::any(glm::lessThan(m_size, glm::ivec3(1))) || m_frameCount < 1 || m_fileChannels < 1 ||
      type < ProjectIO::UINT8 || type > ProjectIO::FLOAT)
    throw std::runtime_error("a description no file can have");
  SelectChannels({}, m_fileChannels, m_includedChannels);
}

ProjectIO::Channels TCFReader::GetChannelsCount() const {
  return static_cast<ProjectIO::Channels>(std::min<size_t>(m_includedChannels.size(), 4));
}

// Nothing is sent here; the next ReadBlock passes the new selection on.
void TCFReader::SetIncludedChannels(const std::vector<int>& channels) {
  SelectChannels(channels, m_fileChannels, m_includedChannels);
}

std::string TCFReader::GetVoxelUnit() const { return kMicrometreUnit; }

Raster TCFReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  if (frame < 0 || frame >= m_frameCount || m_includedChannels.empty() || !m_process) {
    LOG_ERROR("TCF frame %d is not in the image", frame);
    return Raster();
  }
  Serialiser request;
  NQ::FileHandle message = ReaderMessages::Request(kTcfReadBlock, request);
  ReaderMessages::WriteChannels(request, m_includedChannels);
  ReaderMessages::WriteIVec3(request, offset);
  ReaderMessages::WriteIVec3(request, size);
  NQSerialisation::WriteInt(request, frame);
  // The expected raster type follows from the sample type and the number of selected channels, not
  // the number in the file.
  const Raster::DataType type = ProjectIO::DataTypeAndChannelToRasterType(
      m_dataType, static_cast<ProjectIO::Channels>(m_includedChannels.size()));
  Raster block = ReaderMessages::CallForRaster(*m_process, message, type, size);
  // The library's fault on a damaged file is the cause a failed conversion names.
  if (!block.Valid() && !m_process->GetFailure().empty()) Refuse(m_process->GetFailure());
  return block;
}
