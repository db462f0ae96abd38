/*
 * Turns pictures into H.264 packets in the output file. Encode places each picture on a 90000 Hz
 * clock, Convert brings it to I420 at the output size in the one reused frame, and SendAndDrain
 * passes that frame to the encoder and the packets to the muxer. Open has to succeed first, as it
 * creates the encoder and the frame. last_pts_ keeps the written times strictly rising.
 */
#include "platform/media/asset_writer_video_track.h"

#include <libyuv.h>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include "platform/media/codec_library.h"

namespace platform::media {

AssetWriterVideoTrack::AssetWriterVideoTrack(const AssetWriterVideoSettings& settings) : settings_(settings) {}

AssetWriterVideoTrack::~AssetWriterVideoTrack() { av_frame_free(&frame_); }

bool AssetWriterVideoTrack::Open(AVFormatContext* format, std::string* error) {
  QuietCodecLibraryLogs();
  const int w = settings_.width, h = settings_.height;
  // I420 halves the chroma planes in both directions, so even sizes make w / 2 by h / 2 exact.
  if (w < 2 || h < 2 || w > 8192 || h > 8192 || (w & 1) || (h & 1)) {
    *error = "video size must be even and within 2..8192";
    return false;
  }
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) {
    *error = "no H.264 encoder";
    return false;
  }
  codec_ = avcodec_alloc_context3(codec);
  if (!codec_) {
    *error = "out of memory";
    return false;
  }
  const int fps = std::clamp(settings_.expected_frame_rate, 1, 240);
  codec_->width = w;
  codec_->height = h;
  codec_->pix_fmt = AV_PIX_FMT_YUV420P;
  // The encoder ticks at the rate Encode converts to, so t.value can be used directly as the
  // frame's pts.
  codec_->time_base = AVRational{1, kTimescale};
  codec_->framerate = AVRational{fps, 1};
  // Without an explicit interval, 25 frames per second gives a key frame at least every 50 frames.
  codec_->gop_size = settings_.max_key_frame_interval > 0 ? settings_.max_key_frame_interval : fps * 2;
  // Baseline profile has no B-frames; without them packets also leave the encoder in presentation
  // order.
  codec_->max_b_frames = 0;
  codec_->bit_rate = std::max(settings_.average_bit_rate, 10000);
  codec_->thread_count = 2;
  // These are libx264's private options and are read when the encoder opens, so they must come
  // before OpenCodec.
  av_opt_set(codec_->priv_data, "preset", "veryfast", 0);
  av_opt_set(codec_->priv_data, "tune", "zerolatency", 0);
  av_opt_set(codec_->priv_data, "profile", "baseline", 0);
  if (!OpenCodec(format, error)) return false;
  stream_->avg_frame_rate = AVRational{fps, 1};
  // Brings any rotation into 0..359, so -90 becomes 270 and 360 becomes 0, which needs no matrix.
  // The stream exists only after OpenCodec.
  if (const int turn = ((settings_.rotation % 360) + 360) % 360; turn != 0) {
    auto* matrix = reinterpret_cast<int32_t*>(
        av_stream_new_side_data(stream_, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9));
    if (!matrix) {
      *error = "out of memory";
      return false;
    }
    av_display_rotation_set(matrix, double(turn));
  }
  frame_ = av_frame_alloc();
  if (!frame_) {
    *error = "out of memory";
    return false;
  }
  frame_->format = AV_PIX_FMT_YUV420P;
  frame_->width = w;
  frame_->height = h;
  if (av_frame_get_buffer(frame_, 32) < 0) {
    *error = "out of memory";
    return false;
  }
  return true;
}

