/*
 * Builds typed SDP objects from text or from engine descriptions and turns them back into engine
 * ones. Both factories end in initWithType, where PlayerSdpForType has the last word on the text.
 * The SDP types cross over by numeric cast, so both enums must keep the same numbering.
 */
#include "engine/sdk/MCloudRTCSessionDescription.h"

#include "engine/pc/udp_player_sdp.h"

std::shared_ptr<MCloudRTCSessionDescription> MCloudRTCSessionDescription::initWithType(
    MCloudRTCSdpType type, const std::optional<std::string>& sdp) {
  // When no text comes back, the description holds an empty string, so sdp() has no separate
  // "absent" state.
  return std::make_shared<MCloudRTCSessionDescription>(
      type, webrtc::PlayerSdpForType(static_cast<webrtc::SdpType>(type), sdp).value_or(""));
}

std::shared_ptr<MCloudRTCSessionDescription> MCloudRTCSessionDescription::initWithNativeDescription(
    const webrtc::SessionDescriptionInterface& native) {
  const auto type = static_cast<MCloudRTCSdpType>(native.GetType());
  // The text is chosen twice: first here from the engine's type and text, then again in
  // initWithType.
  const auto sdp = webrtc::PlayerSdpForNative(native.GetType(), native.ToString());
  return initWithType(type, sdp);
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
  // An unknown name gives nullopt, so callers must not assume a default type.
  if (!t) return std::nullopt;
  return static_cast<MCloudRTCSdpType>(*t);
}
