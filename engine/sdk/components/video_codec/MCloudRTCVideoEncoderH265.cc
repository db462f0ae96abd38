/*
 * Encodes frames to H.265 through a platform compression session and delivers them as Annex B
 * data, with the slice QP read back from the bitstream. Starting stores size and capped rates and
 * builds the session; encode submits frames to it and rebuilds it when their size changes. Output
 * arrives in frameWasEncoded on the session's side, where the delegate may add SEI bytes before
 * conversion, parsing and the callback. The callback is shared between both sides and guarded by
 * the mutex. Rates already applied are remembered, so setBitrate touches the session only on a
 * real change.
 */
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoderH265.h"

#include <algorithm>

#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/time_utils.h"
#include "engine/sdk/components/video_codec/nalu_rewriter.h"

namespace vt = platform::media;

namespace {

// Milliseconds between counter logs in encode; the elapsed time must exceed this, not just reach
// it.
constexpr uint64_t kCounterLogIntervalMs = 3000;

}  // namespace

std::shared_ptr<MCloudRTCVideoEncoderH265> MCloudRTCVideoEncoderH265::initWithCodecInfo(
    const MCloudRTCVideoCodecInfo& codecInfo) {
  if (codecInfo.name != kMRTCVideoCodecH265Name) return nullptr;
  // Built with new because the constructor is private. Shared ownership is a precondition for
  // starting, since the output handler reaches the encoder through weak_from_this.
  return std::shared_ptr<MCloudRTCVideoEncoderH265>(new MCloudRTCVideoEncoderH265(codecInfo));
}

MCloudRTCVideoEncoderH265::MCloudRTCVideoEncoderH265(MCloudRTCVideoCodecInfo codecInfo)
    : codecInfo_(std::move(codecInfo)), seiBuffer_(kSeiBufferSize, 0) {}

MCloudRTCVideoEncoderH265::~MCloudRTCVideoEncoderH265() { session_.destroy(); }

void MCloudRTCVideoEncoderH265::setCallback(MCloudRTCVideoEncoderCallback callback) {
  // Guards against encode and frameWasEncoded, which read callback_ on different threads.
  std::lock_guard<std::mutex> lock(mutex_);
  callback_ = std::move(callback);
}

int MCloudRTCVideoEncoderH265::startEncodeWithSettings(const MCloudRTCVideoEncoderSettings& settings,
                                                       int numberOfCores) {
  (void)numberOfCores;
  width_ = settings.width;
  height_ = settings.height;
  mode_ = settings.mode;
  // From kbit/s to bit/s, so 800 becomes 800000. The applied value is set alongside it, and the
  // reset below then really applies it.
  targetBitrateBps_ = settings.startBitrate * 1000;
  encoderBitrateBps_ = targetBitrateBps_;
  if (settings.maxFramerate > kMaxAllowedFrameRate) {
    RTC_LOG(LS_WARNING) << "Initial encoder frame rate setting " << settings.maxFramerate << " is larger than the "
                        << "maximal allowed frame rate " << kMaxAllowedFrameRate << ".";
  }
  // Held to the cap here as in setBitrate, so the session is never told to expect more.
  encoderFrameRate_ = std::min(settings.maxFramerate, kMaxAllowedFrameRate);
  return resetCompressionSession();
}

// Drops the old session, restarts the counters and creates a session from width_ and height_. On
// failure the status is returned and nothing is configured.
int MCloudRTCVideoEncoderH265::resetCompressionSession() {
  session_.destroy();
  input_frames_ = 0;
  output_frames_ = 0;
  // Locked only for the length of one output call: the encoder cannot vanish while frameWasEncoded
  // runs, yet the handler does not prolong its life between frames.
  std::weak_ptr<MCloudRTCVideoEncoderH265> weak = weak_from_this();
  const int result = session_.reset(
      width_, height_, vt::VideoCodecFourCC::kHEVC,
      [weak](int32_t st, uint32_t flags, std::shared_ptr<vt::SampleBuffer> sample,
             const std::shared_ptr<void>& params) {
        if (auto self = weak.lock()) self->frameWasEncoded(st, flags, std::move(sample), params);
      });
  if (result != MCloudRTCVideoCodecStatusOk) return result;
  configureCompressionSession();
  return MCloudRTCVideoCodecStatusOk;
}

