#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoderH263.h"

#include <algorithm>
#include <cstdlib>

#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/time_utils.h"
#include "engine/sdk/components/video_codec/nalu_rewriter.h"

namespace vt = platform::media;

namespace {

constexpr uint64_t kCounterLogIntervalMs = 3000;

struct FrameEncodeParams {
  int32_t width = 0;
  int32_t height = 0;
  int64_t renderTimeMs = 0;
  uint32_t timestamp = 0;
  webrtc::VideoRotation rotation = webrtc::kVideoRotation_0;
};

int TrialInt(const char* key, int fallback) {
  const std::string value = webrtc::field_trial::FindFullName(key);
  return value.empty() ? fallback : std::atoi(value.c_str());
}

}  // namespace

std::shared_ptr<MCloudRTCVideoEncoderH263> MCloudRTCVideoEncoderH263::initWithCodecInfo(
    const MCloudRTCVideoCodecInfo& codecInfo) {
  if (codecInfo.name != kMRTCVideoCodecH263Name) return nullptr;
  return std::shared_ptr<MCloudRTCVideoEncoderH263>(new MCloudRTCVideoEncoderH263(codecInfo));
}

MCloudRTCVideoEncoderH263::MCloudRTCVideoEncoderH263(MCloudRTCVideoCodecInfo codecInfo)
    : codecInfo_(std::move(codecInfo)) {}

MCloudRTCVideoEncoderH263::~MCloudRTCVideoEncoderH263() { destroyCompressionSession(); }

void MCloudRTCVideoEncoderH263::setCallback(MCloudRTCVideoEncoderCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  callback_ = std::move(callback);
}

int MCloudRTCVideoEncoderH263::startEncodeWithSettings(const MCloudRTCVideoEncoderSettings& settings,
                                                       int numberOfCores) {
  (void)numberOfCores;
  RTC_LOG(LS_INFO) << "H263 settings width : " << settings.width << " , height : " << settings.height
                   << " , mode : " << static_cast<long>(settings.mode);
  width_ = settings.width;
  height_ = settings.height;
  mode_ = settings.mode;
  targetBitrateBps_ = settings.startBitrate * 1000;
  encoderBitrateBps_ = targetBitrateBps_;
  if (settings.maxFramerate > kMaxAllowedFrameRate) {
    RTC_LOG(LS_WARNING) << "Initial encoder frame rate setting " << settings.maxFramerate << " is larger than the "
                        << "maximal allowed frame rate " << kMaxAllowedFrameRate << ".";
  }
  encoderFrameRate_ = std::min(settings.maxFramerate, kMaxAllowedFrameRate);
  return resetCompressionSession();
}

int MCloudRTCVideoEncoderH263::resetCompressionSession() {
  destroyCompressionSession();
  input_frames_ = 0;
  output_frames_ = 0;
  std::weak_ptr<MCloudRTCVideoEncoderH263> weak = weak_from_this();
  std::shared_ptr<vt::VTCompressionSession> session;
  const int32_t status = vt::VTCompressionSession::Create(
      width_, height_, vt::VideoCodecFourCC::kH263,
      [weak](std::shared_ptr<void> params, int32_t st, uint32_t flags, std::shared_ptr<vt::SampleBuffer> sample) {
        if (auto self = weak.lock()) self->frameWasEncoded(st, flags, std::move(sample), params);
      },
      &session);
  if (status != vt::kVTNoErr) {
    RTC_LOG(LS_ERROR) << "Failed to create compression session: " << status;
    return MCloudRTCVideoCodecStatusError;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    session_ = session;
  }
  configureCompressionSession();
  return MCloudRTCVideoCodecStatusOk;
}

void MCloudRTCVideoEncoderH263::setProperty(const char* key, const vt::VTPropertyValue& value) {
  auto session = compressionSession();
  if (!session) return;
  if (const int32_t status = session->SetProperty(key, value); status != vt::kVTNoErr) {
    RTC_LOG(LS_ERROR) << "VTSessionSetProperty failed to set: " << key << ": " << status;
  }
}

