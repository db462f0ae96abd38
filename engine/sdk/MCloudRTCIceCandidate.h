#pragma once

#include <memory>
#include <string>

#include "engine/api/jsep.h"

// One ICE candidate as the platform layer shows it. Immutable.
class MCloudRTCIceCandidate {
 public:
  MCloudRTCIceCandidate(std::string sdp, int sdpMLineIndex, std::string sdpMid, std::string remoteAddr = "")
      : sdp_(std::move(sdp)), sdpMLineIndex_(sdpMLineIndex), sdpMid_(std::move(sdpMid)),
        remoteAddr_(std::move(remoteAddr)) {}
  static std::shared_ptr<MCloudRTCIceCandidate> initWithSdp(const std::string& sdp, int sdpMLineIndex,
                                                            const std::string& sdpMid) {
    return std::make_shared<MCloudRTCIceCandidate>(sdp, sdpMLineIndex, sdpMid);
  }
  static std::shared_ptr<MCloudRTCIceCandidate> initWithSdp(const std::string& sdp, int sdpMLineIndex,
                                                            const std::string& sdpMid, const std::string& remoteAddr) {
    return std::make_shared<MCloudRTCIceCandidate>(sdp, sdpMLineIndex, sdpMid, remoteAddr);
  }
  // sdp, index and mid as the native candidate has them, its remote address and server URL too.
  static std::shared_ptr<MCloudRTCIceCandidate> initWithNativeCandidate(const webrtc::IceCandidateInterface& native);

  const std::string& sdp() const { return sdp_; }
  int sdpMLineIndex() const { return sdpMLineIndex_; }
  const std::string& sdpMid() const { return sdpMid_; }
  const std::string& serverUrl() const { return serverUrl_; }
  const std::string& remoteAddr() const { return remoteAddr_; }
  // The native candidate made from this one does not carry remoteAddr.
  std::unique_ptr<webrtc::IceCandidateInterface> nativeCandidate() const;

 private:
  std::string sdp_;
  int sdpMLineIndex_;
  std::string sdpMid_;
  std::string serverUrl_;
  std::string remoteAddr_;
};