void MCloudRTCVideoEncoderH265::configureCompressionSession() {
  session_.setProperty(vt::kVTCompressionPropertyKey_RealTime, true);
  // Keeps output in input order, without the delay of waiting for later frames to predict from.
  session_.setProperty(vt::kVTCompressionPropertyKey_AllowFrameReordering, false);
  const int interval = MCloudRTCVideoEncoderTrialInt("MRTC.Video.Codec.IntervalDuration", 4);
  const int gop = MCloudRTCVideoEncoderTrialInt("MRTC.Video.Codec.GopSize", 20);
  bitrate_mode_ = MCloudRTCVideoEncoderTrialInt("MRTC.Video.Codec.BtirateMode", 0);
  RTC_LOG(LS_INFO) << "configureCompressionSession, MaxKeyFrameInterval " << gop << ", frameRate:" << encoderFrameRate_
                   << ", MaxKeyFrameIntervalDuration:" << interval << ", bitrateMode:" << bitrate_mode_;
  session_.setProperty(vt::kVTCompressionPropertyKey_ProfileLevel,
                       std::string(vt::kVTProfileLevel_HEVC_Main_AutoLevel));
  // Whichever limit is reached first brings the keyframe. With the defaults at 20 fps, 20 frames
  // pass in one second; at 4 fps the 4 seconds are up after 16 frames.
  session_.setProperty(vt::kVTCompressionPropertyKey_MaxKeyFrameInterval, int64_t{gop});
  session_.setProperty(vt::kVTCompressionPropertyKey_MaxKeyFrameIntervalDuration, int64_t{interval});
  // Rates are set before the session is prepared, so it prepares with its final values. They come
  // from the members, which lets a size change keep the current bitrate.
  setEncoderBitrateBps(targetBitrateBps_, encoderFrameRate_);
  if (auto session = compressionSession(); session && session->PrepareToEncodeFrames() != 0) {
    RTC_LOG(LS_INFO) << "VTCompressionSessionPrepareToEncodeFrames fail";
  }
}

void MCloudRTCVideoEncoderH265::setEncoderBitrateBps(uint32_t bitrateBps, uint32_t frameRate) {
  // Returning before the members are updated leaves the change pending: setBitrate will find a
  // difference and apply it next time.
  if (!compressionSession()) return;
  session_.setProperty(vt::kVTCompressionPropertyKey_AverageBitRate, int64_t{bitrateBps});
  session_.setProperty(vt::kVTCompressionPropertyKey_ExpectedFrameRate, int64_t{frameRate});
  RTC_LOG(LS_INFO) << "setEncoderBitrateBps bitrate:" << bitrateBps << ",frameRate:" << frameRate
                   << ",mode:" << bitrate_mode_;
  encoderBitrateBps_ = bitrateBps;
  encoderFrameRate_ = frameRate;
}

int MCloudRTCVideoEncoderH265::setBitrate(uint32_t bitrateKbit, uint32_t framerate) {
  if (framerate > kMaxAllowedFrameRate) {
    RTC_LOG(LS_WARNING) << "Encoder frame rate setting " << framerate << " is larger than the "
                        << "maximal allowed frame rate " << kMaxAllowedFrameRate << ".";
    // Done before the comparison, so repeated requests above the cap count as unchanged and do not
    // set the session's properties again.
    framerate = kMaxAllowedFrameRate;
  }
  targetBitrateBps_ = bitrateKbit * 1000;
  // Compares with what was last applied, not last requested. A change in either value sends both.
  if (targetBitrateBps_ != encoderBitrateBps_ || framerate != encoderFrameRate_) {
    setEncoderBitrateBps(targetBitrateBps_, framerate);
  }
  return MCloudRTCVideoCodecStatusOk;
}

std::shared_ptr<vt::VTCompressionSession> MCloudRTCVideoEncoderH265::compressionSession() const {
  return session_.session();
}

int MCloudRTCVideoEncoderH265::releaseEncoder() {
  // The session goes first, then the callback; output that still gets through sees an empty
  // callback and returns early. The counters survive for the log line and are cleared at the next
  // start.
  session_.destroy();
  setCallback(nullptr);
  RTC_LOG(LS_INFO) << "RTCVideoEncoderH265 releaseEncoder  input:" << input_frames_ << ",output:" << output_frames_;
  return MCloudRTCVideoCodecStatusOk;
}