void MCloudRTCVideoEncoderH263::configureCompressionSession() {
  setProperty(vt::kVTCompressionPropertyKey_RealTime, true);
  const int interval = TrialInt("MRTC.Video.Codec.IntervalDuration", 4);
  const int gop = TrialInt("MRTC.Video.Codec.GopSize", 10);
  RTC_LOG(LS_INFO) << "configureCompressionSession, MaxKeyFrameInterval " << gop
                   << ", MaxKeyFrameIntervalDuration:" << interval;
  setProperty(vt::kVTCompressionPropertyKey_MaxKeyFrameInterval, int64_t{gop});
  setProperty(vt::kVTCompressionPropertyKey_MaxKeyFrameIntervalDuration, int64_t{interval});
  setEncoderBitrateBps(targetBitrateBps_, encoderFrameRate_);
}

void MCloudRTCVideoEncoderH263::setEncoderBitrateBps(uint32_t bitrateBps, uint32_t frameRate) {
  if (!compressionSession()) return;
  setProperty(vt::kVTCompressionPropertyKey_AverageBitRate, int64_t{bitrateBps});
  setProperty(vt::kVTCompressionPropertyKey_ExpectedFrameRate, int64_t{frameRate});
  encoderBitrateBps_ = bitrateBps;
  encoderFrameRate_ = frameRate;
}

int MCloudRTCVideoEncoderH263::setBitrate(uint32_t bitrateKbit, uint32_t framerate) {
  if (framerate > kMaxAllowedFrameRate) {
    RTC_LOG(LS_WARNING) << "Encoder frame rate setting " << framerate << " is larger than the "
                        << "maximal allowed frame rate " << kMaxAllowedFrameRate << ".";
    framerate = kMaxAllowedFrameRate;
  }
  targetBitrateBps_ = bitrateKbit * 1000;
  if (targetBitrateBps_ != encoderBitrateBps_ || framerate != encoderFrameRate_) {
    setEncoderBitrateBps(targetBitrateBps_, framerate);
  }
  return MCloudRTCVideoCodecStatusOk;
}

std::shared_ptr<vt::VTCompressionSession> MCloudRTCVideoEncoderH263::compressionSession() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return session_;
}

void MCloudRTCVideoEncoderH263::destroyCompressionSession() {
  std::shared_ptr<vt::VTCompressionSession> session;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    session = std::move(session_);
  }
  if (session) {
    session->CompleteFrames();
    session->Invalidate();
  }
}

int MCloudRTCVideoEncoderH263::releaseEncoder() {
  destroyCompressionSession();
  setCallback(nullptr);
  RTC_LOG(LS_INFO) << "RTCVideoEncoderH263 releaseEncoder  input:" << input_frames_ << ",output:" << output_frames_;
  return MCloudRTCVideoCodecStatusOk;
}

