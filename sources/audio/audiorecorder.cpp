/*
 * Turns blocks of samples into encoded packets in a file, with MP3Utils setting up and closing the
 * container and encoder. Start opens the output and resets the counters, EncodeSamples cuts each
 * block into chunks for EncodeChunk, and Stop closes the file and reports whether it is whole.
 * StartRecording only picks and creates the folder before it calls Start. A failed write sets
 * m_writeFailed, which turns later samples away while the state stays Recording until Stop.
 */
#include "audio/audiorecorder.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "audio/ffmpegerrortext.h"
#include "audio/mp3utils.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// Makes the folder and every missing parent, top down (MkDir wants an
// existing parent). False when one cannot be made.
bool MakeFolders(const boost::filesystem::path& folder) {
  boost::filesystem::path at;
  for (const auto& part : folder) {
    // For "/a/b" the path grows through "/", "/a" and "/a/b", so each parent exists before its
    // child is made.
    at /= part;
    if (NQ::FileSystem::IsDirectory(at, NQ::Location::WorkingDir)) continue;
    try {
      if (!NQ::FileSystem::MkDir(at)) return false;
    } catch (const std::exception& error) {
      LOG_ERROR("Folder %s could not be made: %s", at.string().c_str(), error.what());
      return false;
    }
  }
  return true;
}

}  // namespace

AudioRecorder::~AudioRecorder() {
  // Stop needs the open output that only a running recording has, so an idle recorder skips it.
  if (m_state == Recording) Stop();
}

bool AudioRecorder::Start(const std::string& basePath, int format) {
  if (m_state == Recording) {
    LOG_ERROR("Cannot record; AudioRecorder is already recording.");
    return false;
  }
  const std::string path = basePath + (format == 1 ? ".wav" : ".mp3");
  if (!MP3Utils::OpenOutputFile(path.c_str(), &m_avFormatContext, &m_encoder)) return false;
  m_audioFrame = av_frame_alloc();
  VQASSERT(m_audioFrame, "Could not allocate audio frame");
  if (!m_audioFrame) {
    // Closed first, then deleted, so that no empty recording is left behind.
    MP3Utils::CloseOutputFile(&m_avFormatContext, &m_encoder);
    NQ::FileSystem::Delete(path, NQ::Location::WorkingDir);
    return false;
  }
  m_path = path;
  m_writeFailed = false;
  m_samplesWritten = 0;
  m_lastWrittenDts = -1;
  m_framesEncoded = 0;
  // Set last: every earlier return leaves the recorder idle.
  m_state = Recording;
  return true;
}

bool AudioRecorder::StartRecording() {
  if (m_recordingFolder.empty()) {
    m_recordingFolder =
        NQ::FileSystem::GetAbsolutePath(NQ::FileSystem::GenDateTimeSecStr(), NQ::Location::UserMusic).string();
  }
  // Runs for every clip, so a folder removed between clips is made again, and one that could not
  // be made is tried again under the same name.
  if (!MakeFolders(m_recordingFolder)) return false;
  return Start(m_recordingFolder + "/" + NQ::FileSystem::GenDateTimeSecStr(), 0);
}

void AudioRecorder::EncodeSamples(const void* samples, int bytes) {
  if (m_state != Recording || m_writeFailed || !samples || bytes <= 0) return;
  // Two bytes per mono sample: a frame_size of 1152 gives chunks of 2304 bytes, and the last chunk
  // takes what remains. frame_size must be above 0, because the loop advances by it.
  const int chunkBytes = m_encoder->frame_size * 2;
  const auto* data = static_cast<const uint8_t*>(samples);
  for (int at = 0; at < bytes; at += chunkBytes) EncodeChunk(data + at, std::min(chunkBytes, bytes - at));
}

// The frame is reused and points into the caller's samples without owning them. They need to last
// only for this call, since the encoder copies data that is not reference counted.
void AudioRecorder::EncodeChunk(const uint8_t* chunk, int bytes) {
  m_audioFrame->nb_samples = bytes / 2;
  m_audioFrame->format = m_encoder->sample_fmt;
  m_audioFrame->sample_rate = m_encoder->sample_rate;
  av_channel_layout_copy(&m_audioFrame->ch_layout, &m_encoder->ch_layout);
  // The time of the chunk's first sample in encoder ticks. Multiplying before dividing keeps the
  // integer result exact: with a time base of 1/48000 at 48000 Hz, 2708 earlier samples give pts
  // 2708.
  m_audioFrame->pts = m_encoder->time_base.den * m_samplesWritten / m_encoder->sample_rate;
  int ret = avcodec_fill_audio_frame(m_audioFrame, m_encoder->ch_layout.nb_channels, m_encoder->sample_fmt, chunk,
                                     m_encoder->frame_size * 2, 1);
  VQASSERT(ret >= 0, "Error filling audio frame");
  if (ret < 0) return;
  // Counted before the encoder answers, so a refused chunk leaves a gap in time rather than moving
  // later sound forward.
  m_samplesWritten += m_audioFrame->nb_samples;
  ret = avcodec_send_frame(m_encoder, m_audioFrame);
  if (ret == 0) ++m_framesEncoded;
  if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
    VQASSERT(ret == 0, "Error encoding audio frame");
  }
  AVPacket* packet = av_packet_alloc();
  // AVERROR(EAGAIN) is normal here: the encoder wants more input before it yields a packet.
  ret = avcodec_receive_packet(m_encoder, packet);
  if (ret == 0) {
    packet->stream_index = 0;
    // Muxers commonly refuse a timestamp that does not advance, and such an error would end the
    // recording, so a packet repeating the last dts is left out. The comparison comes before
    // rescaling, so both values are in the encoder's time base.
    if (packet->dts != m_lastWrittenDts) {
      m_lastWrittenDts = packet->dts;
      // The muxer may have chosen its own time base for the stream, so the encoder's ticks are
      // converted.
      av_packet_rescale_ts(packet, m_encoder->time_base, m_avFormatContext->streams[0]->time_base);
      ret = av_interleaved_write_frame(m_avFormatContext, packet);
      // The file's buffer keeps a failed write of its own (a full disk),
      // which the muxer does not return; every later packet would fail alike.
      const AVIOContext* file = m_avFormatContext->pb;
      if (ret >= 0 && file != nullptr && file->error < 0) ret = file->error;
      if (ret < 0) {
        LOG_ERROR("The recording %s could not be written: %s", m_path.c_str(), FFmpegErrorText(ret).c_str());
        m_writeFailed = true;
      }
    }
  } else if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
    VQASSERT(ret == 0, "Error receiving audio packet");
  }
  av_packet_free(&packet);
}

bool AudioRecorder::Stop() {
  const bool closed = MP3Utils::CloseOutputFile(&m_avFormatContext, &m_encoder);
  // A failed write was already logged with its cause, so only a failure first met on closing is
  // reported here.
  if (!closed && !m_writeFailed) LOG_ERROR("The recording %s could not be written whole", m_path.c_str());
  av_frame_free(&m_audioFrame);
  m_state = Idle;
  return closed && !m_writeFailed;
}

std::vector<std::string> AudioRecorder::GetRecordedFiles() const {
  std::vector<std::string> names;
  if (!m_recordingFolder.empty()) NQ::FileSystem::GetFileList(m_recordingFolder + "/*", names);
  return names;
}