// Fills frame_ from the picture by one of three routes: a plain conversion or copy when the size
// matches, a crop and scale of the I420 planes, or, for NV12, the same after unpacking into
// scratch_. Any format other than NV12 is read as three-plane I420.
bool AssetWriterVideoTrack::Convert(const PixelBuffer& image) {
  // The encoder may still refer to the buffers of the previous picture; this gives the frame new
  // ones in that case, so that picture is not overwritten.
  if (av_frame_make_writable(frame_) < 0) return false;
  const int w = settings_.width, h = settings_.height;
  const int sw = image.width(), sh = image.height();
  uint8_t* dy = frame_->data[0];
  uint8_t* du = frame_->data[1];
  uint8_t* dv = frame_->data[2];
  const int ly = frame_->linesize[0], lu = frame_->linesize[1], lv = frame_->linesize[2];
  const bool nv12 = image.format() == PixelFormat::kNV12;
  if (sw == w && sh == h) {
    if (nv12) {
      return libyuv::NV12ToI420(image.planeData(0), image.planeStride(0), image.planeData(1), image.planeStride(1),
                                dy, ly, du, lu, dv, lv, w, h) == 0;
    }
    return libyuv::I420Copy(image.planeData(0), image.planeStride(0), image.planeData(1), image.planeStride(1),
                            image.planeData(2), image.planeStride(2), dy, ly, du, lu, dv, lv, w, h) == 0;
  }
  const uint8_t* sy;
  const uint8_t* su;
  const uint8_t* sv;
  int sly, slu, slv;
  if (nv12) {
    // Chroma sizes round up, so a source 641 wide has 321 chroma columns.
    const int cw = (sw + 1) / 2, ch = (sh + 1) / 2;
    scratch_.resize(size_t(sw) * sh + 2 * size_t(cw) * ch);
    uint8_t* y = scratch_.data();
    uint8_t* u = y + size_t(sw) * sh;
    uint8_t* v = u + size_t(cw) * ch;
    if (libyuv::NV12ToI420(image.planeData(0), image.planeStride(0), image.planeData(1), image.planeStride(1), y, sw,
                           u, cw, v, cw, sw, sh) != 0) {
      return false;
    }
    sy = y, su = u, sv = v, sly = sw, slu = cw, slv = cw;
  } else {
    sy = image.planeData(0), su = image.planeData(1), sv = image.planeData(2);
    sly = image.planeStride(0), slu = image.planeStride(1), slv = image.planeStride(2);
  }
  // Aspect fill: the largest centred region of the source with the output's shape.
  const double scale = std::max(double(w) / sw, double(h) / sh);
  // For 1920x1080 into 640x480 the scale is max(0.333, 0.444) = 0.444, which gives a region of
  // 1440x1080 starting at x = 240, y = 0.
  int cw = std::min(sw, int(std::lround(w / scale)));
  int ch = std::min(sh, int(std::lround(h / scale)));
  cw = std::max(2, cw & ~1);
  ch = std::max(2, ch & ~1);
  // Even offsets keep luma and chroma aligned, since the chroma planes start at exactly half of cx
  // and cy.
  const int cx = ((sw - cw) / 2) & ~1;
  const int cy = ((sh - ch) / 2) & ~1;
  return libyuv::I420Scale(sy + size_t(cy) * sly + cx, sly, su + size_t(cy / 2) * slu + cx / 2, slu,
                           sv + size_t(cy / 2) * slv + cx / 2, slv, std::min(cw, sw), std::min(ch, sh), dy, ly, du,
                           lu, dv, lv, w, h, libyuv::kFilterBilinear) == 0;
}

bool AssetWriterVideoTrack::Encode(const AssetWriterSample& sample, MediaTime pts, std::string* error) {
  if (!sample.image_buffer) {
    *error = "a video sample without a picture";
    return false;
  }
  MediaTime t = pts.ConvertScale(kTimescale);
  // last_pts_ starts at -1, so time 0 is accepted and negative times are dropped. At 90000 ticks
  // per second, 1/30 s is 3000. A dropped picture still returns true and is not counted in
  // samples_encoded_.
  if (!t.IsValid() || t.value <= last_pts_) return true;  // not after the previous picture
  if (!Convert(*sample.image_buffer)) {
    *error = "cannot convert the picture";
    return false;
  }
  last_pts_ = t.value;
  frame_->pts = t.value;
  if (!SendAndDrain(frame_, error)) return false;
  ++samples_encoded_;
  return true;
}

// Converted pictures are not queued here, so ending the encoder's stream is all that remains.
bool AssetWriterVideoTrack::Flush(std::string* error) { return SendAndDrain(nullptr, error); }

}  // namespace platform::media
