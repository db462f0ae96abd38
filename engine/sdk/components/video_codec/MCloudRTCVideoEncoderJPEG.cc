/*
 * Compresses pixel buffers to JPEG on a worker queue and hands each image to the registered
 * callback. encode() checks the state under the lock and posts the frame; encodeInternal() then
 * compresses it at the tracker's current quality and reports the size back, which steers the
 * quality of later frames. startEncodeWithSettings() creates the queue, so it and a non-null
 * callback must come before encode(). The queue outlives releaseEncoder(), which stops output by
 * removing the callback.
 */
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoderJPEG.h"

#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/time_utils.h"
#include "platform/media/jpeg_image_coder.h"

namespace {
constexpr uint64_t kCounterLogIntervalMs = 3000;
}

MCloudRTCVideoEncoderJPEG::MCloudRTCVideoEncoderJPEG(MCloudRTCVideoCodecInfo codecInfo)
    : codecInfo_(std::move(codecInfo)) {}

MCloudRTCVideoEncoderJPEG::~MCloudRTCVideoEncoderJPEG() {
  // The worker is moved out under the lock but stopped after it is released, because a queued
  // encodeInternal() takes the same mutex and could not finish while this thread held it.
  std::unique_ptr<platform::media::CodecWorker> worker;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    worker = std::move(workq_);
  }
  if (worker) worker->Stop();
}

void MCloudRTCVideoEncoderJPEG::setCallback(MCloudRTCVideoEncoderCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  callback_ = std::move(callback);
}

int MCloudRTCVideoEncoderJPEG::startEncodeWithSettings(const MCloudRTCVideoEncoderSettings& settings, int) {
  RTC_LOG(LS_INFO) << "JPEG settings width : " << settings.width << " , height : " << settings.height
                   << " , mode : " << static_cast<long>(settings.mode);
  width_ = settings.width;
  height_ = settings.height;
  mode_ = settings.mode;
  target_bps_ = settings.startBitrate * 1000;
  if (settings.maxFramerate > kMaxAllowedFrameRate) {
    RTC_LOG(LS_WARNING) << "Initial encoder frame rate setting " << settings.maxFramerate << " is larger than the "
                        << "maximal allowed frame rate " << kMaxAllowedFrameRate << ".";
  }
  input_frames_ = 0;
  output_frames_ = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  // A restart keeps the existing queue, so frames still waiting in it run before the new ones.
  if (!workq_) workq_ = std::make_unique<platform::media::CodecWorker>("jpeg.encoder");
  return MCloudRTCVideoCodecStatusOk;
}

int MCloudRTCVideoEncoderJPEG::setBitrate(uint32_t bitrateKbit, uint32_t framerate) {
  // A request of 300 kbit/s becomes 285000 bps, while the start bitrate is taken in full.
  target_bps_ = bitrateKbit * 950;  // 95% of what is asked
  if (framerate > kMaxAllowedFrameRate) {
    RTC_LOG(LS_WARNING) << "Encoder frame rate setting " << framerate << " is larger than the "
                        << "maximal allowed frame rate " << kMaxAllowedFrameRate << ".";
  }
  return MCloudRTCVideoCodecStatusOk;
}

int MCloudRTCVideoEncoderJPEG::releaseEncoder() {
  // Queued frames now find no callback and return before compressing; one that has already copied
  // its callback still delivers.
  setCallback(nullptr);
  RTC_LOG(LS_INFO) << "RTCVideoEncoderJPEG releaseEncoder  input:" << input_frames_ << ",output:" << output_frames_;
  return MCloudRTCVideoCodecStatusOk;
}

int MCloudRTCVideoEncoderJPEG::encode(const MCloudRTCVideoFrame& frame, const std::shared_ptr<MCloudRTCCodecSpecificInfo>&,
                                      const std::vector<MCloudRTCFrameType>&) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!callback_ || !workq_) return MCloudRTCVideoCodecStatusUninitialized;
  const uint64_t now = static_cast<uint64_t>(rtc::TimeMillis());
  if (now - last_time_ > kCounterLogIntervalMs) {
    last_time_ = now;
    RTC_LOG(LS_INFO) << "RTCVideoEncoderJPEG encodeFrame,input:" << input_frames_ << ",output:" << output_frames_;
  }
  // Counted before the buffer check, so the input count includes rejected frames.
  ++input_frames_;
  if (!frame.buffer || !frame.buffer->pixelBuffer()) return MCloudRTCVideoCodecStatusError;
  // The frame is captured by value, and its shared buffer pointer keeps the pixels alive until the
  // task has run.
  workq_->Post([this, frame] { encodeInternal(frame); });
  return MCloudRTCVideoCodecStatusOk;
}

int MCloudRTCVideoEncoderJPEG::encodeInternal(const MCloudRTCVideoFrame& frame) {
  // The callback is copied under the lock and called without it, so it may call encode() or
  // setCallback() without deadlocking.
  MCloudRTCVideoEncoderCallback callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    callback = callback_;
  }
  if (!callback) return MCloudRTCVideoCodecStatusNoOutput;
  auto jpeg = platform::media::JpegImageCoder::Encode(*frame.buffer->pixelBuffer(), tracker_.quality());
  if (jpeg.empty()) return MCloudRTCVideoCodecStatusError;
  tracker_.OnFrame(static_cast<uint64_t>(rtc::TimeMillis()), static_cast<uint32_t>(jpeg.size()), target_bps_);
  ++output_frames_;
  MCloudRTCEncodedImage image;
  image.buffer = std::make_shared<const std::vector<uint8_t>>(std::move(jpeg));
  image.encodedWidth = width_;
  image.encodedHeight = height_;
  image.frameType = MCloudRTCFrameType::MCloudRTCFrameTypeVideoFrameKey;
  // Nanoseconds to milliseconds: 1500000000 becomes 1500.
  image.captureTimeMs = frame.timeStampNs / 1000000;
  image.timeStamp = static_cast<uint32_t>(frame.timeStamp);
  image.rotation = frame.rotation;
  image.contentType = mode_ == MCloudRTCVideoCodecMode::MCloudRTCVideoCodecModeScreensharing
                          ? webrtc::VideoContentType::kScreenshare
                          : webrtc::VideoContentType::kUnspecified;
  image.timingFlagsInvalid = true;
  image.qp = -1;
  if (!callback(image, std::make_shared<MCloudRTCCodecSpecificInfo>())) {
    RTC_LOG(LS_ERROR) << "Encode callback failed";
    return MCloudRTCVideoCodecStatusError;
  }
  return MCloudRTCVideoCodecStatusOk;
}

void MCloudRTCVideoEncoderJPEG::flushForTesting() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (workq_) workq_->Flush();
}
