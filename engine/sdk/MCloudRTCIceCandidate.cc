#include "engine/sdk/MCloudRTCIceCandidate.h"

std::shared_ptr<MCloudRTCIceCandidate> MCloudRTCIceCandidate::initWithNativeCandidate(
    const webrtc::IceCandidateInterface& native) {
  auto c = std::make_shared<MCloudRTCIceCandidate>(native.ToString(), native.sdp_mline_index(), native.sdp_mid(),
                                                   native.remote_address());
  c->serverUrl_ = native.server_url();
  return c;
}

std::unique_ptr<webrtc::IceCandidateInterface> MCloudRTCIceCandidate::nativeCandidate() const {
  return webrtc::CreateIceCandidate(sdpMid_, sdpMLineIndex_, sdp_, nullptr);
}