int MCloudRTCVideoEncoderH265::encode(const MCloudRTCVideoFrame& frame,
                                      const std::shared_ptr<MCloudRTCCodecSpecificInfo>& codecSpecificInfo,
                                      const std::vector<MCloudRTCFrameType>& frameTypes) {
  (void)codecSpecificInfo;
  {
    // Released before any call into the session, because its output path takes this mutex too and
    // could otherwise deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!callback_ || !session_.session()) return MCloudRTCVideoCodecStatusUninitialized;
  }
  bool forceKey = false;
  // Checked on each frame, so the encoder follows a source that rotates or scales without being
  // started again.
  if (frame.width() != width_ || frame.height() != height_) {
    width_ = frame.width();
    height_ = frame.height();
    if (resetCompressionSession() != MCloudRTCVideoCodecStatusOk) return MCloudRTCVideoCodecStatusError;
    // Receivers have no reference picture in the new size, so the frame must be a keyframe
    // whatever frameTypes asks for.
    forceKey = true;
  }
  const uint64_t now = static_cast<uint64_t>(rtc::TimeMillis());
  if (now - last_time_ > kCounterLogIntervalMs) {
    last_time_ = now;
    RTC_LOG(LS_INFO) << "RTCVideoEncoderH265 encodeFrame,input:" << input_frames_ << ",output:" << output_frames_;
  }
  // Comes after the possible reset, which zeroes the counter, so the frame that caused it is the
  // first one counted for the new session.
  ++input_frames_;
  if (!frame.buffer || !frame.buffer->pixelBuffer()) {
    RTC_LOG(LS_ERROR) << "Failed to create pixel buffer: no buffer";
    return MCloudRTCVideoCodecStatusError;
  }
  forceKey = forceKey || MCloudRTCFrameTypesHaveKey(frameTypes);
  // Carries what the output side needs to describe this frame, fixed now because the members may
  // have moved on by the time it is encoded.
  auto params = std::make_shared<MCloudRTCFrameEncodeParams>();
  params->width = width_;
  params->height = height_;
  params->renderTimeMs = frame.timeStampNs / 1000000;
  params->timestamp = static_cast<uint32_t>(frame.timeStamp);
  params->rotation = frame.rotation;
  // Cut to whole milliseconds, the same value as renderTimeMs: 16683350 ns becomes 16/1000.
  const auto pts = vt::MediaTime::Make(frame.timeStampNs / 1000000, 1000);
  const int32_t status = compressionSession()->EncodeFrame(frame.buffer->pixelBuffer(), pts, forceKey, params);
  if (status != vt::kVTNoErr) {
    RTC_LOG(LS_ERROR) << "Failed to encode frame with code: " << status;
    return MCloudRTCVideoCodecStatusError;
  }
  return MCloudRTCVideoCodecStatusOk;
}

void MCloudRTCVideoEncoderH265::frameWasEncoded(int32_t status, uint32_t infoFlags,
                                                std::shared_ptr<vt::SampleBuffer> sample,
                                                const std::shared_ptr<void>& rawParams) {
  MCloudRTCVideoEncoderCallback callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken as a copy so that the lock is not held while foreign code runs in the callback.
    callback = callback_;
  }
  if (!callback) return;
  if (!MCloudRTCEncodedSampleUsable(status, infoFlags, sample.get(), "h265 encode failed.", false,
                                    "h265 encoder dropped a frame.")) {
    return;
  }
  // Relies on encode passing this very type; the cast from void checks nothing.
  auto params = std::static_pointer_cast<MCloudRTCFrameEncodeParams>(rawParams);
  const bool isKeyframe = !sample->not_sync;
  if (isKeyframe) RTC_LOG(LS_INFO) << "Generated keyframe";
  int32_t seiLength = 0;
  if (auto delegate = delegate_.lock(); delegate && delegate->respondsToVideoEncoderPacket()) {
    const int32_t written = delegate->onVideoEncoderPacket(seiBuffer_, codecInfo_.name, isKeyframe);
    // The delegate's count is bounded at both ends: a negative one becomes 0 and adds no SEI, and
    // one above the buffer size is cut to that size, so the conversion does not read past the end.
    seiLength = std::clamp<int32_t>(written, 0, static_cast<int32_t>(seiBuffer_.size()));
  }
  std::vector<uint8_t> annexb;
  if (!webrtc::H265CMSampleToAnnexBBuffer(*sample, isKeyframe, seiBuffer_.data(), seiLength, &annexb)) {
    RTC_LOG(LS_ERROR) << "Failed to convert sample buffer.";
    return;
  }
  ++output_frames_;
  // Must come before annexb is moved into the image below, which leaves nothing to parse.
  parser_.ParseBitstream(annexb.data(), annexb.size());
  int qp = -1;
  // Set again on failure, so that -1 is passed on whatever the parser may have left in qp.
  if (!parser_.GetLastSliceQp(&qp)) qp = -1;
  const MCloudRTCEncodedImage frame =
      MCloudRTCMakeEncodedImage(std::move(annexb), isKeyframe, *params, mode_, qp);
  if (!callback(frame, std::make_shared<MCloudRTCCodecSpecificInfoH265>())) {
    RTC_LOG(LS_ERROR) << "Encode callback failed.";
  }
}
