#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/media/codec_worker.h"
#include "platform/media/media_time.h"
#include "platform/media/pixel_buffer.h"
#include "platform/media/sample_buffer.h"
#include "platform/media/video_toolbox_status.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace platform::media {

// Property keys and values of a compression session.
inline constexpr const char kVTCompressionPropertyKey_RealTime[] = "RealTime";
inline constexpr const char kVTCompressionPropertyKey_ProfileLevel[] = "ProfileLevel";
inline constexpr const char kVTCompressionPropertyKey_AllowFrameReordering[] =
    "AllowFrameReordering";
inline constexpr const char kVTCompressionPropertyKey_H264EntropyMode[] = "H264EntropyMode";
inline constexpr const char kVTCompressionPropertyKey_MaxKeyFrameInterval[] = "MaxKeyFrameInterval";
inline constexpr const char kVTCompressionPropertyKey_MaxKeyFrameIntervalDuration[] =
    "MaxKeyFrameIntervalDuration";
inline constexpr const char kVTCompressionPropertyKey_AverageBitRate[] = "AverageBitRate";
inline constexpr const char kVTCompressionPropertyKey_ExpectedFrameRate[] = "ExpectedFrameRate";
inline constexpr const char kVTCompressionPropertyKey_DataRateLimits[] = "DataRateLimits";

inline constexpr const char kVTProfileLevel_H264_Baseline_AutoLevel[] = "H264_Baseline_AutoLevel";
inline constexpr const char kVTProfileLevel_H264_Main_AutoLevel[] = "H264_Main_AutoLevel";
inline constexpr const char kVTProfileLevel_H264_High_AutoLevel[] = "H264_High_AutoLevel";
inline constexpr const char kVTProfileLevel_HEVC_Main_AutoLevel[] = "HEVC_Main_AutoLevel";
inline constexpr const char kVTH264EntropyMode_CAVLC[] = "CAVLC";
inline constexpr const char kVTH264EntropyMode_CABAC[] = "CABAC";

// bool, integer, real, text, or a list of reals (DataRateLimits: bytes, seconds).
using VTPropertyValue = std::variant<bool, int64_t, double, std::string, std::vector<double>>;

// An H.264 compression session over libx264 (VideoToolbox's place). Frames are encoded in
// order on the session's own thread, where the output callback fires once per frame with the
// frame's context; the sample carries AVCC (4-byte length-prefixed) NAL units and the
// parameter sets sit in its format description. Properties may be set from any thread; a
// change reaches the encoder at the next frame.
class VTCompressionSession {
 public:
  using OutputCallback = std::function<void(std::shared_ptr<void> frame_context, int32_t status,
                                            uint32_t info_flags,
                                            std::shared_ptr<SampleBuffer> sample)>;

  // kVTCouldNotFindVideoEncoderErr for a codec other than H.264, kVTParameterErr for a bad size.
  static int32_t Create(int width, int height, VideoCodecFourCC codec, OutputCallback callback,
                        std::shared_ptr<VTCompressionSession>* session_out);
  ~VTCompressionSession();

  int32_t SetProperty(const std::string& key, const VTPropertyValue& value);
  // nullopt for a key never set (or not known).
  std::optional<VTPropertyValue> CopyProperty(const std::string& key) const;
  int32_t PrepareToEncodeFrames();
  // Queues the frame; kVTInvalidSessionErr after Invalidate.
  int32_t EncodeFrame(std::shared_ptr<PixelBuffer> image, MediaTime presentation_time,
                      bool force_key_frame, std::shared_ptr<void> frame_context);
  // Waits until every queued frame has been delivered.
  int32_t CompleteFrames();
  // Drops the encoder; queued frames still get their callback with kVTInvalidSessionErr.
  void Invalidate();

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  VTCompressionSession(int width, int height, VideoCodecFourCC codec, OutputCallback callback);
  int32_t OpenEncoder();  // on the worker
  void EncodeOnWorker(std::shared_ptr<PixelBuffer> image, MediaTime pts, bool force_key,
                      std::shared_ptr<void> ctx);
  std::shared_ptr<SampleBuffer> SampleFromPacket(const AVPacket* packet);

  const int width_;
  const VideoCodecFourCC codec_;
  const int height_;
  const OutputCallback callback_;

  mutable std::mutex mutex_;
  std::map<std::string, VTPropertyValue> properties_;
  bool invalid_ = false;
  bool rate_dirty_ = false;

  // Worker only.
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  std::shared_ptr<const VideoFormatDescription> format_;
  std::map<int64_t, std::pair<std::shared_ptr<void>, MediaTime>> pending_;
  int64_t next_id_ = 0;

  std::unique_ptr<CodecWorker> worker_;
};

}  // namespace platform::media
