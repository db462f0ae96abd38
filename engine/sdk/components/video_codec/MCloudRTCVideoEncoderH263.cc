/*
 * Turns captured frames into H.263 bytes through a platform compression session and hands them to
 * the registered callback. startEncodeWithSettings stores size and rates and builds the session;
 * encode submits each frame with a parameter block, and frameWasEncoded gets that block back with
 * the output and makes the encoded image from both. The input and output counters link the two
 * ends: encode compares them to notice a session that has stopped delivering, and rebuilds it.
 * encode refuses frames until a callback is set and a session exists, and releaseEncoder takes
 * both away.
 */
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoderH263.h"

#include <algorithm>

#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/time_utils.h"
#include "engine/sdk/components/video_codec/nalu_rewriter.h"

namespace vt = platform::media;

namespace {

// Milliseconds that must have passed before encode logs the counters again, so the log does not
// grow with the frame rate.
constexpr uint64_t kCounterLogIntervalMs = 3000;

}  // namespace

std::shared_ptr<MCloudRTCVideoEncoderH263> MCloudRTCVideoEncoderH263::initWithCodecInfo(
    const MCloudRTCVideoCodecInfo& codecInfo) {
  if (codecInfo.name != kMRTCVideoCodecH263Name) return nullptr;
  // The constructor is private, so make_shared cannot reach it. The object has to be owned by a
  // shared_ptr: resetCompressionSession uses weak_from_this, which is empty otherwise, and all
  // output would then be dropped.
  return std::shared_ptr<MCloudRTCVideoEncoderH263>(new MCloudRTCVideoEncoderH263(codecInfo));
}

MCloudRTCVideoEncoderH263::MCloudRTCVideoEncoderH263(MCloudRTCVideoCodecInfo codecInfo)
    : codecInfo_(std::move(codecInfo)) {}

MCloudRTCVideoEncoderH263::~MCloudRTCVideoEncoderH263() { session_.destroy(); }

void MCloudRTCVideoEncoderH263::setCallback(MCloudRTCVideoEncoderCallback callback) {
  // encode reads callback_ on the encoder queue and frameWasEncoded copies it on the session
  // thread, so the write needs the same lock.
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
  // startBitrate is in kbit/s and the session takes bit/s: 300 becomes 300000.
  targetBitrateBps_ = settings.startBitrate * 1000;
  encoderBitrateBps_ = targetBitrateBps_;
  if (settings.maxFramerate > kMaxAllowedFrameRate) {
    RTC_LOG(LS_WARNING) << "Initial encoder frame rate setting " << settings.maxFramerate << " is larger than the "
                        << "maximal allowed frame rate " << kMaxAllowedFrameRate << ".";
  }
  // A rate over the cap is lowered, not refused: 30 becomes 25, while 15 stays 15.
  encoderFrameRate_ = std::min(settings.maxFramerate, kMaxAllowedFrameRate);
  return resetCompressionSession();
}

// Replaces the session with one of the current width_ and height_, so a caller must store a new
// size first. The counters restart too; otherwise frames lost with the old session would go on
// counting towards a stall.
int MCloudRTCVideoEncoderH263::resetCompressionSession() {
  session_.destroy();
  input_frames_ = 0;
  output_frames_ = 0;
  // The encoder owns the session, so a strong pointer in the output handler could keep both alive
  // for good. With a weak one, output that arrives after the encoder is gone is dropped.
  std::weak_ptr<MCloudRTCVideoEncoderH263> weak = weak_from_this();
  const int result = session_.reset(
      width_, height_, vt::VideoCodecFourCC::kH263,
      [weak](int32_t st, uint32_t flags, std::shared_ptr<vt::SampleBuffer> sample,
             const std::shared_ptr<void>& params) {
        if (auto self = weak.lock()) self->frameWasEncoded(st, flags, std::move(sample), params);
      });
  if (result != MCloudRTCVideoCodecStatusOk) return result;
  configureCompressionSession();
  return MCloudRTCVideoCodecStatusOk;
}

void MCloudRTCVideoEncoderH263::configureCompressionSession() {
  session_.setProperty(vt::kVTCompressionPropertyKey_RealTime, true);
  const int interval = MCloudRTCVideoEncoderTrialInt("MRTC.Video.Codec.IntervalDuration", 4);
  const int gop = MCloudRTCVideoEncoderTrialInt("MRTC.Video.Codec.GopSize", 10);
  RTC_LOG(LS_INFO) << "configureCompressionSession, MaxKeyFrameInterval " << gop
                   << ", MaxKeyFrameIntervalDuration:" << interval;
  // The two limits work together and the one reached first forces a keyframe. With the defaults at
  // 25 fps, 10 frames take 0.4 seconds, long before the 4 seconds; at 2 fps the 4 seconds pass
  // after 8 frames and decide.
  session_.setProperty(vt::kVTCompressionPropertyKey_MaxKeyFrameInterval, int64_t{gop});
  session_.setProperty(vt::kVTCompressionPropertyKey_MaxKeyFrameIntervalDuration, int64_t{interval});
  // Both values outlive a reset, so a session rebuilt in mid-call gets the latest rates and not
  // those of the start.
  setEncoderBitrateBps(targetBitrateBps_, encoderFrameRate_);
}

void MCloudRTCVideoEncoderH263::setEncoderBitrateBps(uint32_t bitrateBps, uint32_t frameRate) {
  // With no session the applied values stay unchanged, so a later setBitrate still sees the
  // difference and tries again.
  if (!compressionSession()) return;
  session_.setProperty(vt::kVTCompressionPropertyKey_AverageBitRate, int64_t{bitrateBps});
  session_.setProperty(vt::kVTCompressionPropertyKey_ExpectedFrameRate, int64_t{frameRate});
  encoderBitrateBps_ = bitrateBps;
  encoderFrameRate_ = frameRate;
}

