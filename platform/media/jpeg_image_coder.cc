/*
 * Encodes and decodes single JPEG pictures, each call with its own libavcodec mjpeg context. Both
 * directions follow one path: open the coder, hand it one input, send null to end the stream, and
 * take the first output. libyuv moves the planes between PixelBuffer and AVFrame, and a failed
 * step returns an empty vector or nullptr while the deleters free what exists.
 */
#include "platform/media/jpeg_image_coder.h"

#include <libyuv.h>

#include <algorithm>
#include <cmath>

#include "platform/media/codec_library.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace platform::media {
namespace {

// The libav free functions take the address of the pointer, which the by-value parameter provides;
// the other two deleters work alike.
struct ContextDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

}  // namespace

std::vector<uint8_t> JpegImageCoder::Encode(const PixelBuffer& image, float quality) {
  QuietCodecLibraryLogs();
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (!codec) return {};
  std::unique_ptr<AVCodecContext, ContextDeleter> c(avcodec_alloc_context3(codec));
  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
  if (!c || !frame || !packet) return {};
  c->width = image.width();
  c->height = image.height();
  // Full-range 4:2:0; the copies below rearrange planes but leave sample values unscaled.
  c->pix_fmt = AV_PIX_FMT_YUVJ420P;
  // A video encoder does not open without a time base; a lone picture has no use for the rate.
  c->time_base = AVRational{1, 25};
  c->flags |= AV_CODEC_FLAG_QSCALE;
  // Quality 1 is quantiser 2, quality 0 quantiser 31.
  const int qscale = std::clamp(static_cast<int>(std::lround(31 - std::clamp(quality, 0.0f, 1.0f) * 29)), 2, 31);
  // libavcodec expects lambda units: FF_QP2LAMBDA is 118, so quantiser 17 is passed as 2006.
  c->global_quality = qscale * FF_QP2LAMBDA;
  if (avcodec_open2(c.get(), codec, nullptr) < 0) return {};
  frame->format = AV_PIX_FMT_YUVJ420P;
  frame->width = c->width;
  frame->height = c->height;
  // With the QSCALE flag the encoder takes the quantiser from each frame, so the context's value
  // is repeated here.
  frame->quality = c->global_quality;
  // Format and size must be set first, as they determine the planes allocated.
  if (av_frame_get_buffer(frame.get(), 32) < 0) return {};
  const int w = image.width(), h = image.height();
  if (image.format() == PixelFormat::kNV12) {
    libyuv::NV12ToI420(image.planeData(0), image.planeStride(0), image.planeData(1), image.planeStride(1),
                       frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1], frame->data[2],
                       frame->linesize[2], w, h);
  } else {
    // Every other format is read as three-plane I420.
    libyuv::I420Copy(image.planeData(0), image.planeStride(0), image.planeData(1), image.planeStride(1),
                     image.planeData(2), image.planeStride(2), frame->data[0], frame->linesize[0], frame->data[1],
                     frame->linesize[1], frame->data[2], frame->linesize[2], w, h);
  }
  if (avcodec_send_frame(c.get(), frame.get()) < 0 || avcodec_send_frame(c.get(), nullptr) < 0) return {};
  if (avcodec_receive_packet(c.get(), packet.get()) < 0) return {};
  // Copied because the packet is freed on return.
  return std::vector<uint8_t>(packet->data, packet->data + packet->size);
}

std::shared_ptr<PixelBuffer> JpegImageCoder::Decode(std::span<const uint8_t> jpeg) {
  QuietCodecLibraryLogs();
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return nullptr;  // no SOI marker
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
  if (!codec) return nullptr;
  std::unique_ptr<AVCodecContext, ContextDeleter> c(avcodec_alloc_context3(codec));
  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
  if (!c || !frame || !packet || avcodec_open2(c.get(), codec, nullptr) < 0) return nullptr;
  // The copy gives the decoder zeroed padding after the data, which a bare span does not promise.
  if (av_new_packet(packet.get(), static_cast<int>(jpeg.size())) < 0) return nullptr;
  std::copy(jpeg.begin(), jpeg.end(), packet->data);
  if (avcodec_send_packet(c.get(), packet.get()) < 0 || avcodec_send_packet(c.get(), nullptr) < 0) return nullptr;
  if (avcodec_receive_frame(c.get(), frame.get()) < 0 || frame->width <= 0 || frame->height <= 0) return nullptr;
  auto out = PixelBuffer::Create(PixelFormat::kI420, frame->width, frame->height);
  if (!out) return nullptr;
  const auto fmt = static_cast<AVPixelFormat>(frame->format);
  // The J formats differ from the plain ones in nominal range, not in layout, so each pair shares
  // a branch.
  if (fmt == AV_PIX_FMT_YUVJ420P || fmt == AV_PIX_FMT_YUV420P) {
    libyuv::I420Copy(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1], frame->data[2],
                     frame->linesize[2], out->planeData(0), out->planeStride(0), out->planeData(1),
                     out->planeStride(1), out->planeData(2), out->planeStride(2), frame->width, frame->height);
  } else if (fmt == AV_PIX_FMT_YUVJ422P || fmt == AV_PIX_FMT_YUV422P) {
    libyuv::I422ToI420(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1], frame->data[2],
                       frame->linesize[2], out->planeData(0), out->planeStride(0), out->planeData(1),
                       out->planeStride(1), out->planeData(2), out->planeStride(2), frame->width, frame->height);
  } else if (fmt == AV_PIX_FMT_YUVJ444P || fmt == AV_PIX_FMT_YUV444P) {
    libyuv::I444ToI420(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1], frame->data[2],
                       frame->linesize[2], out->planeData(0), out->planeStride(0), out->planeData(1),
                       out->planeStride(1), out->planeData(2), out->planeStride(2), frame->width, frame->height);
  } else {
    // Other layouts, such as greyscale, are refused.
    return nullptr;
  }
  return out;
}

}  // namespace platform::media
