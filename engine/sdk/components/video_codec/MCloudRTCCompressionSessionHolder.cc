/*
 * Manages the life of a platform compression session and gives encoders the helpers around it. An
 * encoder calls reset, sets properties, and feeds frames through session(); outputs come back
 * through its handler, where MCloudRTCEncodedSampleUsable filters them and
 * MCloudRTCMakeEncodedImage packs the rest. The mutex guards only the session pointer, and calls
 * into the session are made without it.
 */
#include "engine/sdk/components/video_codec/MCloudRTCCompressionSessionHolder.h"

#include <algorithm>
#include <cstdlib>

#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/logging.h"

namespace vt = platform::media;

int MCloudRTCCompressionSessionHolder::reset(int width, int height, vt::VideoCodecFourCC codec, Output output) {
  // The old session is drained before the new one exists, so its last frames reach the old handler
  // first. If creation then fails, the holder is left without a session.
  destroy();
  std::shared_ptr<vt::VTCompressionSession> session;
  const int32_t status = vt::VTCompressionSession::Create(
      width, height, codec,
      [output = std::move(output)](std::shared_ptr<void> params, int32_t st, uint32_t flags,
                                   std::shared_ptr<vt::SampleBuffer> sample) {
        // `params` is the pointer that travelled with the frame, handed on untyped; the handler
        // must know its real type. An empty handler discards the output.
        if (output) output(st, flags, std::move(sample), params);
      },
      &session);
  if (status != vt::kVTNoErr) {
    RTC_LOG(LS_ERROR) << "Failed to create compression session: " << status;
    return MCloudRTCVideoCodecStatusError;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  session_ = std::move(session);
  return MCloudRTCVideoCodecStatusOk;
}

void MCloudRTCCompressionSessionHolder::setProperty(const char* key, const vt::VTPropertyValue& value) {
  // The local copy keeps the session object alive through the call even if destroy() runs on
  // another thread. Without a session the property is dropped silently, so set properties after a
  // successful reset.
  auto s = session();
  if (!s) return;
  const int32_t status = s->SetProperty(key, value);
  if (status == vt::kVTNoErr) return;
  // Only string values are printed; for other types the log shows the word "value".
  RTC_LOG(LS_ERROR) << "VTSessionSetProperty failed to set: " << key << " to "
                    << (std::holds_alternative<std::string>(value) ? std::get<std::string>(value)
                                                                   : std::string("value"))
                    << ": " << status;
}

void MCloudRTCCompressionSessionHolder::destroy() {
  std::shared_ptr<vt::VTCompressionSession> s;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Moving the pointer out leaves null behind, so a second destroy(), such as the one in the
    // destructor, does nothing.
    s = std::move(session_);
  }
  if (!s) return;
  // Must run without the lock: a handler that calls session() on the output thread while frames
  // drain would otherwise deadlock. That handler gets null, as the pointer has already been taken.
  // Invalidating comes last, so pending frames are still delivered.
  s->CompleteFrames();
  s->Invalidate();
}

std::shared_ptr<vt::VTCompressionSession> MCloudRTCCompressionSessionHolder::session() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return session_;
}

int MCloudRTCVideoEncoderTrialInt(const char* key, int fallback) {
  const std::string value = webrtc::field_trial::FindFullName(key);
  // atoi stops at the first non-digit, so "12abc" gives 12, and "0" gives 0 and not the fallback.
  return value.empty() ? fallback : std::atoi(value.c_str());
}

// An empty list asks for no key frame.
bool MCloudRTCFrameTypesHaveKey(const std::vector<MCloudRTCFrameType>& frameTypes) {
  return std::any_of(frameTypes.begin(), frameTypes.end(),
                     [](auto t) { return t == MCloudRTCFrameType::MCloudRTCFrameTypeVideoFrameKey; });
}

bool MCloudRTCEncodedSampleUsable(int32_t status, uint32_t infoFlags, const vt::SampleBuffer* sample,
                                  const char* failed, bool withStatus, const char* dropped) {
  // Status is judged first, so a failed output is logged as an error even if it is also flagged as
  // dropped. The status is appended directly to `failed`, which must bring its own separator.
  if (status != vt::kVTNoErr) {
    if (withStatus) {
      RTC_LOG(LS_ERROR) << failed << status;
    } else {
      RTC_LOG(LS_ERROR) << failed;
    }
    return false;
  }
  // A null sample with a good status counts as dropped, so after a true result the caller may
  // dereference `sample`.
  if ((infoFlags & vt::kVTEncodeInfo_FrameDropped) != 0 || !sample) {
    RTC_LOG(LS_INFO) << dropped;
    return false;
  }
  return true;
}

// params.codecSpecificInfo is not put into the image; a caller that needs it must pass it on
// separately.
MCloudRTCEncodedImage MCloudRTCMakeEncodedImage(std::vector<uint8_t> bytes, bool isKeyframe,
                                                const MCloudRTCFrameEncodeParams& params,
                                                MCloudRTCVideoCodecMode mode, int qp) {
  MCloudRTCEncodedImage frame;
  // The bytes are moved into a shared constant vector, so copies of the image share one buffer
  // that nobody may alter.
  frame.buffer = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  frame.encodedWidth = params.width;
  frame.encodedHeight = params.height;
  frame.frameType = isKeyframe ? MCloudRTCFrameType::MCloudRTCFrameTypeVideoFrameKey
                               : MCloudRTCFrameType::MCloudRTCFrameTypeVideoFrameDelta;
  // The capture time is the frame's render time in milliseconds; `timestamp` travels separately
  // and is not derived from it.
  frame.captureTimeMs = params.renderTimeMs;
  frame.timeStamp = params.timestamp;
  frame.rotation = params.rotation;
  frame.contentType = mode == MCloudRTCVideoCodecMode::MCloudRTCVideoCodecModeScreensharing
                          ? webrtc::VideoContentType::kScreenshare
                          : webrtc::VideoContentType::kUnspecified;
  frame.timingFlagsInvalid = true;
  frame.qp = qp;
  return frame;
}