int MCloudRTCVideoEncoderH263::encode(const MCloudRTCVideoFrame& frame,
                                      const std::shared_ptr<MCloudRTCCodecSpecificInfo>& codecSpecificInfo,
                                      const std::vector<MCloudRTCFrameType>& frameTypes) {
  (void)codecSpecificInfo;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!callback_ || !session_) return MCloudRTCVideoCodecStatusUninitialized;
  }
  bool forceKey = false;
  const bool stalled = output_frames_ + 2 * encoderFrameRate_ < input_frames_;
  if (stalled) {
    RTC_LOG(LS_INFO) << "RTCVideoEncoderH263 resetCompressionSessionIfNeededWithFrame input:" << input_frames_
                     << ", output:" << output_frames_;
  }
  if (stalled || frame.width() != width_ || frame.height() != height_) {
    width_ = frame.width();
    height_ = frame.height();
    if (resetCompressionSession() != MCloudRTCVideoCodecStatusOk) return MCloudRTCVideoCodecStatusError;
    forceKey = true;
  }
  const uint64_t now = static_cast<uint64_t>(rtc::TimeMillis());
  if (now - last_time_ > kCounterLogIntervalMs) {
    last_time_ = now;
    RTC_LOG(LS_INFO) << "RTCVideoEncoderH263 encodeFrame,input:" << input_frames_ << ",output:" << output_frames_;
  }
  ++input_frames_;
  if (!frame.buffer || !frame.buffer->pixelBuffer()) {
    RTC_LOG(LS_ERROR) << "Failed to create pixel buffer: no buffer";
    return MCloudRTCVideoCodecStatusError;
  }
  forceKey = forceKey || std::any_of(frameTypes.begin(), frameTypes.end(), [](auto t) {
               return t == MCloudRTCFrameType::MCloudRTCFrameTypeVideoFrameKey;
             });
  auto params = std::make_shared<FrameEncodeParams>();
  params->width = width_;
  params->height = height_;
  params->renderTimeMs = frame.timeStampNs / 1000000;
  params->timestamp = static_cast<uint32_t>(frame.timeStamp);
  params->rotation = frame.rotation;
  const auto pts = vt::MediaTime::Make(frame.timeStampNs / 1000000, 1000);
  const int32_t status = compressionSession()->EncodeFrame(frame.buffer->pixelBuffer(), pts, forceKey, params);
  if (status == vt::kVTInvalidSessionErr || status == vt::kVTVideoEncoderMalfunctionErr) {
    RTC_LOG(LS_INFO) << (status == vt::kVTInvalidSessionErr
                             ? "Invalid compression session, resetting."
                             : "Encountered video encoder malfunction error. Resetting compression session.");
    resetCompressionSession();
    return MCloudRTCVideoCodecStatusNoOutput;
  }
  if (status != vt::kVTNoErr) {
    RTC_LOG(LS_ERROR) << "Failed to encode frame with code: " << status;
    return MCloudRTCVideoCodecStatusError;
  }
  return MCloudRTCVideoCodecStatusOk;
}

void MCloudRTCVideoEncoderH263::frameWasEncoded(int32_t status, uint32_t infoFlags,
                                                std::shared_ptr<vt::SampleBuffer> sample,
                                                const std::shared_ptr<void>& rawParams) {
  MCloudRTCVideoEncoderCallback callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    callback = callback_;
  }
  if (!callback) return;
  if (status != vt::kVTNoErr) {
    RTC_LOG(LS_ERROR) << "H263 encode failed with code: " << status;
    return;
  }
  if ((infoFlags & vt::kVTEncodeInfo_FrameDropped) != 0 || !sample) {
    RTC_LOG(LS_INFO) << "H263 encode dropped frame.";
    return;
  }
  auto params = std::static_pointer_cast<FrameEncodeParams>(rawParams);
  const bool isKeyframe = !sample->not_sync;
  if (isKeyframe) RTC_LOG(LS_INFO) << "Generated keyframe";
  std::vector<uint8_t> bytes;
  if (!webrtc::H263CMSampleToBuffer(*sample, isKeyframe, &bytes)) return;
  ++output_frames_;
  MCloudRTCEncodedImage frame;
  frame.buffer = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  frame.encodedWidth = params->width;
  frame.encodedHeight = params->height;
  frame.frameType = isKeyframe ? MCloudRTCFrameType::MCloudRTCFrameTypeVideoFrameKey
                               : MCloudRTCFrameType::MCloudRTCFrameTypeVideoFrameDelta;
  frame.captureTimeMs = params->renderTimeMs;
  frame.timeStamp = params->timestamp;
  frame.rotation = params->rotation;
  frame.contentType = mode_ == MCloudRTCVideoCodecMode::MCloudRTCVideoCodecModeScreensharing
                          ? webrtc::VideoContentType::kScreenshare
                          : webrtc::VideoContentType::kUnspecified;
  frame.timingFlagsInvalid = true;
  frame.qp = -1;
  // No H.264 info: the engine packetizes by the negotiated codec, and H.263 bytes are no NAL units.
  if (!callback(frame, std::make_shared<MCloudRTCCodecSpecificInfo>())) {
    RTC_LOG(LS_ERROR) << "Encode callback failed";
  }
}
