// The engine field trials of one login, built from the configuration and the settings context.
#include <filesystem>
#include <system_error>

#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"

namespace {

// A trial that is off has no entry in the dictionary, because no disabled value is ever written.
constexpr const char* kEnabled = "Enabled";

// The process's temporary directory with a trailing "/".
std::string TemporaryDirectory() {
  // The error_code form reports failure through ec instead of throwing, and line.back() style
  // access below stays valid because an empty result is replaced by "/tmp" first.
  std::error_code ec;
  std::string dir = std::filesystem::temp_directory_path(ec).string();
  if (ec || dir.empty()) dir = "/tmp";
  if (dir.back() != '/') dir.push_back('/');
  return dir;
}

}  // namespace

// Switches come from this object and encoding values from the settings context. Without encode
// parameters every number is 0, so no H.263 entry is made and the GOP entry reads "0".
MCloudRTCFieldTrialDictionary RtcRoomClientData::buildFieldTrialDictionary(
    const RTCSettingContext& context, bool isHostApp) const {
  const std::optional<RtcVideoEncodeParams> encode = context.videoEncodeParams();
  const int width = encode ? encode->videoWidth : 0;
  const int height = encode ? encode->videoHeight : 0;
  const int fps = encode ? encode->videoFps : 0;
  const int gop = encode ? encode->gopSize : 0;
  const int64_t videoCodecType = encode ? encode->videoCodecType : 0;
  // Codec type 3 gates three entries below: the Sli extension, which also needs its own switch,
  // and the forced software encoder and decoder.
  const bool h263 = videoCodecType == 3;

  MCloudRTCFieldTrialDictionary trials;
  if (isEnableFec) {
    trials["WebRTC-FlexFEC-03-Advertised"] = kEnabled;
    trials["WebRTC-FlexFEC-03"] = kEnabled;
  }
  // "/" separates the entries of the installed text.
  std::string dumpPath = TemporaryDirectory();
  // For example, "/tmp/" is written as "@tmp@".
  for (char& c : dumpPath) {
    if (c == '/') c = '@';
  }
  trials["MRTC.DumpFilePath"] = dumpPath;
  trials["WebRTC-Network-UseNWPathMonitor"] = kEnabled;
  if (isEnableHighProfile) trials["WebRTC-H264HighProfile"] = kEnabled;
  if (enablePlayStereo) trials["MRTC.AudioDevice.PlayStereo"] = kEnabled;
  if (isEnableFixedResolution) {
    trials["MRTC.Fixed.Resolution"] = kEnabled;
    // The forced size and frame rate are written only for the host app; otherwise only the
    // fixed-resolution switch is set.
    if (isHostApp) {
      trials["MRTC.ForceVideoWidth"] = std::to_string(width);
      trials["MRTC.ForceVideoHeight"] = std::to_string(height);
      trials["MRTC.ForceFps"] = std::to_string(fps);
    }
  }
  if (isEnableJitterRetransmission) trials["MRTC.Jitter.Retransmission"] = kEnabled;
  if (h263 && isEnableReportWatchSli) trials["MRTC.Extension.Sli"] = kEnabled;
  if (isVideoFramingEnhance) trials["MRTC.VideoFraming.Enhance"] = kEnabled;
  if (isSoftNSEnabel) trials["MRTC.Soft.NS.Enable"] = kEnabled;
  // -1 means not configured, so a complexity of 0 is still written.
  if (audioCodeComplex != -1) trials["MRTC.Audio.Codec.Complex"] = std::to_string(audioCodeComplex);
  if (h263) {
    trials["MRTC.ForceSoftwareEncoder"] = kEnabled;
    trials["MRTC.ForceSoftwareDecoder"] = kEnabled;
  }
  if (isEnableVBR) trials["MRTC.Video.Codec.BtirateMode"] = "1";
  trials["MRTC.Video.Codec.IntervalDuration"] = "2";
  trials["MRTC.Video.Codec.GopSize"] = std::to_string(gop);
  if (networkDetectionMode != 0) {
    trials["MRTC.Network.Detection.Mode"] = std::to_string(networkDetectionMode);
  }
  if (!degradationPreference.empty()) {
    trials["MRTC-Video-Degradation-Preference"] = degradationPreference;
  }
  // 0 or less leaves the key out. The bucket entry below depends on the audio codec type alone,
  // not on this delay.
  if (netEqMaxDelay > 0) trials["MRTC.NeteqMaxDelay"] = std::to_string(netEqMaxDelay);
  if (context.audioCodecType() == 4) trials["MRTC.NeteqMaxDelayBucket"] = "10";
  return trials;
}
