/*
 * Encodes frames to H.264 through a platform compression session and delivers them as Annex B data
 * to the callback. The codec parameters fix profile and packetization mode at construction;
 * startEncodeWithSettings then supplies size and rates and builds the session, which encode
 * rebuilds when the frame size changes or the session breaks. Submitted frames come back in
 * frameWasEncoded, which lets a delegate add SEI bytes before conversion. Rate changes go straight
 * to the running session, with a hard data-rate limit that depends on a system version shared by
 * the whole process. A callback must be set before encode accepts frames.
 */
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoderH264.h"

#include <algorithm>
#include <cstdlib>

#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/time_utils.h"
#include "engine/sdk/components/video_codec/nalu_rewriter.h"
#include "platform/foundation/console.h"
#include "platform/foundation/device_info.h"

namespace vt = platform::media;

namespace {

// Milliseconds that have to pass before encode logs its frame counters again.
constexpr uint64_t kCounterLogIntervalMs = 3000;

// Created on first use, which C++ makes thread-safe, so it does not depend on the initialization
// order of other globals.
std::mutex& VersionMutex() {
  static std::mutex m;
  return m;
}
// Holds the device's version until setSystemVersion replaces it. It returns a reference to shared
// state, so callers must hold VersionMutex while they use it.
std::string& SystemVersion() {
  static std::string v = platform::foundation::DeviceInfo::systemVersion();
  return v;
}

// Compares numerically, part by part, since as text "9.0" would sort after "15.4". Against 15.4,
// "15.4.1" parses as 15 and 4 and passes, "16.0" passes on the major part alone, and "15" counts
// as 15.0 and fails. Text that does not start with a number counts as 0.
bool SystemVersionAtLeast(int major, int minor) {
  std::string v;
  {
    std::lock_guard<std::mutex> lock(VersionMutex());
    // Copied under the lock so that parsing below works on a string no other thread can change.
    v = SystemVersion();
  }
  const int maj = std::atoi(v.c_str());
  const size_t dot = v.find('.');
  const int min = dot == std::string::npos ? 0 : std::atoi(v.c_str() + dot + 1);
  return maj > major || (maj == major && min >= minor);
}

}  // namespace

bool MCloudRTCVideoEncoderH264::systemVersionAtLeast(int major, int minor) {
  return SystemVersionAtLeast(major, minor);
}

// Affects all encoders in the process, but a running session notices only when its rates are next
// set, as the version is read in setEncoderBitrateBps.
void MCloudRTCVideoEncoderH264::setSystemVersion(const std::string& version) {
  std::lock_guard<std::mutex> lock(VersionMutex());
  SystemVersion() = version;
}

std::shared_ptr<MCloudRTCVideoEncoderH264> MCloudRTCVideoEncoderH264::initWithCodecInfo(
    const MCloudRTCVideoCodecInfo& codecInfo) {
  if (codecInfo.name != kMRTCVideoCodecH264Name) return nullptr;
  // The private constructor rules out make_shared. A shared_ptr must own the encoder before it
  // starts, or weak_from_this yields nothing and the session's output has nowhere to go.
  return std::shared_ptr<MCloudRTCVideoEncoderH264>(new MCloudRTCVideoEncoderH264(codecInfo));
}

MCloudRTCVideoEncoderH264::MCloudRTCVideoEncoderH264(MCloudRTCVideoCodecInfo codecInfo)
    : codecInfo_(std::move(codecInfo)), seiBuffer_(kSeiBufferSize, 0) {
  // The first two hex digits are the profile: "640c1f" gives 0x64 = 100 and selects High, "42e01f"
  // gives 66 and selects Baseline. A missing or shorter value also means Baseline, as does Main,
  // 77.
  auto it = codecInfo_.parameters.find("profile-level-id");
  // profile_idc 100: High and Constrained High.
  high_profile_ = it != codecInfo_.parameters.end() && it->second.size() >= 2 &&
                  std::strtol(it->second.substr(0, 2).c_str(), nullptr, 16) == 100;
  // Only an explicit "0" selects single NAL unit mode; an absent parameter or any other value
  // keeps the non-interleaved default.
  auto mode = codecInfo_.parameters.find("packetization-mode");
  if (mode != codecInfo_.parameters.end() && mode->second == "0") {
    packetizationMode_ = webrtc::H264PacketizationMode::SingleNalUnit;
  }
}

