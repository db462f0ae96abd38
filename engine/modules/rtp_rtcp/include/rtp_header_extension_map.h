#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace webrtc {

enum RTPExtensionType : int {
  kRtpExtensionNone = 0,
  kRtpExtensionAbsoluteSendTime,
  kRtpExtensionTransportSequenceNumber,
  kRtpExtensionVideoRotation,
  kRtpExtensionMid,
  kRtpExtensionSli,
  kRtpExtensionDecodingTimestamp,
  kRtpExtensionVideoCompositionTime,
  kRtpExtensionNumberOfExtensions,
};

inline constexpr char kAbsSendTimeUri[] = "http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time";
inline constexpr char kTransportSequenceNumberUri[] =
    "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01";
inline constexpr char kVideoRotationUri[] = "urn:3gpp:video-orientation";
inline constexpr char kMidUri[] = "urn:ietf:params:rtp-hdrext:sdes:mid";
inline constexpr char kSliUri[] = "urn:ietf:params:rtp-hdrext:mrtc_ext_sli";
// Decoding time (4 bytes, ms) and composition-time offset (3 bytes, ms) of B-frame streams,
// under the experimental-extension prefix of the video-timing extension.
inline constexpr char kExperimentalExtensionPrefix[] = "http://www.webrtc.org/experiments/rtp-hdrext/";
inline constexpr char kDecodingTimestampUri[] = "http://www.webrtc.org/experiments/rtp-hdrext/decoding-timestamp";
inline constexpr char kVideoCompositionTimeUri[] =
    "http://www.webrtc.org/experiments/rtp-hdrext/video-composition-time";

// The negotiated extension ids (1..255; 1..14 fit the one-byte form), by type.
class RtpHeaderExtensionMap {
 public:
  static constexpr int kInvalidId = 0;

  // False for an id out of 1..255, an id already taken by another type, or an unknown URI.
  bool RegisterByType(int id, RTPExtensionType type);
  bool RegisterByUri(int id, std::string_view uri);
  void Deregister(RTPExtensionType type) { ids_[type] = kInvalidId; }

  int GetId(RTPExtensionType type) const { return ids_[type]; }
  RTPExtensionType GetType(int id) const;
  bool IsRegistered(RTPExtensionType type) const { return ids_[type] != kInvalidId; }

  static std::optional<RTPExtensionType> TypeOfUri(std::string_view uri);

 private:
  int ids_[kRtpExtensionNumberOfExtensions] = {};
};

}  // namespace webrtc
