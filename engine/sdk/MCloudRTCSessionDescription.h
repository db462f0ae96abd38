#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/api/jsep.h"

enum MCloudRTCSdpType : int {
  MCloudRTCSdpTypeOffer = 0,
  MCloudRTCSdpTypePrAnswer = 1,
  MCloudRTCSdpTypeAnswer = 2,
  MCloudRTCSdpTypeRollback = 3,
};

// A typed SDP text. Immutable. In a receive-only player instance ("MRTC.Instance.Player") an
// answer made without SDP is the canned answer, and with "MRTC.Player.SingalOverUDP" as well
// every description taken from the engine carries the canned texts (the trials are read at each
// creation).
class MCloudRTCSessionDescription {
 public:
  MCloudRTCSessionDescription(MCloudRTCSdpType type, std::string sdp) : type_(type), sdp_(std::move(sdp)) {}
  // No SDP (nullopt): the canned answer for a player's answer, else empty.
  static std::shared_ptr<MCloudRTCSessionDescription> initWithType(MCloudRTCSdpType type,
                                                                   const std::optional<std::string>& sdp);
  static std::shared_ptr<MCloudRTCSessionDescription> initWithType(MCloudRTCSdpType type, const std::string& sdp) {
    return initWithType(type, std::optional<std::string>(sdp));
  }
  static std::shared_ptr<MCloudRTCSessionDescription> initWithType(MCloudRTCSdpType type, const char* sdp) {
    return initWithType(type, std::optional<std::string>(sdp ? std::string(sdp) : std::string()));
  }
  static std::shared_ptr<MCloudRTCSessionDescription> initWithNativeDescription(
      const webrtc::SessionDescriptionInterface& native);

  MCloudRTCSdpType type() const { return type_; }
  const std::string& sdp() const { return sdp_; }
  // Null when the text does not parse.
  std::unique_ptr<webrtc::SessionDescriptionInterface> nativeDescription(webrtc::SdpParseError* error = nullptr) const;

  static std::string stringForType(MCloudRTCSdpType type);
  static std::optional<MCloudRTCSdpType> typeForString(const std::string& string);

 private:
  MCloudRTCSdpType type_;
  std::string sdp_;
};