MCloudRTCVideoEncoderH264::~MCloudRTCVideoEncoderH264() { session_.destroy(); }

void MCloudRTCVideoEncoderH264::setCallback(MCloudRTCVideoEncoderCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  callback_ = std::move(callback);
}

int MCloudRTCVideoEncoderH264::startEncodeWithSettings(const MCloudRTCVideoEncoderSettings& settings,
                                                       int numberOfCores) {
  (void)numberOfCores;
  platform::foundation::ConsoleWritef("H264 settings width : %d , height : %d , mode : %ld",
                                      settings.width, settings.height,
                                      static_cast<long>(settings.mode));
  width_ = settings.width;
  height_ = settings.height;
  mode_ = settings.mode;
  targetBitrateBps_ = settings.startBitrate * 1000;
  encoderBitrateBps_ = targetBitrateBps_;
  // Kept apart from encoderFrameRate_, which later setBitrate calls overwrite. Zero means that no
  // expected frame rate is given to the session.
  maxAllowedFrameRate_ = settings.maxFramerate;
  encoderFrameRate_ = settings.maxFramerate;
  return resetCompressionSession();
}

// Builds a session for the current width_ and height_, which the caller must have updated.
// Properties belong to a session, so all of them are set again after it is created.
int MCloudRTCVideoEncoderH264::resetCompressionSession() {
  session_.destroy();
  input_frames_ = 0;
  output_frames_ = 0;
  // Weak, so that the session's handler does not keep alive the encoder that owns the session;
  // late output for a destroyed encoder is ignored.
  std::weak_ptr<MCloudRTCVideoEncoderH264> weak = weak_from_this();
  const int result = session_.reset(
      width_, height_, vt::VideoCodecFourCC::kH264,
      [weak](int32_t st, uint32_t flags, std::shared_ptr<vt::SampleBuffer> sample,
             const std::shared_ptr<void>& params) {
        if (auto self = weak.lock()) self->frameWasEncoded(st, flags, std::move(sample), params);
      });
  if (result != MCloudRTCVideoCodecStatusOk) return result;
  configureCompressionSession();
  return MCloudRTCVideoCodecStatusOk;
}

void MCloudRTCVideoEncoderH264::configureCompressionSession() {
  session_.setProperty(vt::kVTCompressionPropertyKey_RealTime, true);
  session_.setProperty(vt::kVTCompressionPropertyKey_ProfileLevel,
                       std::string(high_profile_ ? vt::kVTProfileLevel_H264_High_AutoLevel
                                                 : vt::kVTProfileLevel_H264_Baseline_AutoLevel));
  // Without reordering, frames come out in the order they went in, and none waits for a later one
  // to be encoded.
  session_.setProperty(vt::kVTCompressionPropertyKey_AllowFrameReordering, false);
  const int interval = MCloudRTCVideoEncoderTrialInt("MRTC.Video.Codec.IntervalDuration", 4);
  const int gop = MCloudRTCVideoEncoderTrialInt("MRTC.Video.Codec.GopSize", 20);
  // Must be read before setEncoderBitrateBps runs at the end, since it decides there whether a
  // data-rate limit is set. The default, 0, sets one.
  bitrate_mode_ = MCloudRTCVideoEncoderTrialInt("MRTC.Video.Codec.BtirateMode", 0);
  RTC_LOG(LS_INFO) << "configureCompressionSession, MaxKeyFrameInterval " << gop
                   << ", MaxKeyFrameIntervalDuration:" << interval
                   << ", bitrateMode:" << bitrate_mode_;
  // Baseline has no CABAC; asking for it there would make the stream undecodable for
  // Baseline-only receivers.
  session_.setProperty(vt::kVTCompressionPropertyKey_H264EntropyMode,
                       std::string(high_profile_ ? vt::kVTH264EntropyMode_CABAC : vt::kVTH264EntropyMode_CAVLC));
  session_.setProperty(vt::kVTCompressionPropertyKey_MaxKeyFrameInterval, int64_t{gop});
  session_.setProperty(vt::kVTCompressionPropertyKey_MaxKeyFrameIntervalDuration, int64_t{interval});
  // A failure is only logged, as preparing ahead is optional and the session can still do it at
  // the first frame.
  if (auto session = compressionSession(); session && session->PrepareToEncodeFrames() != 0) {
    RTC_LOG(LS_INFO) << "VTCompressionSessionPrepareToEncodeFrames fail";
  }
  setEncoderBitrateBps(targetBitrateBps_, encoderFrameRate_);
}

