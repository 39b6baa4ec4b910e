/*
 * Brings stray frames to one fixed rate, sample format and channel layout, taken from the decoder
 * at construction. Conform passes matching frames through and sends others to Convert, which
 * replaces the frame's contents in place. The resampler is kept between converted frames, so a run
 * of them joins smoothly, and closed when a matching frame returns. Counts build up until Report
 * logs and clears them.
 */
#include "audio/frameformatconverter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "nqframework/nqbase/nqlog.h"

FrameFormatConverter::FrameFormatConverter(const AVCodecContext* decoder)
    : m_rate(decoder != nullptr ? decoder->sample_rate : 0),
      m_format(decoder != nullptr ? decoder->sample_fmt : AV_SAMPLE_FMT_NONE),
      m_converted(av_frame_alloc()) {
  // A deep copy, so the target stays the same if the decoder's own layout changes later.
  if (decoder != nullptr) av_channel_layout_copy(&m_layout, &decoder->ch_layout);
}

FrameFormatConverter::~FrameFormatConverter() {
  swr_free(&m_resampler);
  av_frame_free(&m_converted);
  av_channel_layout_uninit(&m_layout);
}

FrameFormatConverter::Outcome FrameFormatConverter::Conform(AVFrame* frame) {
  // A frame that names only its channel count has the layout of that
  // count: the decoder's when the counts agree, else the default one.
  if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    // Read before the uninit below, which clears the count.
    const int channels = frame->ch_layout.nb_channels;
    av_channel_layout_uninit(&frame->ch_layout);
    if (channels == m_layout.nb_channels) {
      av_channel_layout_copy(&frame->ch_layout, &m_layout);
    } else {
      av_channel_layout_default(&frame->ch_layout, channels);
    }
  }
  if (Matches(frame)) {
    // The next frames of another form start the resampler afresh rather
    // than after sound from before this one.
    if (m_resampler != nullptr && swr_is_initialized(m_resampler)) swr_close(m_resampler);
    return Outcome::kAsItWas;
  }
  // The resampler may hold back samples, so a short frame can convert successfully and still yield
  // none; it is then dropped without counting as failed.
  if (Convert(frame)) return frame->nb_samples > 0 ? Outcome::kConverted : Outcome::kDropped;
  ++m_failedCount;
  // Leaves the caller an empty frame that can be used for the next one.
  av_frame_unref(frame);
  return Outcome::kDropped;
}

bool FrameFormatConverter::Matches(const AVFrame* frame) const {
  // The layout comparison returns 0 only for equal layouts, so an error counts as a mismatch as
  // well.
  return frame->sample_rate == m_rate && frame->format == m_format &&
         av_channel_layout_compare(&frame->ch_layout, &m_layout) == 0;
}

bool FrameFormatConverter::Convert(AVFrame* frame) {
  if (m_converted == nullptr || (m_resampler == nullptr && (m_resampler = swr_alloc()) == nullptr)) return false;
  // Starting from an empty frame lets swr_convert_frame allocate the output at the size it needs.
  // It also sets up a closed resampler from the two frames' properties.
  av_frame_unref(m_converted);
  m_converted->sample_rate = m_rate;
  m_converted->format = m_format;
  av_channel_layout_copy(&m_converted->ch_layout, &m_layout);
  int result = swr_convert_frame(m_resampler, m_converted, frame);
  // Frames of yet another form: the resampler is made anew for them.
  if (result == AVERROR_INPUT_CHANGED) {
    // Closing loses any samples still held from the previous form, but lets the second call
    // configure itself from this frame.
    swr_close(m_resampler);
    result = swr_convert_frame(m_resampler, m_converted, frame);
  }
  if (result < 0) return false;
  // The stamp is copied without allowing for resampler delay; DecodedFrameReader::Prepare then
  // places the frame after the one before it.
  m_converted->pts = frame->pts;
  m_converted->best_effort_timestamp = frame->best_effort_timestamp;
  av_frame_unref(frame);
  // Hands the buffers over without copying samples and leaves m_converted blank for the next call.
  av_frame_move_ref(frame, m_converted);
  ++m_convertedCount;
  return true;
}

void FrameFormatConverter::Report(const char* name) {
  if (m_convertedCount > 0) {
    char layout[64] = "";
    av_channel_layout_describe(&m_layout, layout, sizeof layout);
    LOG_WARNING("%s: the sound changes its rate or channels partway; %zu frame(s) converted to the stream's %d Hz %s",
                name, m_convertedCount, m_rate, layout);
  }
  if (m_failedCount > 0) {
    LOG_WARNING("%s: passed over %zu sound frame(s) of another rate or channels that could not be converted", name,
                m_failedCount);
  }
  m_convertedCount = m_failedCount = 0;
}
