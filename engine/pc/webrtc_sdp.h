#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/pc/session_description.h"

namespace webrtc {

struct SdpParseError {
  std::string line;  // the offending line; never holds a key (crypto and ice-pwd lines are masked)
  std::string description;
};

// Parses SDP text (RFC 8866 with the JSEP attributes of RFC 8829/8839/8841/8842/4568). Never throws
// and never reads past the input; nullopt with `error` filled on text it cannot make sense of.
std::optional<cricket::SessionDescription> SdpDeserialize(std::string_view sdp, SdpParseError* error = nullptr);
std::optional<cricket::SdpCandidate> SdpDeserializeCandidate(std::string_view line);

// Writes the model with CRLF line ends, in the order browsers write.
std::string SdpSerialize(const cricket::SessionDescription& desc);
std::string SdpSerializeCandidate(const cricket::SdpCandidate& candidate);  // "candidate:..."

// The text with ICE passwords and SDES keys replaced, for logs.
std::string MaskSdpSecrets(std::string_view sdp);

}  // namespace webrtc
