/*
 * Defines the interfaces through which raw frames become encoded images and back. An encoder takes
 * frames through Encode and hands results to the registered EncodedImageCallback; a decoder takes
 * encoded images through Decode and hands frames to its DecodedImageCallback. Results thus arrive
 * by callback, while the int returned by a call carries its status.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/api/video/encoded_image.h"
#include "engine/api/video/video_frame.h"
#include "engine/api/video_codecs/video_codec.h"
#include "engine/modules/rtp_rtcp/source/rtp_format_video_header.h"

namespace webrtc {

// Per-frame codec information that an encoder hands back with each frame.
struct CodecSpecificInfo {
  // Both packetization modes are present whatever the codec; codecType tells which one applies.
  VideoCodecType codecType = kVideoCodecGeneric;
  bool end_of_picture = true;
  H264PacketizationMode h264_packetization_mode = H264PacketizationMode::NonInterleaved;
  H265PacketizationMode h265_packetization_mode = H265PacketizationMode::NonInterleaved;
};

class EncodedImageCallback {
 public:
  virtual ~EncodedImageCallback() = default;
  // On the encoder's output thread; false when the frame was not taken.
  virtual bool OnEncodedImage(const EncodedImage& image, const CodecSpecificInfo& info) = 0;
};

class VideoEncoder {
 public:
  // Success is zero and the named failures are negative.
  static constexpr int kOk = 0;
  static constexpr int kError = -1;
  static constexpr int kUninitialized = -7;

  struct Settings {
    bool loss_notification = false;
    int number_of_cores = 1;
    size_t max_payload_size = 1440;
    std::string mid;
  };

  virtual ~VideoEncoder() = default;
  virtual int InitEncode(const VideoCodec& codec, const Settings& settings) = 0;
  // A raw pointer carries no ownership, so the callback must outlive its use by the encoder.
  virtual int RegisterEncodeCompleteCallback(EncodedImageCallback* callback) = 0;
  virtual int Release() = 0;
  // VideoFrame holds its pixels by shared pointer, so an implementation that encodes later can
  // copy the frame without copying the pixels.
  virtual int Encode(const VideoFrame& frame, const std::vector<VideoFrameType>& frame_types) = 0;
  // kbps and frames per second.
  virtual void SetRates(uint32_t bitrate_kbps, uint32_t framerate) = 0;
  virtual std::string ImplementationName() const = 0;
};

class DecodedImageCallback {
 public:
  virtual ~DecodedImageCallback() = default;
  // On the decoder's output thread.
  virtual void Decoded(const VideoFrame& frame) = 0;
};

class VideoDecoder {
 public:
  virtual ~VideoDecoder() = default;
  virtual int InitDecode(const VideoCodec& codec, int number_of_cores) = 0;
  virtual int Decode(const EncodedImage& image, bool missing_frames, int64_t render_time_ms) = 0;
  virtual int RegisterDecodeCompleteCallback(DecodedImageCallback* callback) = 0;
  virtual int Release() = 0;
  virtual std::string ImplementationName() const = 0;
};

}  // namespace webrtc
