/*
 * Pulls frames from the decoder and feeds it packets only when it has none ready. Next drives the
 * loop, SendPacket supplies the audio stream's packets, and Prepare puts each frame into the
 * promised time base and form before it is returned. Once the input is exhausted, the decoder is
 * flushed once and drained.
 */
#include "audio/decodedframereader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "audio/mp3utils.h"
#include "nqframework/nqbase/nqlog.h"

DecodedFrameReader::DecodedFrameReader(AVFormatContext* input, AVCodecContext* decoder, const AVCodecContext* form)
    : m_input(input),
      m_decoder(decoder),
      m_packet(av_packet_alloc()),
      m_converter(form != nullptr ? form : decoder),
      m_audio(MP3Utils::GetAudioStreamIndex(input)) {
  // Without an audio stream, packet or decoder the reader starts finished, and Next returns false
  // at once.
  m_done = m_audio < 0 || !m_packet || !decoder;
  if (!m_done) {
    m_streamBaseNum = input->streams[m_audio]->time_base.num;
    m_streamBaseDen = input->streams[m_audio]->time_base.den;
  }
}

DecodedFrameReader::~DecodedFrameReader() {
  ReportPassedOver();
  av_packet_free(&m_packet);
}

bool DecodedFrameReader::Next(AVFrame* frame) {
  while (!m_done) {
    const int ret = avcodec_receive_frame(m_decoder, frame);
    if (ret >= 0) {
      if (Prepare(frame)) return true;
      continue;
    }
    // After the flush there is nothing left to send, so EAGAIN has to end the loop too or it would
    // spin.
    if (ret == AVERROR_EOF || (ret == AVERROR(EAGAIN) && m_flushed)) break;
    // A decoder that splits a packet into frames refuses its damaged part
    // here rather than when it is sent.
    if (ret != AVERROR(EAGAIN)) ++m_passedOver;
    if (!m_flushed && !SendPacket()) {
      // The null packet may be sent only once; it makes the decoder give up the frames it still
      // holds.
      m_flushed = true;
      if (avcodec_send_packet(m_decoder, nullptr) < 0) break;
    }
  }
  m_done = true;
  ReportPassedOver();
  return false;
}

double DecodedFrameReader::Seconds(const AVFrame* frame) const {
  return frame->pts == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(frame->pts) * av_q2d(m_decoder->time_base);
}

bool DecodedFrameReader::SendPacket() {
  while (av_read_frame(m_input, m_packet) >= 0) {
    if (m_packet->stream_index != m_audio) {
      av_packet_unref(m_packet);
      continue;
    }
    const int sent = avcodec_send_packet(m_decoder, m_packet);
    // The decoder keeps its own reference to the data, so the packet is released whether it was
    // accepted or not.
    av_packet_unref(m_packet);
    if (sent >= 0) return true;
    ++m_passedOver;
  }
  return false;
}

void DecodedFrameReader::ReportPassedOver() {
  const char* name = m_input->url ? m_input->url : "sound";
  m_converter.Report(name);
  if (m_passedOver == 0) return;
  LOG_WARNING("%s: passed over %zu sound packet(s) the decoder refused", name, m_passedOver);
  // Reset so that the destructor does not repeat a warning given at the end of input.
  m_passedOver = 0;
}

bool DecodedFrameReader::Prepare(AVFrame* frame) {
  const AVRational streamBase{m_streamBaseNum, m_streamBaseDen};
  // Frames arrive stamped in the stream's time base. With a stream base of 1/14112000 and a
  // decoder base of 1/44100, 368640 becomes 1152.
  if (frame->pts != AV_NOPTS_VALUE) frame->pts = av_rescale_q(frame->pts, streamBase, m_decoder->time_base);
  if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
    frame->best_effort_timestamp = av_rescale_q(frame->best_effort_timestamp, streamBase, m_decoder->time_base);
  }
  const FrameFormatConverter::Outcome form = m_converter.Conform(frame);
  if (form == FrameFormatConverter::Outcome::kDropped) return false;
  if (frame->pts != AV_NOPTS_VALUE) {
    // The demuxer times a frame of another form by the stream's rate (raw
    // ADTS does), so a converted frame follows the one before it.
    const bool follows = form == FrameFormatConverter::Outcome::kConverted || frame->pts < m_lastEnd;
    // If the last frame ended at 2304, one stamped 2000 moves to 2304, while an unconverted one
    // stamped 2400 keeps its gap. The first stamped frame has nothing to follow and keeps its
    // time.
    if (m_stamped && follows) frame->pts = frame->best_effort_timestamp = m_lastEnd;
    m_stamped = true;
    // Adding a sample count to a time works only because the decoder's time base is one over its
    // sample rate.
    m_lastEnd = frame->pts + frame->nb_samples;
  }
  return true;
}
