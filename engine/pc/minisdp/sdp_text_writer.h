#pragma once

#include <string>

#include "engine/pc/minisdp/sdp_text_model.h"

namespace webrtc {

// Prints the compact SDP codec's model as SDP text, every line ending in CR LF. This decides the shape
// of every SDP the peer connection receives through UDP signalling. The records are only read.
class SdpTextWriter {
 public:
  static std::string WriteSession(const SdpSession& session);
  static std::string WriteMedia(const SdpMedia& media);
  static std::string WriteCodec(const SdpCodec& codec);
  static std::string WriteSsrc(const SdpSsrc& ssrc);
};

}  // namespace webrtc
