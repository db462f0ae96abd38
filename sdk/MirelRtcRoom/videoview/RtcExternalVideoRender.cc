/*
 * Turns engine frames into BGRA pictures in buffers that the application supplies. Each usable
 * frame locks the delegate, asks it for a buffer of the source's size, converts into that buffer
 * and reports it back; if any step fails, the frame is dropped without a report. Size changes go
 * straight to the same delegate, and nothing is kept between frames.
 */
#include "sdk/MirelRtcRoom/videoview/RtcExternalVideoRender.h"

#include "engine/sdk/components/video_codec/MCloudRTCCVPixelBuffer.h"

RtcExternalVideoRender::RtcExternalVideoRender(std::weak_ptr<MirelRtcApiRenderDelegate> delegate, int64_t userID)
    : apiRenderDelegate_(std::move(delegate)), userID_(userID) {}

RtcExternalVideoRender::~RtcExternalVideoRender() = default;

void RtcExternalVideoRender::renderFrame(const std::shared_ptr<MCloudRTCVideoFrame>& frame) {
  if (!frame || !frame->buffer || !frame->buffer->pixelBuffer()) return;
  auto delegate = apiRenderDelegate_.lock();
  // Checked before a buffer is requested, so no conversion is done for nobody.
  if (!delegate) return;
  const auto& source = frame->buffer->pixelBuffer();
  auto destination = delegate->onCreateInputBufferWithWidth(source->width(), source->height(), 0,
                                                            MirelRtcApiRenderDelegate::kPixelFormatBGRA, userID_);
  // Only a picture that was really converted is handed back.
  if (!destination || !convertToBGRA(source.get(), destination.get())) return;
  delegate->onPixelBufferCopyed(destination, userID_);
}

void RtcExternalVideoRender::setSize(int width, int height) {
  if (auto delegate = apiRenderDelegate_.lock()) delegate->onVideoSizeChange(width, height, userID_);
}

bool RtcExternalVideoRender::convertToBGRA(const platform::media::PixelBuffer* source,
                                           platform::media::PixelBuffer* destination) {
  using platform::media::PixelFormat;
  // Straight into the application's buffer: no intermediate copy.
  if (!source || !destination || destination->width() != source->width() ||
      destination->height() != source->height()) {
    // Nothing is scaled: a 640 by 360 source needs a destination of exactly 640 by 360.
    return false;
  }
  if (source->format() == PixelFormat::kNV12) return MCloudRTCCVPixelBuffer::NV12ToBGRA(source, destination);
  if (source->format() == PixelFormat::kI420) return MCloudRTCCVPixelBuffer::I420ToBGRA(source, destination);
  return false;
}
