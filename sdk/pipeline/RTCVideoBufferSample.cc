/*
 * Converts between pictures with a time and the sample buffers that the plug-ins exchange.
 */
#include "sdk/pipeline/RTCVideoBufferSample.h"

std::shared_ptr<platform::media::CaptureSampleBuffer> RTCSampleBufferFromPixelBuffer(
    std::shared_ptr<platform::media::PixelBuffer> pixelBuffer, platform::media::MediaTime time) {
  // The format is made in its own statement, before pixelBuffer is moved into the sample; within
  // one call the order of the two would be unspecified.
  auto format = platform::media::ImageFormatDescription::CreateForImageBuffer(pixelBuffer.get());
  return platform::media::CaptureSampleBuffer::CreateReadyWithImageBuffer(std::move(pixelBuffer),
                                                                          std::move(format), time);
}

std::shared_ptr<RtcVideoFrame> RTCVideoFrameFromSampleBuffer(
    const std::shared_ptr<platform::media::CaptureSampleBuffer>& sampleBuffer) {
  if (!sampleBuffer) return nullptr;
  return RtcVideoFrame::frameWithPixelBuffer(sampleBuffer->image_buffer, sampleBuffer->presentation_time);
}