int MCloudRTCVideoEncoderH263::setBitrate(uint32_t bitrateKbit, uint32_t framerate) {
  if (framerate > kMaxAllowedFrameRate) {
    RTC_LOG(LS_WARNING) << "Encoder frame rate setting " << framerate << " is larger than the "
                        << "maximal allowed frame rate " << kMaxAllowedFrameRate << ".";
    // Lowered before the comparison below: a repeated request for 30 then compares 25 with 25 and
    // leaves the session alone.
    framerate = kMaxAllowedFrameRate;
  }
  targetBitrateBps_ = bitrateKbit * 1000;
  if (targetBitrateBps_ != encoderBitrateBps_ || framerate != encoderFrameRate_) {
    setEncoderBitrateBps(targetBitrateBps_, framerate);
  }
  return MCloudRTCVideoCodecStatusOk;
}

std::shared_ptr<vt::VTCompressionSession> MCloudRTCVideoEncoderH263::compressionSession() const {
  return session_.session();
}

int MCloudRTCVideoEncoderH263::releaseEncoder() {
  session_.destroy();
  setCallback(nullptr);
  RTC_LOG(LS_INFO) << "RTCVideoEncoderH263 releaseEncoder  input:" << input_frames_ << ",output:" << output_frames_;
  return MCloudRTCVideoCodecStatusOk;
}

int MCloudRTCVideoEncoderH263::encode(const MCloudRTCVideoFrame& frame,
                                      const std::shared_ptr<MCloudRTCCodecSpecificInfo>& codecSpecificInfo,
                                      const std::vector<MCloudRTCFrameType>& frameTypes) {
  (void)codecSpecificInfo;
  {
    // The lock ends with this block. frameWasEncoded takes the same non-recursive mutex, so
    // holding it across the reset or EncodeFrame could deadlock if output were delivered during
    // those calls.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!callback_ || !session_.session()) return MCloudRTCVideoCodecStatusUninitialized;
  }
  bool forceKey = false;
  // Two seconds' worth of frames may be outstanding. At 25 fps with no output, 50 + 0 < 50 is
  // false, but once 51 frames are in, the next call resets the session.
  const bool stalled = output_frames_ + 2 * encoderFrameRate_ < input_frames_;
  if (stalled) {
    RTC_LOG(LS_INFO) << "RTCVideoEncoderH263 resetCompressionSessionIfNeededWithFrame input:" << input_frames_
                     << ", output:" << output_frames_;
  }
  if (stalled || frame.width() != width_ || frame.height() != height_) {
    width_ = frame.width();
    height_ = frame.height();
    if (resetCompressionSession() != MCloudRTCVideoCodecStatusOk) return MCloudRTCVideoCodecStatusError;
    // The new session has no earlier picture to predict from, so its first frame must stand alone.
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
  forceKey = forceKey || MCloudRTCFrameTypesHaveKey(frameTypes);
  // These values travel with the frame through the session, because the output arrives on another
  // thread when width_ and height_ may already have changed.
  auto params = std::make_shared<MCloudRTCFrameEncodeParams>();
  params->width = width_;
  params->height = height_;
  params->renderTimeMs = frame.timeStampNs / 1000000;
  params->timestamp = static_cast<uint32_t>(frame.timeStamp);
  params->rotation = frame.rotation;
  // Time in whole milliseconds: 33366700 ns becomes 33/1000.
  const auto pts = vt::MediaTime::Make(frame.timeStampNs / 1000000, 1000);
  const int32_t status = compressionSession()->EncodeFrame(frame.buffer->pixelBuffer(), pts, forceKey, params);
  if (status == vt::kVTInvalidSessionErr || status == vt::kVTVideoEncoderMalfunctionErr) {
    RTC_LOG(LS_INFO) << (status == vt::kVTInvalidSessionErr
                             ? "Invalid compression session, resetting."
                             : "Encountered video encoder malfunction error. Resetting compression session.");
    // This frame is given up, not submitted again; the caller sees NoOutput and the next frame
    // goes to the new session.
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
    // Copied under the lock and called after it is released, so the callback may itself call
    // setCallback without deadlock.
    callback = callback_;
  }
  if (!callback) return;
  if (!MCloudRTCEncodedSampleUsable(status, infoFlags, sample.get(), "H263 encode failed with code: ", true,
                                    "H263 encode dropped frame.")) {
    return;
  }
  // The cast is unchecked, so encode must pass exactly this type to EncodeFrame.
  auto params = std::static_pointer_cast<MCloudRTCFrameEncodeParams>(rawParams);
  const bool isKeyframe = !sample->not_sync;
  if (isKeyframe) RTC_LOG(LS_INFO) << "Generated keyframe";
  std::vector<uint8_t> bytes;
  if (!webrtc::H263CMSampleToBuffer(*sample, isKeyframe, &bytes)) return;
  // Counted only after a successful conversion, so failed and dropped frames widen the gap that
  // encode takes for a stall.
  ++output_frames_;
  const MCloudRTCEncodedImage frame =
      MCloudRTCMakeEncodedImage(std::move(bytes), isKeyframe, *params, mode_, -1);
  // No H.264 info: the engine packetizes by the negotiated codec, and H.263 bytes are no NAL units.
  if (!callback(frame, std::make_shared<MCloudRTCCodecSpecificInfo>())) {
    RTC_LOG(LS_ERROR) << "Encode callback failed";
  }
}
