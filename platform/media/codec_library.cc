#include "platform/media/codec_library.h"

#include <map>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace platform::media {
namespace {

std::mutex& ProbeMutex() {
  static std::mutex m;
  return m;
}
std::map<VideoCodecFourCC, bool>& Probed() {
  static std::map<VideoCodecFourCC, bool> probed;
  return probed;
}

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
    if (codec->id == AV_CODEC_ID_HEVC) av_opt_set(c->priv_data, "x265-params", "log-level=none:info=0", 0);
  }
  const bool ok = avcodec_open2(c, codec, nullptr) >= 0;
  avcodec_free_context(&c);
  return ok;
}

bool Probe(VideoCodecFourCC codec) {
  switch (codec) {
    case VideoCodecFourCC::kH264:
      return Opens(avcodec_find_encoder_by_name("libx264"), true, AV_PIX_FMT_YUV420P) &&
             Opens(avcodec_find_decoder(AV_CODEC_ID_H264), false, AV_PIX_FMT_NONE);
    case VideoCodecFourCC::kHEVC:
      return Opens(avcodec_find_encoder_by_name("libx265"), true, AV_PIX_FMT_YUV420P) &&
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
  std::lock_guard<std::mutex> lock(ProbeMutex());
  auto it = Probed().find(codec);
  if (it != Probed().end()) return it->second;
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
    Probed().erase(codec);
  }
}

}  // namespace platform::media
