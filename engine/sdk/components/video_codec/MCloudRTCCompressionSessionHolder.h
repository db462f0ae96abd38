#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/api/video/video_rotation.h"
#include "engine/sdk/components/video_codec/MCloudRTCCodecSpecificInfoH264.h"
#include "engine/sdk/components/video_codec/MCloudRTCEncodedImage.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecInfo.h"
#include "platform/media/compression_session.h"

// What the platform encoders share of their compression session: creation with the encoder's
// output handler, the logged property setter, and teardown. Owned by one encoder; the session
// pointer is guarded, so the encoder queue and the session's output thread may both read it.
class MCloudRTCCompressionSessionHolder {
 public:
  // On the session's output thread.
  using Output = std::function<void(int32_t status, uint32_t infoFlags,
                                    std::shared_ptr<platform::media::SampleBuffer> sample,
                                    const std::shared_ptr<void>& params)>;

  ~MCloudRTCCompressionSessionHolder() { destroy(); }

  // Destroys any session, then makes a new one. A codec status: Ok, or Error after the log line
  // "Failed to create compression session: " with the status.
  int reset(int width, int height, platform::media::VideoCodecFourCC codec, Output output);
  // Logs "VTSessionSetProperty failed to set: " when the session refuses the value.
  void setProperty(const char* key, const platform::media::VTPropertyValue& value);
  // Delivers the frames still in the session, then invalidates it.
  void destroy();
  std::shared_ptr<platform::media::VTCompressionSession> session() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<platform::media::VTCompressionSession> session_;
};

// The values of a frame that travel through the session with it.
struct MCloudRTCFrameEncodeParams {
  int32_t width = 0;
  int32_t height = 0;
  int64_t renderTimeMs = 0;
  uint32_t timestamp = 0;
  webrtc::VideoRotation rotation = webrtc::kVideoRotation_0;
  std::shared_ptr<MCloudRTCCodecSpecificInfo> codecSpecificInfo;
};

// A field trial read as the encoders read theirs: absent or empty gives `fallback`, anything
// else goes through atoi (so text that is no number gives 0).
int MCloudRTCVideoEncoderTrialInt(const char* key, int fallback);

// Whether the engine asked for a key frame.
bool MCloudRTCFrameTypesHaveKey(const std::vector<MCloudRTCFrameType>& frameTypes);

// Whether a session output holds a frame: a failed status logs `failed` (with the status when
// `withStatus`), a dropped frame logs `dropped` at information level.
bool MCloudRTCEncodedSampleUsable(int32_t status, uint32_t infoFlags, const platform::media::SampleBuffer* sample,
                                  const char* failed, bool withStatus, const char* dropped);

// The encoded image of a session output: size, times and rotation from the frame's params, the
// content type from the encoder's mode, timing flags invalid.
MCloudRTCEncodedImage MCloudRTCMakeEncodedImage(std::vector<uint8_t> bytes, bool isKeyframe,
                                                const MCloudRTCFrameEncodeParams& params,
                                                MCloudRTCVideoCodecMode mode, int qp);
