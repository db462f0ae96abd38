#pragma once

#include <memory>

#include "platform/media/capture_sample_buffer.h"
#include "sdk/MirelRtcRoom/model/RtcVideoFrame.h"

// Sample buffers of frames and frames of sample buffers, for the processing plug-ins.

// A ready sample holding the frame's picture at the frame's time (duration and decode time
// invalid); nullptr without a picture.
std::shared_ptr<platform::media::CaptureSampleBuffer> RTCSampleBufferFromPixelBuffer(
    std::shared_ptr<platform::media::PixelBuffer> pixelBuffer, platform::media::MediaTime time);

// A frame of the sample's picture and presentation time; nullptr without a picture.
std::shared_ptr<RtcVideoFrame> RTCVideoFrameFromSampleBuffer(
    const std::shared_ptr<platform::media::CaptureSampleBuffer>& sampleBuffer);
