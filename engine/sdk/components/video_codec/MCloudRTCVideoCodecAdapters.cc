/*
 * Connects the engine's encoder and decoder interfaces to the platform codecs, converting
 * arguments on the way in and results on the way out. The result lambdas capture the shared mutex
 * and callback slot instead of the adapter, so a result that arrives after the adapter is
 * destroyed still finds them alive. Registering swaps the pointer in the slot under the mutex that
 * deliveries hold, so once it returns, the previous callback is no longer running. For the same
 * reason a callback must not register again from inside its own delivery.
 */
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecAdapters.h"

#include <algorithm>

#include "engine/sdk/components/video_codec/MCloudRTCCodecSpecificInfoH265.h"

// Releases the codec even if the owner did not; after an explicit Release(), releaseEncoder runs a
// second time.
MCloudRTCVideoEncoderAdapter::~MCloudRTCVideoEncoderAdapter() { Release(); }

int MCloudRTCVideoEncoderAdapter::InitEncode(const webrtc::VideoCodec& codec,
                                             const Settings& settings) {
  MCloudRTCVideoEncoderSettings s;
  s.name = webrtc::CodecTypeToPayloadString(codec.codecType);
  s.width = codec.width;
  s.height = codec.height;
  s.startBitrate = codec.startBitrate;
  s.maxBitrate = codec.maxBitrate;
  s.minBitrate = codec.minBitrate;
  s.maxFramerate = codec.maxFramerate;
  s.qpMax = codec.qpMax;
  // Every mode other than screensharing is passed on as realtime video.
  s.mode = codec.mode == webrtc::VideoCodecMode::kScreensharing
               ? MCloudRTCVideoCodecMode::MCloudRTCVideoCodecModeScreensharing
               : MCloudRTCVideoCodecMode::MCloudRTCVideoCodecModeRealtimeVideo;
  return encoder_->startEncodeWithSettings(s, settings.number_of_cores);
}

int MCloudRTCVideoEncoderAdapter::RegisterEncodeCompleteCallback(
    webrtc::EncodedImageCallback* callback) {
  {
    // The lock ends with this block, so the platform encoder's setCallback is not called with the
    // mutex held.
    std::lock_guard<std::mutex> lock(*callback_mutex_);
    *callback_ = callback;
  }
  auto mutex = callback_mutex_;
  auto target = callback_;
  encoder_->setCallback([mutex, target](const MCloudRTCEncodedImage& frame,
                                        const std::shared_ptr<MCloudRTCCodecSpecificInfo>& info) {
    webrtc::CodecSpecificInfo native;
    // Null info, or info of another type, fails both casts and leaves native at its defaults.
    if (auto h264 = std::dynamic_pointer_cast<MCloudRTCCodecSpecificInfoH264>(info)) {
      native.codecType = webrtc::kVideoCodecH264;
      native.h264_packetization_mode = h264->packetizationMode;
    } else if (auto h265 = std::dynamic_pointer_cast<MCloudRTCCodecSpecificInfoH265>(info)) {
      native.codecType = webrtc::kVideoCodecH265;
      native.h265_packetization_mode = h265->packetizationMode;
    }
    std::lock_guard<std::mutex> lock(*mutex);
    // With no callback registered the result is false and the frame is dropped.
    return *target && (*target)->OnEncodedImage(frame.nativeEncodedImage(), native);
  });
  return 0;
}

int MCloudRTCVideoEncoderAdapter::Release() { return encoder_->releaseEncoder(); }

int MCloudRTCVideoEncoderAdapter::Encode(const webrtc::VideoFrame& frame,
                                         const std::vector<webrtc::VideoFrameType>& frame_types) {
  MCloudRTCVideoFrame f;
  f.buffer = std::make_shared<MCloudRTCCVPixelBuffer>(frame.buffer);
  f.rotation = frame.rotation;
  // Milliseconds to nanoseconds: 40 becomes 40000000.
  f.timeStampNs = frame.render_time_ms * 1000000;
  // RTP time stamps use all 32 bits, so large ones turn negative here: 4294967295 becomes -1. The
  // decoder side casts back to uint32_t and recovers the value.
  f.timeStamp = static_cast<int32_t>(frame.timestamp_rtp);
  std::vector<MCloudRTCFrameType> types;
  for (auto t : frame_types) types.push_back(static_cast<MCloudRTCFrameType>(t));
  return encoder_->encode(f, nullptr, types);
}

void MCloudRTCVideoEncoderAdapter::SetRates(uint32_t bitrate_kbps, uint32_t framerate) {
  encoder_->setBitrate(bitrate_kbps, framerate);
}

MCloudRTCVideoDecoderAdapter::~MCloudRTCVideoDecoderAdapter() { Release(); }

int MCloudRTCVideoDecoderAdapter::InitDecode(const webrtc::VideoCodec&, int number_of_cores) {
  return decoder_->startDecodeWithNumberOfCores(number_of_cores);
}

int MCloudRTCVideoDecoderAdapter::Decode(const webrtc::EncodedImage& image, bool missing_frames,
                                         int64_t render_time_ms) {
  {
    std::lock_guard<std::mutex> lock(*callback_mutex_);
    // Stored before decode(), since the picture may be delivered during that call and looks up its
    // time here. Entries are not removed when matched; the cap of 64 drops the oldest, so the 65th
    // frame pushes out the first.
    render_ms_->emplace_back(image.Timestamp(), render_time_ms);
    while (render_ms_->size() > 64) render_ms_->pop_front();
  }
  return decoder_->decode(MCloudRTCEncodedImage(image), missing_frames, nullptr, render_time_ms);
}

int MCloudRTCVideoDecoderAdapter::RegisterDecodeCompleteCallback(
    webrtc::DecodedImageCallback* callback) {
  {
    std::lock_guard<std::mutex> lock(*callback_mutex_);
    *callback_ = callback;
  }
  auto mutex = callback_mutex_;
  auto target = callback_;
  auto render_ms = render_ms_;
  // render_ms is captured as a shared pointer too, because the lookup runs on whichever thread
  // delivers the picture.
  decoder_->setCallback([mutex, target, render_ms](const MCloudRTCVideoFrame& frame) {
    webrtc::VideoFrame native;
    native.buffer = frame.buffer ? frame.buffer->pixelBuffer() : nullptr;
    native.timestamp_rtp = static_cast<uint32_t>(frame.timeStamp);
    native.timestamp_us = frame.timeStampNs / 1000;
    native.rotation = frame.rotation;
    // Guards the render time list against a concurrent Decode as well as the callback slot. It is
    // held through Decoded(), so calling Decode on this adapter from there would lock the same
    // mutex twice.
    std::lock_guard<std::mutex> lock(*mutex);
    // Zero counts as no time from the decoder; so does a time below 1000 ns, which the division
    // above rounds to 0.
    if (native.timestamp_us == 0) {
      auto it = std::find_if(render_ms->begin(), render_ms->end(),
                             [&](const auto& e) { return e.first == native.timestamp_rtp; });
      // Milliseconds to microseconds: 40 becomes 40000. If the entry has already been dropped, the
      // time stays 0.
      if (it != render_ms->end()) native.timestamp_us = it->second * 1000;
    }
    if (*target) (*target)->Decoded(native);
  });
  return 0;
}

int MCloudRTCVideoDecoderAdapter::Release() { return decoder_->releaseDecoder(); }