// Applies the average rate and, in bitrate mode 0, a hard ceiling over one second. Used both for a
// new session and for changes while encoding.
void MCloudRTCVideoEncoderH264::setEncoderBitrateBps(uint32_t bitrateBps, uint32_t frameRate) {
  if (!compressionSession()) return;
  session_.setProperty(vt::kVTCompressionPropertyKey_AverageBitRate, int64_t{bitrateBps});
  if (maxAllowedFrameRate_ != 0) {
    session_.setProperty(vt::kVTCompressionPropertyKey_ExpectedFrameRate, int64_t{frameRate});
  }
  encoderBitrateBps_ = bitrateBps;
  encoderFrameRate_ = frameRate;
  if (bitrate_mode_ != 0) return;
  const float factor = SystemVersionAtLeast(15, 4) ? 1.0f : 1.5f;
  // The limit counts bytes, hence the eighth. At 1000000 bit/s it is 125000 bytes from version
  // 15.4 on, and 187500 before it, which leaves bursts half as much room again.
  const int64_t bytesPerSecond =
      static_cast<int64_t>(factor * static_cast<float>(bitrateBps) * 0.125f);
  auto session = compressionSession();
  const int32_t status = session->SetProperty(
      vt::kVTCompressionPropertyKey_DataRateLimits,
      std::vector<double>{static_cast<double>(bytesPerSecond), 1.0});
  if (status != vt::kVTNoErr) {
    RTC_LOG(LS_ERROR) << "Failed to set data rate limit with code: " << status;
  }
}

int MCloudRTCVideoEncoderH264::setBitrate(uint32_t bitrateKbit, uint32_t framerate) {
  // Stored even when there is no session to apply it to, because a later reset configures from
  // this value.
  targetBitrateBps_ = bitrateKbit * 1000;
  setEncoderBitrateBps(targetBitrateBps_, framerate);
  return MCloudRTCVideoCodecStatusOk;
}

std::shared_ptr<vt::VTCompressionSession> MCloudRTCVideoEncoderH264::compressionSession() const {
  return session_.session();
}

int MCloudRTCVideoEncoderH264::releaseEncoder() {
  session_.destroy();
  // Cleared after the session, so output still on its way finds no callback and stops in
  // frameWasEncoded. To use the encoder again, both setCallback and startEncodeWithSettings are
  // needed.
  setCallback(nullptr);
  RTC_LOG(LS_INFO) << "RTCVideoEncoderH264 releaseEncoder  input:" << input_frames_
                   << ",output:" << output_frames_;
  return MCloudRTCVideoCodecStatusOk;
}

