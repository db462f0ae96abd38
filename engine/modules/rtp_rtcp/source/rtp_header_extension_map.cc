/*
 * Maps between RTP header extension URIs, types and the ids used on the wire. ids_ holds one id
 * per type, so a lookup by id has to search it; registration by URI resolves the type first and
 * then passes the checks in RegisterByType().
 */
#include "engine/modules/rtp_rtcp/include/rtp_header_extension_map.h"

namespace webrtc {

std::optional<RTPExtensionType> RtpHeaderExtensionMap::TypeOfUri(std::string_view uri) {
  if (uri == kAbsSendTimeUri) return kRtpExtensionAbsoluteSendTime;
  if (uri == kTransportSequenceNumberUri) return kRtpExtensionTransportSequenceNumber;
  if (uri == kVideoRotationUri) return kRtpExtensionVideoRotation;
  if (uri == kMidUri) return kRtpExtensionMid;
  if (uri == kSliUri) return kRtpExtensionSli;
  if (uri == kDecodingTimestampUri) return kRtpExtensionDecodingTimestamp;
  if (uri == kVideoCompositionTimeUri) return kRtpExtensionVideoCompositionTime;
  return std::nullopt;
}

bool RtpHeaderExtensionMap::RegisterByType(int id, RTPExtensionType type) {
  if (id < 1 || id > 255 || type <= kRtpExtensionNone || type >= kRtpExtensionNumberOfExtensions) {
    return false;
  }
  const RTPExtensionType current = GetType(id);
  // An id can belong to one type only, but repeating the same pair succeeds.
  if (current != kRtpExtensionNone && current != type) return false;
  // Overwriting moves the type: after id 3 and then id 5 for one type, GetType(3) no longer finds
  // it.
  ids_[type] = id;
  return true;
}

bool RtpHeaderExtensionMap::RegisterByUri(int id, std::string_view uri) {
  auto type = TypeOfUri(uri);
  return type && RegisterByType(id, *type);
}

RTPExtensionType RtpHeaderExtensionMap::GetType(int id) const {
  if (id == kInvalidId) return kRtpExtensionNone;
  for (int t = kRtpExtensionNone + 1; t < kRtpExtensionNumberOfExtensions; ++t) {
    if (ids_[t] == id) return static_cast<RTPExtensionType>(t);
  }
  return kRtpExtensionNone;
}

}  // namespace webrtc
