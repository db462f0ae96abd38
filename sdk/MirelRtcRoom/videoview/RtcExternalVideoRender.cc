#include "sdk/MirelRtcRoom/videoview/RtcExternalVideoRender.h"

extern "C" {
#include <libswscale/swscale.h>
}

RtcExternalVideoRender::RtcExternalVideoRender(std::weak_ptr<MirelRtcApiRenderDelegate> delegate, int64_t userID)
    : apiRenderDelegate_(std::move(delegate)), userID_(userID) {}

RtcExternalVideoRender::~RtcExternalVideoRender() { sws_freeContext(sws_); }

void RtcExternalVideoRender::renderFrame(const std::shared_ptr<MCloudRTCVideoFrame>& frame) {
  if (!frame || !frame->buffer || !frame->buffer->pixelBuffer()) return;
  auto delegate = apiRenderDelegate_.lock();
  if (!delegate) return;
  const auto& source = frame->buffer->pixelBuffer();
  auto destination = delegate->onCreateInputBufferWithWidth(source->width(), source->height(), 0,
                                                            MirelRtcApiRenderDelegate::kPixelFormatBGRA, userID_);
  // Only a picture that was really converted is handed back.
  if (!destination || !convertToBGRA(source.get(), destination.get(), &sws_)) return;
  delegate->onPixelBufferCopyed(destination, userID_);
}

void RtcExternalVideoRender::setSize(int width, int height) {
  if (auto delegate = apiRenderDelegate_.lock()) delegate->onVideoSizeChange(width, height, userID_);
}

bool RtcExternalVideoRender::convertToBGRA(const platform::media::PixelBuffer* source,
                                           platform::media::PixelBuffer* destination, SwsContext** cache) {
  using platform::media::PixelFormat;
  if (!source || !destination || destination->format() != PixelFormat::kBGRA ||
      destination->width() != source->width() || destination->height() != source->height()) {
    return false;
  }
  AVPixelFormat in;
  switch (source->format()) {
    case PixelFormat::kNV12: in = AV_PIX_FMT_NV12; break;
    case PixelFormat::kI420: in = AV_PIX_FMT_YUV420P; break;
    default: return false;
  }
  const int w = source->width();
  const int h = source->height();
  // Straight into the application's buffer: no intermediate copy.
  SwsContext* local = nullptr;
  SwsContext** slot = cache ? cache : &local;
  *slot = sws_getCachedContext(*slot, w, h, in, w, h, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
  SwsContext* sws = *slot;
  if (!sws) return false;
  int srcRange, dstRange, brightness, contrast, saturation;
  int *invTable, *table;
  if (sws_getColorspaceDetails(sws, &invTable, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation) >= 0) {
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(sws, bt601, 1 /* full-range source */, bt601, 1, brightness, contrast, saturation);
  }
  const uint8_t* src[4] = {source->planeData(0), source->planeData(1), source->planeData(2), nullptr};
  int srcStride[4] = {source->planeStride(0), source->planeStride(1), source->planeStride(2), 0};
  uint8_t* dst[4] = {destination->planeData(0), nullptr, nullptr, nullptr};
  int dstStride[4] = {destination->planeStride(0), 0, 0, 0};
  const int rows = sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
  if (!cache) sws_freeContext(local);
  return rows == h;
}
