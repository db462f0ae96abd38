#include "engine/sdk/MCloudMRTCSetting.h"

#include <mutex>

#include "engine/rtc_base/native_setting.h"
#include "engine/rtc_base/sntp_client.h"
#include "engine/sdk/base/mcloud_rtc_logging.h"

namespace {

// The clock client logs through the platform layer's log.
void RouteSntpLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    webrtc::SetSntpLogSink([](webrtc::SntpLogSeverity severity, const std::string& line) {
      MCloudRTCLogEx(severity == webrtc::SntpLogSeverity::kError ? MCloudRTCLoggingSeverityError
                                                                 : MCloudRTCLoggingSeverityInfo,
                     line);
    });
  });
}

}  // namespace

std::string MCloudMRTCSetting::getGitVersion() { return webrtc::NativeSetting::GetGitVersion(); }

void MCloudMRTCSetting::syncNTPTime() {
  RouteSntpLog();
  webrtc::NativeSetting::GetInstance()->SyncNtpTime();
}

void MCloudMRTCSetting::clearVideoTransport(int64_t ssrc) {
  webrtc::NativeSetting::GetInstance()->ClearVideoTransport(
      static_cast<uint32_t>(static_cast<uint64_t>(ssrc) & 0xffffffffu));
}

void MCloudMRTCSetting::destroyVideoTransport() {
  webrtc::NativeSetting::GetInstance()->DestroyVideoTransport();
}

std::vector<std::string> MCloudMRTCSetting::getFeatureList() {
  return {"HAVE_AUDIO_OPUS_CODEC", "HAVE_H264_CODEC", "HAVE_H263_CODEC", "HAVE_G711_CODEC"};
}
