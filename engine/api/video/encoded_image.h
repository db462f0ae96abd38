#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/api/video/video_codec_type.h"
#include "engine/api/video/video_rotation.h"

namespace webrtc {

enum class VideoContentType : uint8_t { kUnspecified = 0, kScreenshare = 1 };

// One encoded frame on its way between an encoder, the RTP path and a decoder.
class EncodedImage {
 public:
  std::shared_ptr<const std::vector<uint8_t>> buffer() const { return buffer_; }
  void SetEncodedData(std::vector<uint8_t> data) {
    buffer_ = std::make_shared<const std::vector<uint8_t>>(std::move(data));
  }
  const uint8_t* data() const { return buffer_ ? buffer_->data() : nullptr; }
  size_t size() const { return buffer_ ? buffer_->size() : 0; }

  uint32_t Timestamp() const { return timestamp_rtp_; }
  void SetTimestamp(uint32_t ts) { timestamp_rtp_ = ts; }
  uint32_t ssrc() const { return ssrc_; }
  void SetSsrc(uint32_t ssrc) { ssrc_ = ssrc; }

  uint32_t _encodedWidth = 0;
  uint32_t _encodedHeight = 0;
  int64_t ntp_time_ms_ = 0;
  int64_t capture_time_ms_ = 0;
  VideoFrameType _frameType = VideoFrameType::kVideoFrameDelta;
  VideoRotation rotation_ = kVideoRotation_0;
  VideoContentType content_type_ = VideoContentType::kUnspecified;
  int qp_ = -1;

  // Presentation and decoding times in ms, and whether the stream's timing extensions gave them.
  int64_t flv_pts_ms = 0;
  int64_t flv_dts_ms = 0;
  bool has_flv_timestamps = false;

 private:
  std::shared_ptr<const std::vector<uint8_t>> buffer_;
  uint32_t timestamp_rtp_ = 0;
  uint32_t ssrc_ = 0;
};

}  // namespace webrtc
