/*
 * Turns blocks of 16-bit interleaved PCM into AAC packets in the output file. Samples pass from
 * the resampler into a FIFO of planar floats, then in encoder-sized frames through the base
 * class's SendAndDrain to the muxer. Open must succeed first, since Encode and Flush rely on the
 * codec, FIFO and frame it allocates. Flush comes last because it ends the encoder's stream. The
 * resampler is built only when the first usable block shows the input format.
 */
#include "platform/media/asset_writer_audio_track.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include "platform/media/codec_library.h"

namespace platform::media {

AssetWriterAudioTrack::AssetWriterAudioTrack(const AssetWriterAudioSettings& settings) : settings_(settings) {}

AssetWriterAudioTrack::~AssetWriterAudioTrack() {
  swr_free(&swr_);
  if (fifo_) av_audio_fifo_free(fifo_);
  av_frame_free(&frame_);
}

bool AssetWriterAudioTrack::Open(AVFormatContext* format, std::string* error) {
  QuietCodecLibraryLogs();
  if (settings_.channels < 1 || settings_.channels > 2 || settings_.sample_rate < 8000 ||
      settings_.sample_rate > 96000) {
    *error = "AAC needs 1 or 2 channels at 8000..96000 Hz";
    return false;
  }
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) {
    *error = "no AAC encoder";
    return false;
  }
  codec_ = avcodec_alloc_context3(codec);
  if (!codec_) {
    *error = "out of memory";
    return false;
  }
  codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
  codec_->sample_rate = settings_.sample_rate;
  av_channel_layout_default(&codec_->ch_layout, settings_.channels);
  codec_->bit_rate = std::max(settings_.bit_rate, 8000);
  // With a tick of one output sample, next_pts_ can serve as a frame's pts unchanged.
  codec_->time_base = AVRational{1, settings_.sample_rate};
  if (!OpenCodec(format, error)) return false;
  // frame_size is known only once the encoder is open. At 1024 samples the FIFO starts with room
  // for 4096 per channel, and av_audio_fifo_write enlarges it when needed.
  fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings_.channels, codec_->frame_size * 4);
  frame_ = av_frame_alloc();
  if (!fifo_ || !frame_) {
    *error = "out of memory";
    return false;
  }
  return true;
}

// Keeps the current converter while the input format stays the same, so its filter history carries
// over from block to block. After a failure swr_ is null, which makes the next block try again.
bool AssetWriterAudioTrack::Configure(int rate, int channels, std::string* error) {
  if (swr_ && rate == in_rate_ && channels == in_channels_) return true;
  swr_free(&swr_);
  AVChannelLayout in_layout;
  av_channel_layout_default(&in_layout, channels);
  int rc = swr_alloc_set_opts2(&swr_, &codec_->ch_layout, AV_SAMPLE_FMT_FLTP, codec_->sample_rate, &in_layout,
                               AV_SAMPLE_FMT_S16, rate, 0, nullptr);
  av_channel_layout_uninit(&in_layout);
  if (rc < 0 || swr_init(swr_) < 0) {
    swr_free(&swr_);
    *error = "cannot convert the PCM format";
    return false;
  }
  in_rate_ = rate;
  in_channels_ = channels;
  return true;
}