int MCloudRTCVideoEncoderH264::encode(
    const MCloudRTCVideoFrame& frame,
    const std::shared_ptr<MCloudRTCCodecSpecificInfo>& codecSpecificInfo,
    const std::vector<MCloudRTCFrameType>& frameTypes) {
  (void)codecSpecificInfo;
  {
    // Held only for the check: frameWasEncoded locks the same mutex, and output delivered during a
    // submit or reset would otherwise block on it.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!callback_ || !session_.session()) return MCloudRTCVideoCodecStatusUninitialized;
  }
  const uint64_t now = static_cast<uint64_t>(rtc::TimeMillis());
  if (now - last_time_ > kCounterLogIntervalMs) {
    last_time_ = now;
    RTC_LOG(LS_INFO) << "RTCVideoEncoderH264 encodeFrame,input:" << input_frames_
                     << ",output:" << output_frames_;
  }
  ++input_frames_;
  if (!frame.buffer || !frame.buffer->pixelBuffer()) return MCloudRTCVideoCodecStatusError;
  if (frame.width() != width_ || frame.height() != height_) {
    // Stored before the reset, which creates the session from these members.
    width_ = frame.width();
    height_ = frame.height();
    if (resetCompressionSession() != MCloudRTCVideoCodecStatusOk) {
      return MCloudRTCVideoCodecStatusError;
    }
  }
  const bool forceKey = MCloudRTCFrameTypesHaveKey(frameTypes);
  auto params = std::make_shared<MCloudRTCFrameEncodeParams>();
  params->width = width_;
  params->height = height_;
  params->renderTimeMs = frame.timeStampNs / 1000000;
  params->timestamp = static_cast<uint32_t>(frame.timeStamp);
  params->rotation = frame.rotation;
  // A new object for each frame, since it goes through the session with the frame and is handed to
  // the callback on another thread.
  auto info = std::make_shared<MCloudRTCCodecSpecificInfoH264>();
  info->packetizationMode = packetizationMode_;
  params->codecSpecificInfo = info;

  // Keeps the full nanosecond time, while renderTimeMs above is cut to whole milliseconds.
  const auto pts = vt::MediaTime::Make(frame.timeStampNs, 1000000000);
  int32_t status = compressionSession()->EncodeFrame(frame.buffer->pixelBuffer(), pts, forceKey,
                                                     params);
  if (status == vt::kVTInvalidSessionErr || status == vt::kVTVideoEncoderMalfunctionErr) {
    RTC_LOG(LS_INFO) << "Invalid compression session, resetting.";
    // A broken session is rebuilt and the same frame submitted once more, so the failure need not
    // cost a picture. A second failure is reported by the check below, with no further retry.
    if (resetCompressionSession() != MCloudRTCVideoCodecStatusOk) {
      return MCloudRTCVideoCodecStatusError;
    }
    status = compressionSession()->EncodeFrame(frame.buffer->pixelBuffer(), pts, forceKey, params);
  }
  if (status != vt::kVTNoErr) {
    RTC_LOG(LS_ERROR) << "Failed to encode frame with code: " << status;
    return MCloudRTCVideoCodecStatusError;
  }
  return MCloudRTCVideoCodecStatusOk;
}

void MCloudRTCVideoEncoderH264::frameWasEncoded(int32_t status, uint32_t infoFlags,
                                                std::shared_ptr<vt::SampleBuffer> sample,
                                                const std::shared_ptr<void>& rawParams) {
  MCloudRTCVideoEncoderCallback callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy lets the callback run without the lock, and keeps it valid if setCallback replaces
    // it meanwhile.
    callback = callback_;
  }
  if (!callback) return;
  if (!MCloudRTCEncodedSampleUsable(status, infoFlags, sample.get(), "H264 encode failed with code: ", true,
                                    "H264 encode dropped frame.")) {
    return;
  }
  // Nothing checks this cast; it holds because encode passes a MCloudRTCFrameEncodeParams with
  // each frame.
  auto params = std::static_pointer_cast<MCloudRTCFrameEncodeParams>(rawParams);
  const bool isKeyframe = !sample->not_sync;
  if (isKeyframe) RTC_LOG(LS_INFO) << "Generated keyframe";

  // The buffer is reused and may still hold an earlier frame's bytes. Only this length says how
  // many count, and it stays 0 when there is no delegate or it does not respond.
  int32_t seiLength = 0;
  if (auto delegate = delegate_.lock(); delegate && delegate->respondsToVideoEncoderPacket()) {
    const int32_t written = delegate->onVideoEncoderPacket(seiBuffer_, codecInfo_.name, isKeyframe);
    // A count past the buffer would read beyond it.
    seiLength = std::clamp<int32_t>(written, 0, static_cast<int32_t>(seiBuffer_.size()));
  }
  std::vector<uint8_t> annexb;
  if (!webrtc::H264CMSampleToAnnexBBuffer(*sample, isKeyframe, seiBuffer_.data(), seiLength,
                                          &annexb)) {
    return;
  }
  // Counts frames that were converted, not all that the session returned, so drops show as a gap
  // between the two logged counters.
  ++output_frames_;
  const MCloudRTCEncodedImage frame =
      MCloudRTCMakeEncodedImage(std::move(annexb), isKeyframe, *params, mode_, -1);
  if (!callback(frame, params->codecSpecificInfo)) {
    RTC_LOG(LS_ERROR) << "Encode callback failed";
  }
}
