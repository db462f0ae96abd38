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

// A typed SDP text. Immutable.
class MCloudRTCSessionDescription {
 public:
  MCloudRTCSessionDescription(MCloudRTCSdpType type, std::string sdp) : type_(type), sdp_(std::move(sdp)) {}
  static std::shared_ptr<MCloudRTCSessionDescription> initWithType(MCloudRTCSdpType type, const std::string& sdp) {
    return std::make_shared<MCloudRTCSessionDescription>(type, sdp);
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
