/*
 * Wraps parsed SDP in the objects that signalling passes around: a typed session description and a
 * single ICE candidate. Text enters through CreateSessionDescription and CreateIceCandidate, which
 * take an error object for parse details, and leaves through the ToString methods, which serialise
 * the parsed form again. The output is thus built from the parsed data, not from a saved copy of
 * the input.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/pc/session_description.h"
#include "engine/pc/webrtc_sdp.h"

namespace webrtc {

enum class SdpType { kOffer, kPrAnswer, kAnswer, kRollback };
const char* SdpTypeToString(SdpType type);
std::optional<SdpType> SdpTypeFromString(const std::string& type);

// One ICE candidate of a description (sdpMid, sdpMLineIndex, the "candidate:" text).
class IceCandidateInterface {
 public:
  // The mid and the m-line index both name the media section the candidate belongs to; they are
  // stored as given and not checked against each other.
  IceCandidateInterface(std::string sdp_mid, int sdp_mline_index, cricket::SdpCandidate candidate)
      : sdp_mid_(std::move(sdp_mid)), sdp_mline_index_(sdp_mline_index), candidate_(std::move(candidate)) {}
  virtual ~IceCandidateInterface() = default;
  const std::string& sdp_mid() const { return sdp_mid_; }
  int sdp_mline_index() const { return sdp_mline_index_; }
  const cricket::SdpCandidate& candidate() const { return candidate_; }
  // The remote address the candidate pairs with, when one is known.
  const std::string& remote_address() const { return remote_address_; }
  // Can be set after construction, unlike the mid, the index and the candidate, which have no
  // setter.
  void set_remote_address(const std::string& a) { remote_address_ = a; }
  const std::string& server_url() const { return server_url_; }
  // Covers the candidate alone, so the mid and the index must be sent beside the text.
  std::string ToString() const { return SdpSerializeCandidate(candidate_); }

 private:
  std::string sdp_mid_;
  int sdp_mline_index_;
  cricket::SdpCandidate candidate_;
  std::string remote_address_;
  std::string server_url_;
};

std::unique_ptr<IceCandidateInterface> CreateIceCandidate(const std::string& sdp_mid, int sdp_mline_index,
                                                          const std::string& sdp, SdpParseError* error);

// A typed, parsed description. Immutable once made.
class SessionDescriptionInterface {
 public:
  SessionDescriptionInterface(SdpType type, cricket::SessionDescription desc)
      : type_(type), desc_(std::move(desc)) {}
  virtual ~SessionDescriptionInterface() = default;
  SdpType GetType() const { return type_; }
  std::string type() const { return SdpTypeToString(type_); }
  // This reference and the two below point into this object and must not outlive it.
  const cricket::SessionDescription& description() const { return desc_; }
  const std::string& session_id() const { return desc_.session_id; }
  const std::string& session_version() const { return desc_.session_version; }
  // `out` must not be null. Its previous content is replaced, and the result is always true.
  bool ToString(std::string* out) const {
    *out = SdpSerialize(desc_);
    return true;
  }
  std::string ToString() const { return SdpSerialize(desc_); }
  // Copies the parsed description directly, without a round trip through SDP text.
  std::unique_ptr<SessionDescriptionInterface> Clone() const {
    return std::make_unique<SessionDescriptionInterface>(type_, desc_);
  }

 private:
  SdpType type_;
  cricket::SessionDescription desc_;
};

// `error` may be left out here, whereas CreateIceCandidate has no default for it.
std::unique_ptr<SessionDescriptionInterface> CreateSessionDescription(SdpType type, const std::string& sdp,
                                                                      SdpParseError* error = nullptr);

}  // namespace webrtc
