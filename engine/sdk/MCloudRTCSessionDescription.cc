#include "engine/sdk/MCloudRTCSessionDescription.h"

std::shared_ptr<MCloudRTCSessionDescription> MCloudRTCSessionDescription::initWithNativeDescription(
    const webrtc::SessionDescriptionInterface& native) {
  return std::make_shared<MCloudRTCSessionDescription>(static_cast<MCloudRTCSdpType>(native.GetType()),
                                                       native.ToString());
}

std::unique_ptr<webrtc::SessionDescriptionInterface> MCloudRTCSessionDescription::nativeDescription(
    webrtc::SdpParseError* error) const {
  return webrtc::CreateSessionDescription(static_cast<webrtc::SdpType>(type_), sdp_, error);
}

std::string MCloudRTCSessionDescription::stringForType(MCloudRTCSdpType type) {
  return webrtc::SdpTypeToString(static_cast<webrtc::SdpType>(type));
}

std::optional<MCloudRTCSdpType> MCloudRTCSessionDescription::typeForString(const std::string& s) {
  auto t = webrtc::SdpTypeFromString(s);
  if (!t) return std::nullopt;
  return static_cast<MCloudRTCSdpType>(*t);
}