bool AssetWriterAudioTrack::Encode(const AssetWriterSample& sample, MediaTime pts, std::string* error) {
  const auto& f = sample.audio_format;
  const int channels = int(f.mChannelsPerFrame);
  const int rate = int(f.mSampleRate);
  if (f.mFormatID != kAudioFormatLinearPCM || (f.mFormatFlags & kAudioFormatFlagIsFloat) || f.mBitsPerChannel != 16 ||
      channels < 1 || channels > 8 || rate < 1000 || rate > 384000 || f.mBytesPerFrame != uint32_t(2 * channels)) {
    *error = "PCM must be 16-bit signed packed integers";
    return false;
  }
  // Takes the smaller of the stated count and what the data holds: 480 stated frames with 1600
  // bytes of stereo (4 bytes each) give 400, so swr_convert does not read past the buffer.
  const int64_t frames = std::min<int64_t>(sample.num_samples, int64_t(sample.data.size() / f.mBytesPerFrame));
  if (frames <= 0) return true;
  if (!Configure(rate, channels, error)) return false;
  // Only the first block's time is used: 0.5 s at 48000 Hz starts next_pts_ at 24000 and
  // EncodeFifo counts on from there. An invalid or negative time starts at 0.
  if (!started_) {
    MediaTime t = pts.ConvertScale(codec_->sample_rate);
    next_pts_ = t.IsValid() ? std::max<int64_t>(0, t.value) : 0;
    started_ = true;
  }
  // An upper bound that includes samples the resampler still holds from earlier calls.
  const int out_max = swr_get_out_samples(swr_, int(frames));
  std::vector<float> planes(size_t(std::max(out_max, 1)) * settings_.channels);
  std::vector<uint8_t*> out(settings_.channels);
  for (int c = 0; c < settings_.channels; ++c) out[c] = reinterpret_cast<uint8_t*>(planes.data() + size_t(c) * out_max);
  const uint8_t* in = sample.data.data();
  int converted = swr_convert(swr_, out.data(), out_max, &in, int(frames));
  if (converted < 0) {
    *error = "PCM conversion failed";
    return false;
  }
  if (converted > 0 && av_audio_fifo_write(fifo_, reinterpret_cast<void**>(out.data()), converted) < converted) {
    *error = "out of memory";
    return false;
  }
  samples_encoded_ += frames;
  return EncodeFifo(false, error);
}

// With 2500 samples queued and a frame size of 1024, two frames go out and 452 samples wait for
// the next block. With `final` set they go out too, in a last frame.
bool AssetWriterAudioTrack::EncodeFifo(bool final, std::string* error) {
  const int frame_size = codec_->frame_size > 0 ? codec_->frame_size : 1024;
  while (av_audio_fifo_size(fifo_) >= frame_size || (final && av_audio_fifo_size(fifo_) > 0)) {
    int n = std::min(frame_size, av_audio_fifo_size(fifo_));
    // The encoder may still hold references to the previous buffers, so each round drops ours and
    // allocates new ones.
    av_frame_unref(frame_);
    // A short last frame is padded with silence unless the encoder takes one.
    frame_->nb_samples = (n < frame_size && !(codec_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME))
                             ? frame_size
                             : n;
    frame_->format = codec_->sample_fmt;
    frame_->sample_rate = codec_->sample_rate;
    av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
    if (av_frame_get_buffer(frame_, 0) < 0) {
      *error = "out of memory";
      return false;
    }
    if (frame_->nb_samples > n) {
      av_samples_set_silence(frame_->data, n, frame_->nb_samples - n, settings_.channels, codec_->sample_fmt);
    }
    av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame_->data), n);
    frame_->pts = next_pts_;
    next_pts_ += frame_->nb_samples;
    if (!SendAndDrain(frame_, error)) return false;
  }
  return true;
}

bool AssetWriterAudioTrack::Flush(std::string* error) {
  if (swr_) {
    // Whatever the converter still holds.
    std::vector<float> planes(size_t(4096) * settings_.channels);
    std::vector<uint8_t*> out(settings_.channels);
    for (int c = 0; c < settings_.channels; ++c) out[c] = reinterpret_cast<uint8_t*>(planes.data() + size_t(c) * 4096);
    // Null input asks the resampler for its delayed tail, which has to reach the FIFO before the
    // final EncodeFifo.
    int n = swr_convert(swr_, out.data(), 4096, nullptr, 0);
    if (n > 0) av_audio_fifo_write(fifo_, reinterpret_cast<void**>(out.data()), n);
  }
  if (!EncodeFifo(true, error)) return false;
  return SendAndDrain(nullptr, error);
}

}  // namespace platform::media
