/*
 * Finds out whether libavcodec can really serve a codec, and remembers the answer.
 * VideoCodecUsable looks in a map under a mutex and on a miss runs Probe, which checks an encoder
 * and a decoder through Opens; an opened encoder must also turn a test picture into at least one
 * packet. Tests write to the same map to override an answer.
 */
#include "platform/media/codec_library.h"

#include <cstring>
#include <map>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace platform::media {
namespace {

// Function-local statics are built on first use, so a call during static initialisation elsewhere
// still finds the mutex and the map ready.
std::mutex& ProbeMutex() {
  static std::mutex m;
  return m;
}
std::map<VideoCodecFourCC, bool>& Probed() {
  static std::map<VideoCodecFourCC, bool> probed;
  return probed;
}

// One grey picture in and the encoder drained: what a session does, and some encoders free
// their state only once they were used.
bool EncodesAFrame(AVCodecContext* c) {
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  bool ok = frame && packet;
  if (ok) {
    frame->format = c->pix_fmt;
    frame->width = c->width;
    frame->height = c->height;
    ok = av_frame_get_buffer(frame, 32) >= 0;
  }
  if (ok) {
    for (int plane = 0; plane < 3 && frame->data[plane]; ++plane) {
      // In 4:2:0 the chroma planes have half the rows: 64 for luma and 32 for each chroma plane of
      // the 64x64 test picture. Filling whole rows by linesize covers the padding too.
      const int rows = plane == 0 ? c->height : c->height / 2;
      std::memset(frame->data[plane], 128, static_cast<size_t>(frame->linesize[plane]) * rows);
    }
    // The null frame marks the end of input, so an encoder that holds pictures back releases them
    // to the loop below.
    ok = avcodec_send_frame(c, frame) >= 0 && avcodec_send_frame(c, nullptr) >= 0;
    int got = 0;
    while (ok && avcodec_receive_packet(c, packet) >= 0) {
      ++got;
      av_packet_unref(packet);
    }
    ok = ok && got > 0;
  }
  // Both free functions accept a null pointer, so a failed allocation above needs no separate
  // exit.
  av_packet_free(&packet);
  av_frame_free(&frame);
  return ok;
}

// A null codec means the library was built without it and counts as unusable. The format matters
// to encoders alone; decoders are opened with no settings.
bool Opens(const AVCodec* codec, bool encoder, AVPixelFormat format) {
  if (!codec) return false;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) return false;
  if (encoder) {
    c->width = 64;
    c->height = 64;
    c->pix_fmt = format;
    c->time_base = AVRational{1, 25};
    c->framerate = AVRational{25, 1};
    c->bit_rate = 200000;
    c->thread_count = 1;
  }
  bool ok = avcodec_open2(c, codec, nullptr) >= 0;
  if (ok && encoder) ok = EncodesAFrame(c);
  avcodec_free_context(&c);
  return ok;
}

bool Probe(VideoCodecFourCC codec) {
  switch (codec) {
    case VideoCodecFourCC::kH264:
      return Opens(avcodec_find_encoder_by_name("libx264"), true, AV_PIX_FMT_YUV420P) &&
             Opens(avcodec_find_decoder(AV_CODEC_ID_H264), false, AV_PIX_FMT_NONE);
    case VideoCodecFourCC::kHEVC:
      // The encoder is looked up, not opened: libx265 keeps a little of every encoder it opens
      // until the process ends, and the sessions open one when they need it.
      return avcodec_find_encoder_by_name("libx265") != nullptr &&
             Opens(avcodec_find_decoder(AV_CODEC_ID_HEVC), false, AV_PIX_FMT_NONE);
    case VideoCodecFourCC::kH263:
      return Opens(avcodec_find_encoder_by_name("h263p"), true, AV_PIX_FMT_YUV420P) &&
             Opens(avcodec_find_decoder(AV_CODEC_ID_H263), false, AV_PIX_FMT_NONE);
    case VideoCodecFourCC::kJPEG:
      return Opens(avcodec_find_encoder(AV_CODEC_ID_MJPEG), true, AV_PIX_FMT_YUVJ420P) &&
             Opens(avcodec_find_decoder(AV_CODEC_ID_MJPEG), false, AV_PIX_FMT_NONE);
  }
  return false;
}

}  // namespace

void QuietCodecLibraryLogs() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

bool VideoCodecUsable(VideoCodecFourCC codec) {
  // Held during the probe as well, so a second thread asking for the same codec waits for the
  // answer instead of probing again.
  std::lock_guard<std::mutex> lock(ProbeMutex());
  auto it = Probed().find(codec);
  if (it != Probed().end()) return it->second;
  // Comes before the probe, so that the trial encoder's informational output is kept off the
  // console too.
  QuietCodecLibraryLogs();
  const bool usable = Probe(codec);
  Probed()[codec] = usable;
  return usable;
}

void SetVideoCodecUsableForTesting(VideoCodecFourCC codec, std::optional<bool> usable) {
  std::lock_guard<std::mutex> lock(ProbeMutex());
  if (usable) {
    Probed()[codec] = *usable;
  } else {
    // Erasing the entry makes the next VideoCodecUsable call probe afresh.
    Probed().erase(codec);
  }
}

}  // namespace platform::media
