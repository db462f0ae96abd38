/*
 * Makes frames that share their pixel buffer; plain new is needed because make_shared cannot reach
 * the private constructor.
 */
#include "sdk/MirelRtcRoom/model/RtcVideoFrame.h"

std::shared_ptr<RtcVideoFrame> RtcVideoFrame::frameWithPixelBuffer(
    PixelBufferRef pixelBuffer, platform::media::MediaTime time) {
  if (!pixelBuffer) return nullptr;
  return std::shared_ptr<RtcVideoFrame>(new RtcVideoFrame(std::move(pixelBuffer), time));
}
